#include "inifile.h"

#include "hfileio.h"
#include "installererror.h"

namespace {
const QByteArray utf8Mark("\xEF\xBB\xBF");

QString decoded(const QByteArray& line) {
    return QString::fromUtf8(line).trimmed();
}

// The section name of a header line "[name]", or nothing.
std::optional<QString> sectionName(const QString& text) {
    if (!text.startsWith(QLatin1Char('['))) return std::nullopt;
    const int close = text.indexOf(QLatin1Char(']'));
    if (close < 0) return std::nullopt;
    return text.mid(1, close - 1).trimmed();
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The key of a "key=value" line, or nothing for other lines.
std::optional<QString> keyOf(const QString& text) {
    const int equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0 || text.startsWith(QLatin1Char(';'))) return std::nullopt;
    return text.left(equals).trimmed();
}

QByteArray keyLine(const QString& key, const QString& value) {
    return (key + QLatin1Char('=') + value).toUtf8();
}

InstallerError refusedWrite(const QString& file) {
    return InstallerError(InstallerError::Kind::IniWrite, QStringLiteral("Unable to write to %1").arg(file));
}
} // namespace

TIniText TIniText::FromBytes(const QByteArray& bytes) {
    TIniText text;
    QByteArray body = bytes;
    if (body.startsWith(utf8Mark)) {
        text.byteOrderMark = true;
        body.remove(0, utf8Mark.size());
    }
    QList<QByteArray> parts = body.split('\n');
    const bool lastEnded = parts.last().isEmpty();
    if (lastEnded) parts.removeLast();
    // More lines ending in CR LF than in LF alone make the file's line end CR LF.
    int crLfBalance = 0;
    for (int i = 0; i < parts.size(); ++i) {
        Line line{parts.at(i), QByteArray()};
        if (i + 1 < parts.size() || lastEnded) {
            const bool crLf = line.text.endsWith('\r');
            if (crLf) line.text.chop(1);
            line.end = crLf ? "\r\n" : "\n";
            crLfBalance += crLf ? 1 : -1;
        }
        text.lines.append(line);
    }
    if (crLfBalance > 0) text.lineEnd = "\r\n";
    // A CR that ends the file is the start of the file's line end where
    // that is CR LF; otherwise it stays in the line's text, as data.
    Line* last = text.lines.isEmpty() ? nullptr : &text.lines.last();
    if (last && last->end.isEmpty() && last->text.endsWith('\r') && text.lineEnd == "\r\n") {
        last->text.chop(1);
        last->end = text.lineEnd;
    }
    return text;
}

TIniText TIniText::FromLines(const QStringList& lines) {
    TIniText text;
    for (const QString& line : lines)
        text.lines.append({line.toUtf8(), QByteArray()});
    return text;
}

QByteArray TIniText::ToBytes() const {
    QByteArray bytes = byteOrderMark ? utf8Mark : QByteArray();
    for (const Line& line : lines)
        bytes += line.text + (line.end.isEmpty() ? lineEnd : line.end);
    return bytes;
}

TIniText::Range TIniText::find(const QString& section) const {
    Range range;
    for (int i = 0; i < lines.size(); ++i) {
        const std::optional<QString> name = sectionName(decoded(lines.at(i).text));
        if (!name) continue;
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (sameName(*name, section)) range.header = i;
    }
    range.end = lines.size();
    return range;
}

int TIniText::findKey(const Range& range, const QString& key) const {
    if (range.header < 0) return -1;
    for (int i = range.header + 1; i < range.end; ++i) {
        const std::optional<QString> name = keyOf(decoded(lines.at(i).text));
        if (name && sameName(*name, key)) return i;
    }
    return -1;
}

std::optional<QString> TIniText::Value(const QString& section, const QString& key) const {
    const int line = findKey(find(section), key);
    if (line < 0) return std::nullopt;
    const QString text = decoded(lines.at(line).text);
    return text.mid(text.indexOf(QLatin1Char('=')) + 1).trimmed();
}

QStringList TIniText::Keys(const QString& section) const {
    const Range range = find(section);
    QStringList keys;
    for (int i = range.header + 1; range.header >= 0 && i < range.end; ++i)
        if (const std::optional<QString> name = keyOf(decoded(lines.at(i).text))) keys << *name;
    return keys;
}

QStringList TIniText::Sections() const {
    QStringList names;
    for (const Line& line : lines)
        if (const std::optional<QString> name = sectionName(decoded(line.text))) names << *name;
    return names;
}

void TIniText::SetValue(const QString& section, const QString& key, const QString& value) {
    const Range range = find(section);
    if (range.header < 0) {
        lines.append({QStringLiteral("[%1]").arg(section).toUtf8(), QByteArray()});
        lines.append({keyLine(key, value), QByteArray()});
        return;
    }
    const int existing = findKey(range, key);
    if (existing >= 0) {
        lines[existing].text = keyLine(key, value);
        return;
    }
    // After the section's last line that holds anything, so blank lines
    // between sections stay where they are.
    int after = range.header;
    for (int i = range.header + 1; i < range.end; ++i)
        if (!decoded(lines.at(i).text).isEmpty()) after = i;
    lines.insert(after + 1, {keyLine(key, value), QByteArray()});
}

bool TIniText::DeleteKey(const QString& section, const QString& key) {
    const int line = findKey(find(section), key);
    if (line < 0) return false;
    lines.removeAt(line);
    return true;
}

QString TIniText::ReadString(const QString& section, const QString& key, const QString& fallback) const {
    const std::optional<QString> value = Value(section, key);
    return value ? value->left(MaxValueLength) : fallback;
}

int TIniText::ReadInteger(const QString& section, const QString& key, int fallback) const {
    const std::optional<QString> value = Value(section, key);
    if (!value) return fallback;
    bool number = false;
    int result = 0;
    if (value->startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        result = static_cast<int>(value->mid(2).toUInt(&number, 16));
    else
        result = value->toInt(&number, 10);
    return number ? result : fallback;
}

bool TIniText::ReadBool(const QString& section, const QString& key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

TIniText TIniFile::Load() const {
    const std::optional<QByteArray> bytes = HFileIO::ReadPlainFile(file);
    return bytes ? TIniText::FromBytes(*bytes) : TIniText();
}

void TIniFile::Store(const TIniText& text) const {
    // A link's target lends no mode: the link is replaced, not followed. The
    // file is looked at on its folder's handle, as it is read.
    const QFileDevice::Permissions kept =
        HFileIO::PlainFilePermissions(file).value_or(QFileDevice::Permissions(HFileIO::PlainFile));
    const bool written = placement == Placement::RootsFolderOnly
                             ? HFileIO::WriteAtomicallyInRootsFolder(file, text.ToBytes(), kept)
                             : HFileIO::WriteAtomically(file, text.ToBytes(), kept);
    if (!written) throw refusedWrite(file);
}

TIniText TIniFile::LoadForChange() const {
    // A file that root would not write is not read for the change either.
    if (placement == Placement::RootsFolderOnly && !HFileIO::MayWriteInRootsFolder(file))
        throw refusedWrite(file);
    HFileIO::Found found;
    const std::optional<QByteArray> bytes = HFileIO::ReadPlainFile(file, &found);
    if (bytes) return TIniText::FromBytes(*bytes);
    if (found == HFileIO::Found::Nothing || found == HFileIO::Found::Link) return TIniText();
    // Changing what could not be read would lose the rest of the file.
    throw refusedWrite(file);
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) const {
    TIniText text = LoadForChange();
    text.SetValue(section, key, value);
    Store(text);
}

void TIniFile::WriteStrings(const QString& section, const QVector<QPair<QString, QString>>& values) const {
    TIniText text = LoadForChange();
    for (const auto& value : values)
        text.SetValue(section, value.first, value.second);
    Store(text);
}

void TIniFile::DeleteKey(const QString& section, const QString& key) const {
    TIniText text = LoadForChange();
    if (text.DeleteKey(section, key)) Store(text);
}
