#include "translator.h"

#include "unicodefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
    // Only plain files: hidden ones, devices, pipes and folders stay out.
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({"*.lang"}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        currentFile = name;
        const std::optional<TLanguageTable> read = readLanguageFile(name);
        if (!read) continue;
        const TLanguageItem* nameItem = findKey(*read, languageNameKey);
        languages.append({name, nameItem ? nameItem->text : QString()});
    }
}

QString TTranslator::Translate(const QString& key, const QString& defaultText) const {
    const TLanguageItem* item = findKey(table, key);
    return item ? item->text : defaultText;
}

void TTranslator::SetLanguage(const QString& fileName) {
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

std::optional<TLanguageTable> TTranslator::readLanguageFile(const QString& fileName) {
    currentFile = fileName;
    const QString path = folder + fileName;
    // A missing file is an empty language; anything but a plain file (a pipe
    // would block the read) counts as missing too.
    if (!QFileInfo(path).isFile()) return TLanguageTable();
    const std::optional<QStringList> lines = TUnicodeFile::ReadLines(path, TUnicodeFile::Utf16LittleEndian);
    if (!lines) return std::nullopt;
    TLanguageTable read;
    read.reserve(lines->size());
    for (const QString& line : *lines)
        read.append(splitEntry(line));
    return read;
}
