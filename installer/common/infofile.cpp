/*
 * Turns the text of a package information file into the fields of TInfoFile, from either of two
 * layouts. The INI form is looked up through a TIniText by numbered keys, until a number has
 * nothing set; the line form takes its first four lines by position and finds its blocks by marker
 * lines. Both append shortcuts to links and leave by an InstallerError once the stop check says
 * so. The two factory functions return a parsed object; otherwise lines must be filled before
 * ParseLines() or the ParseIni() that takes no text.
 */
#include "infofile.h"

#include "hfileio.h"
#include "inifile.h"
#include "installererror.h"

#include <QTextStream>

namespace {
// Stands for a missing key, so a value written as "-" counts as missing too, while an empty one
// ("file0=") counts as present.
const QString unset = QStringLiteral("-");

// Numbers carry no padding: numbered("md5", 0) gives "md50", and a key "file01" is not found as
// entry 1.
QString numbered(const char* stem, int n) {
    return QLatin1String(stem) + QString::number(n);
}

void endIfStopped(const TInfoFile::StopCheck& stopped) {
    // The check is optional; calling an empty std::function would throw std::bad_function_call, so
    // it is tested first.
    if (stopped && stopped())
        throw InstallerError(InstallerError::Kind::Stopped, QStringLiteral("the parse was stopped"));
}

QStringList readStartList(const TIniText& text, const QString& section, const TInfoFile::StopCheck& stopped) {
    QStringList list;
    for (int n = 0;; ++n) {
        endIfStopped(stopped);
        const QString file = text.ReadString(section, numbered("file", n), unset);
        // The first gap ends the list: with file0, file1 and file3 set, two entries come back.
        if (file == unset) return list;
        list << file;
    }
}

// The position of the first line that is the marker (letter case aside), or -1.
int markerLine(const QStringList& lines, const QString& marker) {
    // The whole line must match; blanks around a marker are not trimmed.
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).compare(marker, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Where a block ends: the first end marker anywhere in the text, else the last line.
int blockEnd(const QStringList& lines, const QString& endMarker) {
    const int end = markerLine(lines, endMarker);
    // Without an end marker this equals the callers' last. An end marker above the start marker
    // leaves the block empty.
    return end >= 0 ? end : lines.size() - 1;
}

// file<n> with md5<n>, language<n> and fileType<n>: an entry that lacks its
// file or its digest is skipped, and the list ends where both are missing.
QVector<TDownloadFile> readFileList(const TIniText& text, const QString& section,
                                    const TInfoFile::StopCheck& stopped) {
    QVector<TDownloadFile> list;
    for (int n = 0;; ++n) {
        endIfStopped(stopped);
        const QString file = text.ReadString(section, numbered("file", n), unset);
        const QString md5 = text.ReadString(section, numbered("md5", n), unset);
        if (file == unset && md5 == unset) return list;
        // With file0 and md50, file1 alone, then file2 and md52, the list holds entries 0 and 2.
        if (file == unset || md5 == unset) continue;
        TDownloadFile entry;
        entry.file = file;
        entry.md5 = md5;
        entry.language = text.ReadString(section, numbered("language", n), QString());
        entry.fileType = static_cast<quint8>(text.ReadInteger(section, numbered("fileType", n), 0));
        list.append(entry);
    }
}

// The reference points into the list, so it holds only while the list is unchanged.
const QString& lineAt(const QStringList& lines, int i) {
    if (i >= lines.size())
        throw InstallerError(InstallerError::Kind::Parse,
                             QStringLiteral("the start-menu block ends in the middle of a shortcut"));
    return lines.at(i);
}
} // namespace

void TInfoFile::ParseIni(const StopCheck& stopped) {
    ParseIni(TIniText::FromLines(lines), stopped);
}

void TInfoFile::ParseIni(const TIniText& text, const StopCheck& stopped) {
    files.clear();
    const QString general = QStringLiteral("general");
    serverVersion = text.ReadString(general, QStringLiteral("serverVersion"), QStringLiteral("0.0"));
    // Read as a number: "1" is true, while a word such as "true" gives the fallback, false.
    setupVersion = text.ReadBool(general, QStringLiteral("setupVersion"), false);
    exeName = text.ReadString(general, QStringLiteral("exeName"), QString());
    softwareType = text.ReadInteger(general, QStringLiteral("softwareType"), 0);

    // Each list is built aside and assigned whole, so a stop inside one leaves that member as it
    // was.
    startAfterInstall = readStartList(text, QStringLiteral("startAfterInstall"), stopped);
    startAfterUpdate = readStartList(text, QStringLiteral("startAfterUpdate"), stopped);
    startAfterUninstall = readStartList(text, QStringLiteral("startAfterUninstall"), stopped);
    releaseNotes = HLanguageLines::Read(text, QStringLiteral("releaseNotes"));
    descriptions = HLanguageLines::Read(text, QStringLiteral("description"));

    files = readFileList(text, QStringLiteral("files"), stopped);
    setupFiles = readFileList(text, QStringLiteral("setupdata"), stopped);

    const QString menuSection = QStringLiteral("startmenu");
    for (int n = 0;; ++n) {
        endIfStopped(stopped);
        TLink link;
        link.startDir = text.ReadString(menuSection, numbered("dir", n), unset);
        link.name = text.ReadString(menuSection, numbered("name", n), unset);
        link.target = text.ReadString(menuSection, numbered("target", n), unset);
        link.iconPath = text.ReadString(menuSection, numbered("iconPath", n), unset);
        const int present = (link.startDir != unset) + (link.name != unset) + (link.target != unset) +
                            (link.iconPath != unset);
        if (present == 0) break;
        // One to three of the four keys skip this number only. iconIndex is not counted: a number
        // with nothing else ends the list.
        if (present < 4) continue;
        link.iconIndex = text.ReadInteger(menuSection, numbered("iconIndex", n), 0);
        links.append(link);
    }
}

void TInfoFile::ParseLines(const StopCheck& stopped) {
    files.clear();
    // A shorter text leaves these fields as they were; the blocks below are still searched for.
    if (lines.size() >= 4) {
        serverVersion = lines.at(0);
        exeName = lines.at(1);
        releaseNotes.append({QStringLiteral("English"), HLanguageLines::Split(lines.at(2))});
        setupVersion = lines.at(3) == QLatin1String("enableSetup");
    }
    const int last = lines.size() - 1;

    const int filesStart = markerLine(lines, QStringLiteral("--files--"));
    if (filesStart >= 0) {
        const int end = blockEnd(lines, QStringLiteral("--selif--"));
        // An entry is two lines, and i < last keeps i + 1 in range. With markers at 4 and 9,
        // entries start at 5 and 7.
        for (int i = filesStart + 1; i < last && i < end; i += 2) {
            endIfStopped(stopped);
            TDownloadFile entry;
            entry.file = lines.at(i);
            entry.md5 = lines.at(i + 1);
            files.append(entry);
        }
    }

    const int menuStart = markerLine(lines, QStringLiteral("--startmenu--"));
    if (menuStart >= 0) {
        const int end = blockEnd(lines, QStringLiteral("--unemtrats--"));
        // A shortcut is five lines, but the loop bounds only vouch for the first two; lineAt
        // checks the others.
        for (int i = menuStart + 1; i < last && i < end; i += 5) {
            endIfStopped(stopped);
            TLink link;
            link.name = lines.at(i);
            link.target = lineAt(lines, i + 1);
            link.startDir = lineAt(lines, i + 2);
            link.iconPath = lineAt(lines, i + 3);
            bool number = false;
            link.iconIndex = lineAt(lines, i + 4).toInt(&number, 10);
            // toInt also returns 0 on failure, so only the flag tells bad text from a real index
            // 0.
            if (!number)
                throw InstallerError(InstallerError::Kind::Parse,
                                     QStringLiteral("\"%1\" is not a valid icon index").arg(lines.at(i + 4)));
            links.append(link);
        }
    }
}

QStringList TInfoFile::GetReleaseNotes(const QString& language) const {
    return HLanguageLines::Find(releaseNotes, language);
}

std::unique_ptr<TInfoFile> TInfoFile::FromIniFile(const QString& path) {
    auto info = std::make_unique<TInfoFile>(QString(), QString());
    // As every other reader of the software file: a plain file only, no
    // link followed (what it points to may be anyone's), no pipe waited on.
    const std::optional<QByteArray> bytes = HFileIO::ReadPlainFile(path);
    if (bytes) {
        QTextStream in(*bytes, QIODevice::ReadOnly);
        // Set before the first read, as the stream would otherwise decode by the system's locale.
        in.setCodec("UTF-8");
        while (!in.atEnd())
            info->lines << in.readLine();
    }
    // Runs even when nothing was read: the empty text sets defaults such as serverVersion "0.0",
    // which a new object lacks.
    info->ParseIni();
    return info;
}

std::unique_ptr<TInfoFile> TInfoFile::FromIniText(const TIniText& text) {
    auto info = std::make_unique<TInfoFile>(QString(), QString());
    info->ParseIni(text);
    return info;
}
