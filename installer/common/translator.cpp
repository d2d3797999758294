#include "translator.h"

#include "unicodefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
    // Only plain files: hidden ones, devices, pipes and folders stay out.
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({"*.lang"}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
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
