#include "translator.h"

#include "folderhandle.h"
#include "hfileio.h"
#include "unicodefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

const QString languageNameKey = "languageName";

TLanguageItem splitEntry(const QString& line) {
    const int equals = line.indexOf('=');
    if (equals < 0) return {line, QString()};
    return {line.left(equals), line.mid(equals + 1)};
}

const TLanguageItem* findKey(const TLanguageTable& table, const QString& key) {
    for (const TLanguageItem& item : table)
        if (item.key.compare(key, Qt::CaseInsensitive) == 0) return &item;
    return nullptr;
}

} // namespace

TTranslator* TTranslator::instance = nullptr;
const QString TTranslator::English = QStringLiteral("English");

TTranslator* TTranslator::GetInstance() {
    if (!instance) instance = new TTranslator;
    return instance;
}

TTranslator::TTranslator() {
    SetFolder(QCoreApplication::applicationDirPath() + "/languages/");
}

TTranslator::~TTranslator() {
    if (instance == this) instance = nullptr;
}

void TTranslator::SetFolder(const QString& newFolder) {
    folder = newFolder;
    languages.clear();
    refused.clear();
    // Listed on the folder's handle: a name is classed as it stands, never
    // by what a link there points to, and only plain files are read.
    // Hidden files and folders stay out.
    const std::optional<TFolderHandle> handle = TFolderHandle::Open(QDir(folder).absolutePath(), false);
    const std::optional<QList<QByteArray>> entries = handle ? handle->Names() : std::nullopt;
    QStringList names;
    for (const QByteArray& entry : entries.value_or(QList<QByteArray>())) {
        const QString name = QFile::decodeName(entry);
        if (name.startsWith('.') || !name.endsWith(".lang", Qt::CaseInsensitive)) continue;
        const TFolderHandle::Kind kind = handle->KindOf(entry);
        if (kind == TFolderHandle::Kind::PlainFile)
            names << name;
        else if (kind == TFolderHandle::Kind::Link || kind == TFolderHandle::Kind::Other)
            refuse(HFileIO::NotReadText(pathOf(name), kind));
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    for (const QString& name : names) {
        currentFile = name;
        const std::optional<TLanguageTable> read = readLanguageFile(name);
        // Nothing to choose in a file that cannot be read or names no language.
        const TLanguageItem* nameItem = read ? findKey(*read, languageNameKey) : nullptr;
        if (!nameItem || nameItem->text.isEmpty()) continue;
        languages.append({name, nameItem->text});
    }
    if (languages.isEmpty()) return;
    // A damaged English file must not leave another language as the only way
    // back: English is always offered, first.
    const auto english = std::find_if(languages.begin(), languages.end(), [](const TLanguageItem& item) {
        return item.text.compare(English, Qt::CaseInsensitive) == 0;
    });
    const TLanguageItem first = english != languages.end() ? *english : TLanguageItem{QString(), English};
    if (english != languages.end()) languages.erase(english);
    languages.prepend(first);
}

QString TTranslator::Translate(const QString& key, const QString& defaultText) const {
    const TLanguageItem* item = findKey(table, key);
    return item ? item->text : defaultText;
}

void TTranslator::SetLanguage(const QString& fileName) {
    if (fileName.isEmpty()) {
        table.clear();
        currentLanguage = English;
        return;
    }
    table = LoadLanguageFile(fileName);
    if (const TLanguageItem* nameItem = findKey(table, languageNameKey)) currentLanguage = nameItem->text;
}

TLanguageTable TTranslator::LoadLanguageFile(const QString& fileName) {
    return readLanguageFile(fileName).value_or(TLanguageTable());
}

QString TTranslator::GetLanguageName(const QString& fileName) {
    const TLanguageTable read = LoadLanguageFile(fileName);
    const TLanguageItem* nameItem = findKey(read, languageNameKey);
    return nameItem ? nameItem->text : QString();
}

QString TTranslator::pathOf(const QString& fileName) const {
    return QDir(folder).absoluteFilePath(fileName);
}

void TTranslator::refuse(const QString& why) {
    refused << why;
    qWarning("%s", qPrintable(why));
}

std::optional<TLanguageTable> TTranslator::readLanguageFile(const QString& fileName) {
    currentFile = fileName;
    const QString path = pathOf(fileName);
    // Read as a plain file only: a missing file or a folder is an empty
    // language; a link (what it points to may be anyone's), a pipe or a file
    // too large to read is refused and named.
    HFileIO::Found found = HFileIO::Found::Nothing;
    qint64 size = -1;
    const std::optional<QByteArray> bytes = HFileIO::ReadPlainFile(path, &found, nullptr, &size);
    if (!bytes) {
        if (found == HFileIO::Found::Link || found == HFileIO::Found::Other)
            refuse(HFileIO::NotReadText(path, found));
        if (found != HFileIO::Found::PlainFile) return TLanguageTable();
        if (HFileIO::IsTooLarge(size))
            refuse(HFileIO::TooLargeText(path, size, Translate(HFileIO::TooLargeKey, HFileIO::TooLargeForm)));
        return std::nullopt;
    }
    const std::optional<QStringList> lines = TUnicodeFile::SplitUtf16(*bytes);
    if (!lines) return std::nullopt;
    TLanguageTable read;
    read.reserve(lines->size());
    for (const QString& line : *lines)
        read.append(splitEntry(line));
    return read;
}
