#pragma once
// TTranslator: the one translator of an installation program. Every text is
// looked up by key in the chosen language file and falls back to the English
// text the caller gives, so the programs run in English without any file.

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// One line of a language file (key and value), or one available language
// (file name and display name). Order and duplicates are kept as read.
struct TLanguageItem {
    QString key;
    QString text;
};
using TLanguageTable = QVector<TLanguageItem>;

class TTranslator {
  public:
    static TTranslator* GetInstance();
    ~TTranslator();

    TTranslator(const TTranslator&) = delete;
    TTranslator& operator=(const TTranslator&) = delete;

    // The folder ends in "/"; file names are appended to it as they are. The
    // language list is built anew, sorted by file name without regard to case;
    // a file that cannot be read or names no language is left out, and so is
    // anything but a plain file: a link, a pipe or a file too large to read
    // (HFileIO::MaxWholeRead, never read at all) is named in refused. Files
    // are read as HFileIO::ReadPlainFile reads them. When any
    // language is listed, English comes first: its file, or the programs'
    // own texts (an entry without a file name) when no usable file names
    // it, so that English stays a choice and is the first to fall back to.
    // The current table stays.
    void SetFolder(const QString& folder);

    // The first line whose key matches without regard to case, else the default.
    // A key present with an empty value gives the empty text.
    QString Translate(const QString& key, const QString& defaultText) const;

    // Replaces the table; a file that is missing or unreadable gives an empty
    // table (English), and the current language name then stays; a link,
    // pipe or file too large there is named in refused. No file name: the
    // programs' own English.
    void SetLanguage(const QString& fileName);

    // The table of a file in the folder; empty when it is missing or unreadable.
    TLanguageTable LoadLanguageFile(const QString& fileName);
    QString GetLanguageName(const QString& fileName);

    QString folder;
    QString currentFile;
    TLanguageTable table;
    QString currentLanguage;
    TLanguageTable languages;
    // Why language files in the folder were not read, each naming its file
    // (also told on the diagnostic output); SetFolder starts it anew.
    QStringList refused;

    static const QString English; // "English", the language the programs are written in

  private:
    TTranslator();
    std::optional<TLanguageTable> readLanguageFile(const QString& fileName);
    QString pathOf(const QString& fileName) const;
    void refuse(const QString& why);

    static TTranslator* instance;
};
