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

// The key of a "key=value" line, or nothing for other lines.
std::optional<QString> keyOf(const QString& text) {
    const int equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0 || text.startsWith(QLatin1Char(';'))) return std::nullopt;
    return text.left(equals).trimmed();
}

// One form for all the names that QString::compare finds equal without
// regard to case: every UTF-16 unit folded as that comparison folds it.
QString folded(const QString& name) {
    QString form;
    form.reserve(name.size());
    ushort last = 0;
    for (const QChar c : name) {
        uint code = c.unicode();
        if (QChar::isLowSurrogate(code) && QChar::isHighSurrogate(last))
            code = QChar::surrogateToUcs4(last, code);
        last = c.unicode();
        code = QChar::toCaseFolded(code);
        if (QChar::requiresSurrogates(code))
            form.append(QChar(QChar::highSurrogate(code))).append(QChar(QChar::lowSurrogate(code)));
        else
            form.append(QChar(code));
    }
    return form;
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
    QVector<Line> lines;
    lines.reserve(parts.size());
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
        lines.append(line);
    }
    if (crLfBalance > 0) text.lineEnd = "\r\n";
    // A CR that ends the file is the start of the file's line end where
    // that is CR LF; otherwise it stays in the line's text, as data.
    Line* last = lines.isEmpty() ? nullptr : &lines.last();
    if (last && last->end.isEmpty() && last->text.endsWith('\r') && text.lineEnd == "\r\n") {
        last->text.chop(1);
        last->end = text.lineEnd;
    }
    text.build(lines);
    return text;
}

TIniText TIniText::FromLines(const QStringList& lines) {
    QVector<Line> all;
    all.reserve(lines.size());
    for (const QString& line : lines)
        all.append({line.toUtf8(), QByteArray()});
    TIniText text;
    text.build(all);
    return text;
}

QByteArray TIniText::ToBytes() const {
    QByteArray bytes = byteOrderMark ? utf8Mark : QByteArray();
    for (const Block& block : blocks)
        for (const Line& line : block.lines)
            bytes += line.text + (line.end.isEmpty() ? lineEnd : line.end);
    return bytes;
}

TIniText::LineKind TIniText::kindOf(const QByteArray& line) {
    const QString text = decoded(line);
    LineKind kind;
    kind.blank = text.isEmpty();
    kind.section = sectionName(text);
    if (!kind.section) kind.key = keyOf(text);
    return kind;
}

void TIniText::build(const QVector<Line>& all) {
    blocks = QVector<Block>(1);
    sections.clear();
    for (const Line& line : all)
        addLine(line);
}

// The text's lines as they are now, read into the index again.
void TIniText::rebuild() {
    QVector<Line> all;
    for (const Block& block : qAsConst(blocks))
        all += block.lines;
    build(all);
}

// A header opens a section, in the index from its first header on; any
// other line goes to the end of the last block.
void TIniText::addLine(const Line& line) {
    const LineKind kind = kindOf(line.text);
    if (!kind.section) {
        addToBlock(&blocks.last(), line, kind);
        return;
    }
    const QString name = folded(*kind.section);
    if (!sections.contains(name)) sections.insert(name, blocks.size());
    Block block;
    block.lines.append(line);
    block.name = kind.section;
    block.lastFilled = 0;
    blocks.append(block);
}

void TIniText::addToBlock(Block* block, const Line& line, const LineKind& kind) {
    const int at = block->lines.size();
    block->lines.append(line);
    if (!kind.blank) block->lastFilled = at;
    if (!kind.key || !block->name) return;
    const QString name = folded(*kind.key);
    if (!block->keys.contains(name)) block->keys.insert(name, at);
}

// The block's lines read into its index again; none of them is a header
// but a section's first.
void TIniText::indexKeys(Block* block) {
    const QVector<Line> lines = block->lines;
    const bool section = block->name.has_value();
    block->lines.clear();
    block->keys.clear();
    block->lastFilled = section ? 0 : -1;
    if (section) block->lines.append(lines.first());
    for (int i = section ? 1 : 0; i < lines.size(); ++i)
        addToBlock(block, lines.at(i), kindOf(lines.at(i).text));
}

int TIniText::blockOf(const QString& section) const {
    return sections.value(folded(section), -1);
}

int TIniText::keyLineIn(const Block& block, const QString& key) {
    return block.keys.value(folded(key), -1);
}

std::optional<QString> TIniText::Value(const QString& section, const QString& key) const {
    const int block = blockOf(section);
    const int line = block < 0 ? -1 : keyLineIn(blocks.at(block), key);
    if (line < 0) return std::nullopt;
    const QString text = decoded(blocks.at(block).lines.at(line).text);
    return text.mid(text.indexOf(QLatin1Char('=')) + 1).trimmed();
}

QStringList TIniText::Keys(const QString& section) const {
    const int block = blockOf(section);
    QStringList keys;
    if (block < 0) return keys;
    const QVector<Line>& lines = blocks.at(block).lines;
    for (int i = 1; i < lines.size(); ++i)
        if (const std::optional<QString> name = kindOf(lines.at(i).text).key) keys << *name;
    return keys;
}

QStringList TIniText::Sections() const {
    QStringList names;
    for (const Block& block : blocks)
        if (block.name) names << *block.name;
    return names;
}

void TIniText::SetValue(const QString& section, const QString& key, const QString& value) {
    const Line line{keyLine(key, value), QByteArray()};
    const int at = blockOf(section);
    if (at < 0) {
        addLine({QStringLiteral("[%1]").arg(section).toUtf8(), QByteArray()});
        addLine(line);
        return;
    }
    Block& block = blocks[at];
    const LineKind kind = kindOf(line.text);
    const int existing = keyLineIn(block, key);
    if (existing >= 0) {
        block.lines[existing].text = line.text;
    } else {
        // After the section's last line that holds anything, so blank lines
        // between sections stay where they are; only blank lines move.
        block.lines.insert(block.lastFilled + 1, line);
    }
    // A key that makes a line of another kind, or of another key, changes
    // what the index holds beyond this line.
    if (kind.section) {
        rebuild();
    } else if (!kind.key || folded(*kind.key) != folded(key)) {
        indexKeys(&block);
    } else if (existing < 0) {
        block.lastFilled += 1;
        block.keys.insert(folded(key), block.lastFilled);
    }
}

bool TIniText::DeleteKey(const QString& section, const QString& key) {
    const int at = blockOf(section);
    const int line = at < 0 ? -1 : keyLineIn(blocks.at(at), key);
    if (line < 0) return false;
    Block& block = blocks[at];
    block.lines.removeAt(line);
    indexKeys(&block);
    return true;
}

void TIniText::DeleteKeys(const QString& section, const std::function<bool(const QString&)>& matches) {
    const int at = blockOf(section);
    if (at < 0) return;
    Block& block = blocks[at];
    QVector<Line> kept;
    kept.reserve(block.lines.size());
    for (int i = 0; i < block.lines.size(); ++i) {
        const Line& line = block.lines.at(i);
        const std::optional<QString> key = i == 0 ? std::nullopt : kindOf(line.text).key;
        if (!key || !matches(*key)) kept.append(line);
    }
    block.lines = kept;
    indexKeys(&block);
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
