#pragma once
// INI files as the installation tools keep them. Section and key names match
// without regard to case; every line keeps its own line end, and every line
// the tools do not change stays as it was (order, comments, a CR before its
// line end); a new key goes to the end of its section, a new section to the
// end of the file, each with the line end most of the file's lines have (LF
// where as many end in LF as in CR LF). Text is UTF-8.

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

// The lines of one INI text, read and changed in memory. The text is read
// once into an index of its sections and their keys: a read is a lookup,
// and each change keeps the index true to the text, whatever its size.
class TIniText {
  public:
    static TIniText FromBytes(const QByteArray& bytes);
    static TIniText FromLines(const QStringList& lines);
    QByteArray ToBytes() const;

    // The value as written (blanks around it dropped), or nothing.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    // The keys of the section in the order of the text.
    QStringList Keys(const QString& section) const;
    // The names of the sections in the order of the text.
    QStringList Sections() const;
    void SetValue(const QString& section, const QString& key, const QString& value);
    // False when there was no such key.
    bool DeleteKey(const QString& section, const QString& key);
    // Deletes every line of the section whose key matches, in one pass.
    void DeleteKeys(const QString& section, const std::function<bool(const QString& key)>& matches);

    // Values are cut after 2,047 characters, as the file format promises.
    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
    // Decimal, or hexadecimal after "0x"; anything else gives the fallback.
    int ReadInteger(const QString& section, const QString& key, int fallback) const;
    bool ReadBool(const QString& section, const QString& key, bool fallback) const;

    static constexpr int MaxValueLength = 2047;

  private:
    struct Line {
        QByteArray text;
        QByteArray end; // "\r\n", "\n", or empty for a last line without one
    };
    // A section: its header and the lines up to the next header, with the
    // first line of each key. The text's first block holds the lines before
    // the first header and is no section.
    struct Block {
        QVector<Line> lines; // the header first, in a section
        std::optional<QString> name;
        QHash<QString, int> keys; // by folded name
        int lastFilled = -1;      // the last line that holds anything
    };

    // What a line is to the index: a header, a key's line, or neither.
    struct LineKind {
        std::optional<QString> section;
        std::optional<QString> key;
        bool blank = false;
    };
    static LineKind kindOf(const QByteArray& line);

    void build(const QVector<Line>& all);
    void rebuild();
    void addLine(const Line& line);
    static void addToBlock(Block* block, const Line& line, const LineKind& kind);
    static void indexKeys(Block* block);
    // The first block of the section, or -1.
    int blockOf(const QString& section) const;
    // The block's first line of the key, or -1.
    static int keyLineIn(const Block& block, const QString& key);

    QVector<Block> blocks = QVector<Block>(1);
    QHash<QString, int> sections; // the first block of each folded name
    QByteArray lineEnd = "\n";
    bool byteOrderMark = false;
};

// An INI file on disk: every read loads the file anew and every change
// rewrites it at once in one atomic step, so several objects on one file see
// each other's writes. A refused write throws InstallerError
// "Unable to write to <file>". A link in the file's place counts as no file:
// its target is never read (its bytes would be written back here) and the
// next write replaces the link.
class TIniFile {
  public:
    // Where a write may go: wherever the file is, or, as root, only where
    // root alone can change the file (HFileIO::WriteAtomicallyInRootsFolder);
    // elsewhere the write is refused as any other.
    enum class Placement { AnyFolder, RootsFolderOnly };

    explicit TIniFile(const QString& fileName, Placement placement = Placement::AnyFolder)
        : file(fileName), placement(placement) {}
    const QString& FileName() const { return file; }

    // The file's text; empty when it is missing or unreadable.
    TIniText Load() const;
    void Store(const TIniText& text) const;

    QString ReadString(const QString& section, const QString& key, const QString& fallback) const {
        return Load().ReadString(section, key, fallback);
    }
    int ReadInteger(const QString& section, const QString& key, int fallback) const {
        return Load().ReadInteger(section, key, fallback);
    }
    bool ReadBool(const QString& section, const QString& key, bool fallback) const {
        return Load().ReadBool(section, key, fallback);
    }
    QStringList ReadSection(const QString& section) const { return Load().Keys(section); }

    void WriteString(const QString& section, const QString& key, const QString& value) const;
    // Sets each key of the section to its value, all in one rewrite.
    void WriteStrings(const QString& section, const QVector<QPair<QString, QString>>& values) const;
    void WriteInteger(const QString& section, const QString& key, int value) const {
        WriteString(section, key, QString::number(value));
    }
    void WriteBool(const QString& section, const QString& key, bool value) const {
        WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void DeleteKey(const QString& section, const QString& key) const;

  private:
    TIniText LoadForChange() const;

    QString file;
    Placement placement;
};
