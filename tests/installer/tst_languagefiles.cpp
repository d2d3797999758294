// Language files of setup and uninstall: the UTF-16 line reader, the
// key=value entries, lookups, the list of languages and the files the build
// makes from the UTF-8 sources.

#include "formsupport.h"
#include "msgdialog.h"
#include "sandbox.h"
#include "testmain.h"
#include "translator.h"
#include "unicodefile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// No byte-order mark is asked for here. A caller that wants one puts it in front of the text, so a
// row can also be written without it.
QByteArray utf16(const QString& text) {
    return utf16Bytes(text);
}

// The mark is kept as text so that it goes through the same encoding as what follows it. In
// little-endian order it becomes the bytes FF FE, which builtFiles() looks for.
const QString byteOrderMark = QString(QChar(0xFEFF));

// QVERIFY2 returns from this function only: a failed write marks the test as failed, but the
// caller still runs on to its next step.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QVERIFY2(writeFile(path, bytes), qPrintable(path));
}

// Reads the sources that builtFiles() compares with. A file that cannot be opened gives an empty
// list, and so does an empty file.
QStringList utf8Lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // A newline at the end leaves one empty piece after the split: "a\nb\n" gives "a", "b" and "",
    // and the last is dropped. Only one is dropped, so blank lines before it still count.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace

// Needed for the column of this type in readerRules_data(). The macro has to stand outside any
// namespace and before the first use of the type with addColumn() or QFETCH.
Q_DECLARE_METATYPE(std::optional<QStringList>)

class TestLanguageFiles : public QObject {
    Q_OBJECT

    InstallerSandbox sandbox;
    // Ends with a slash, as the tests build paths by plain concatenation with a file name. Set
    // anew by init().
    QString folder;
    // Points to the instance that init() fetched last. init() deletes that instance before the
    // next test, so the pointer must not be kept beyond one test.
    TTranslator* translator = nullptr;

    // A language file in the test's folder, written as UTF-16 with CR LF.
    void writeLanguage(const QString& name, const QStringList& lines, const QString& lineEnd = "\r\n") {
        // The line end goes between the lines and not after the last one, so a single line makes a
        // file of exactly one entry, as entries() needs.
        writeBytes(folder + name, utf16(byteOrderMark + lines.join(lineEnd)));
    }

  private slots:
    void initTestCase() { QVERIFY(sandbox.isValid()); }
    // Runs once after all tests, and fails if SystemFoldersPresent() reports even one folder.
    void cleanupTestCase() { QCOMPARE(InstallerSandbox::SystemFoldersPresent(), QStringList()); }

    // Qt Test calls this before each test function and again before each data row. The translator
    // is deleted and fetched again so that no table, language or list of refusals carries over
    // from one row to the next.
    void init() {
        delete TTranslator::GetInstance();
        folder = sandbox.path(QString("lang-") + QTest::currentTestFunction() + "/");
        // The folder is named after the function, not the row, so the rows of one function share
        // it. Files of the row before would otherwise be listed too.
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        translator = TTranslator::GetInstance();
        // The folder is still empty at this point. A test that looks at the list of languages has
        // to call SetFolder() again once its files are written.
        translator->SetFolder(folder);
    }

    void readerRules_data() {
        QTest::addColumn<QByteArray>("bytes");
        // An optional without a value stands for a failed read. That is kept apart from a
        // successful read of an empty file, which gives a list with one empty line.
        QTest::addColumn<std::optional<QStringList>>("lines");
        // Qt Test demands that a value streamed into a row has exactly the type of its column, so
        // a bare QStringList would not do.
        const auto lines = [](const QStringList& list) { return std::optional<QStringList>(list); };
        QTest::newRow("byte-order mark at the start")
            << utf16(byteOrderMark + "a=b\r\nc") << lines({"a=b", "c"});
        QTest::newRow("no byte-order mark reads the same") << utf16("a=b\r\nc") << lines({"a=b", "c"});
        // The mark is dropped at the start of a later line as well, not just at the start of the
        // file.
        QTest::newRow("mark at a line start skipped")
            << utf16("a\r\n" + byteOrderMark + "b") << lines({"a", "b"});
        QTest::newRow("mark inside a line kept")
            << utf16("a" + byteOrderMark + "b") << lines({QString("a") + byteOrderMark + "b"});
        QTest::newRow("LF only: one line") << utf16("a=1\nb=2") << lines({"a=1\nb=2"});
        // A CR is dropped but remembered, even with other characters in between: after "ab" the CR
        // is noted, "cd" follows, and the LF then ends the line as "abcd". Without an earlier CR,
        // as in the row above, the LF stays part of the text.
        QTest::newRow("lone CR dropped, next LF ends the line")
            << utf16("ab\rcd\nef") << lines({"abcd", "ef"});
        // The CR that ended "a" no longer counts for the second line, so the LF after "b" is
        // ordinary text and "b\nc" stays one line.
        QTest::newRow("CR state cleared at a line end") << utf16("a\r\nb\nc") << lines({"a", "b\nc"});
        QTest::newRow("CR LF at the end: a last empty line") << utf16("a\r\n") << lines({"a", ""});
        QTest::newRow("empty file: one empty line") << QByteArray() << lines({""});
        // Three characters make six bytes, and the added one makes seven, which cannot be split
        // into 16-bit units. The whole read fails; the good part is not returned.
        QTest::newRow("odd byte count fails") << (utf16("a=b") + 'x') << std::optional<QStringList>();
    }

    void readerRules() {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<QStringList>, lines);
        const QString path = folder + "file.lang";
        writeBytes(path, bytes);
        const std::optional<QStringList> read =
            TUnicodeFile::ReadLines(path, TUnicodeFile::Utf16LittleEndian);
        // Compared first, because QCOMPARE leaves the test on a mismatch: past this line a value
        // expected is also a value read, and *read can be used.
        QCOMPARE(read.has_value(), lines.has_value());
        if (lines) QCOMPARE(*read, *lines);
    }

    void unreadableFileFails() {
        QVERIFY(!TUnicodeFile::ReadLines(folder + "missing.lang", TUnicodeFile::Utf16LittleEndian));
        // Linux lets a directory be opened read-only, so a successful open alone does not show
        // that there is a file to read.
        QVERIFY(!TUnicodeFile::ReadLines(folder, TUnicodeFile::Utf16LittleEndian));
        // Only a plain file is read: a link is not followed.
        writeBytes(folder + "real.lang", utf16("a=b"));
        QVERIFY(QFile::link(folder + "real.lang", folder + "link.lang"));
        // Shows that the target itself can be read, so that the refusal of the link below comes
        // from its being a link and not from the contents.
        QVERIFY(TUnicodeFile::ReadLines(folder + "real.lang", TUnicodeFile::Utf16LittleEndian));
        QVERIFY(!TUnicodeFile::ReadLines(folder + "link.lang", TUnicodeFile::Utf16LittleEndian));
    }

    // A user who unpacked the package links in a file only root may read,
    // in the language files' form, or puts a pipe there: root never opens
    // it, neither to list the languages nor when it is chosen, and says
    // which file it left out. The other languages stay.
    void onlyPlainFilesAreRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("link another user made") << "user's link"
                                                << "is a link: not read";
        QTest::newRow("link root made") << "root's link"
                                        << "is a link: not read";
        QTest::newRow("pipe") << "pipe"
                              << "is no plain file: not read";
        QTest::newRow("link to a pipe") << "link to a pipe"
                                        << "is a link: not read";
    }
    void onlyPlainFilesAreRead() {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        // Giving the link to another user with lchown() needs root too. Root can also read a file
        // of mode 0600, so file permissions cannot be what keeps the secret out of the list.
        if (::geteuid() != 0) QSKIP("needs root: the file is root's alone");
        writeLanguage("Svenska.lang", {"languageName=Svenska", "start=Starta"});
        // This file and the pipe lie outside the folder that init() clears, so the row's name is
        // part of theirs: mkfifo() fails if the name already exists.
        const QString secret = sandbox.path("secret-") + QTest::currentDataTag();
        // A well-formed language file on purpose: if it were read, "Secret" would show up among
        // the languages and "Geheim" as a text.
        writeBytes(secret, utf16(byteOrderMark + "languageName=Secret\r\nstart=Geheim"));
        QCOMPARE(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
        const QString pipe = sandbox.path("pipe-") + QTest::currentDataTag();
        // A pipe is made in each row. For the kind "pipe" it takes the language file's own name;
        // otherwise it lies elsewhere, and only the row "link to a pipe" uses it.
        QCOMPARE(
            ::mkfifo(QFile::encodeName(kind == "pipe" ? folder + "Secret.lang" : pipe).constData(), 0666), 0);
        const QByteArray link = QFile::encodeName(folder + "Secret.lang");
        if (kind.contains("link"))
            QCOMPARE(::symlink(QFile::encodeName(kind == "link to a pipe" ? pipe : secret).constData(),
                               link.constData()),
                     0);
        // lchown() changes the owner of the link itself. chown() would follow it and hand the
        // secret to the other user.
        if (kind == "user's link") QCOMPARE(::lchown(link.constData(), unprivilegedUid, unprivilegedUid), 0);

        // Nothing has the pipe open for writing, so an ordinary blocking open for reading would
        // hang here instead of failing.
        translator->SetFolder(folder);
        QStringList names;
        for (const TLanguageItem& item : translator->languages)
            names << item.text;
        // No English.lang was written: that entry comes from the translator itself.
        QCOMPARE(names, QStringList({"English", "Svenska"}));
        const QString refusal = folder + "Secret.lang " + why;
        QCOMPARE(translator->refused, QStringList{refusal});

        translator->SetLanguage("Secret.lang");
        QCOMPARE(translator->Translate("start", "Start"), QString("Start"));
        QVERIFY(translator->table.isEmpty());
        // Refusals add up: choosing the file appends the same message a second time to the one
        // left by the listing.
        QCOMPARE(translator->refused, QStringList({refusal, refusal}));
        // A refused choice must not keep a later one from working.
        translator->SetLanguage("Svenska.lang");
        QCOMPARE(translator->Translate("start", "Start"), QString("Starta"));
    }

    // Each line is split at its first "=", and nothing is trimmed. A line without "=" or with no
    // text at all still makes an entry.
    void entries_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("further = belong to the value") << "a=b=c"
                                                       << "a"
                                                       << "b=c";
        QTest::newRow("leading =: empty key") << "=x"
                                              << ""
                                              << "x";
        QTest::newRow("no =: whole line is the key") << "abc"
                                                     << "abc"
                                                     << "";
        QTest::newRow("spaces kept") << " a = b "
                                     << " a "
                                     << " b ";
        QTest::newRow("empty line") << ""
                                    << ""
                                    << "";
        QTest::newRow("empty value") << "cancel="
                                     << "cancel"
                                     << "";
    }

    void entries() {
        QFETCH(QString, line);
        QFETCH(QString, key);
        QFETCH(QString, value);
        writeLanguage("one.lang", {line});
        // Loaded directly, without SetLanguage(), so the entries are seen as they were parsed and
        // in file order. The name is relative to the folder given to SetFolder().
        const TLanguageTable table = translator->LoadLanguageFile("one.lang");
        QCOMPARE(table.size(), 1);
        QCOMPARE(table[0].key, key);
        QCOMPARE(table[0].text, value);
        QCOMPARE(translator->currentFile, QString("one.lang"));
    }

    void lookup_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("lineEnd");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QString crlf = "\r\n";
        QTest::newRow("case-insensitive key") << QStringList{"cancel=Avbryt"} << crlf << "CANCEL"
                                              << "Avbryt";
        // "ok" and "OK" are the same key when case is ignored, and the earlier entry wins.
        QTest::newRow("first of two") << QStringList{"ok=first", "OK=second"} << crlf << "ok"
                                      << "first";
        // An entry with an empty value counts as found, so the result is empty and not the default
        // "Cancel".
        QTest::newRow("empty value is no default") << QStringList{"cancel="} << crlf << "cancel"
                                                   << "";
        QTest::newRow("missing key: default") << QStringList{"yes=Ja"} << crlf << "cancel"
                                              << "Cancel";
        // With LF alone the file is a single line. Its first "=" splits it into the key "yes" and,
        // as the value, all the rest including the second entry.
        QTest::newRow("LF-only file: first key matches") << QStringList{"yes=Ja", "cancel=Avbryt"} << "\n"
                                                         << "yes"
                                                         << "Ja\ncancel=Avbryt";
        QTest::newRow("LF-only file: later keys do not") << QStringList{"yes=Ja", "cancel=Avbryt"} << "\n"
                                                         << "cancel"
                                                         << "Cancel";
        QTest::newRow("non-ASCII text") << QStringList{"cancel=Avbr\u00f6t \u00e5\u00e4"} << crlf << "cancel"
                                        << "Avbr\u00f6t \u00e5\u00e4";
    }

    void lookup() {
        QFETCH(QStringList, lines);
        QFETCH(QString, lineEnd);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeLanguage("test.lang", lines, lineEnd);
        translator->SetLanguage("test.lang");
        // The default is "Cancel" in every row, whatever the key, so a row that expects "Cancel"
        // expects the key not to be found.
        QCOMPARE(translator->Translate(key, "Cancel"), expected);
    }

    void noLanguageGivesDefaults() { QCOMPARE(translator->Translate("cancel", "Cancel"), QString("Cancel")); }

    // Sorted by file name without regard to case, English first; plain
    // readable files that name their language only.
    void languageList() {
        writeLanguage("b.lang", {"languageName=Svenska"});
        // The name of the language stands on the second line here: it is looked up by its key and
        // need not come first.
        writeLanguage("A.lang", {"x=y", "languageName=English"});
        writeLanguage("noname.lang", {"x=y"});
        writeLanguage(".hidden.lang", {"languageName=Hidden"});
        writeLanguage("other.txt", {"languageName=Text"});
        // The extra byte makes the size odd, so the read fails although the name could be decoded.
        writeBytes(folder + "odd.lang", utf16(byteOrderMark + "languageName=Odd") + 'x');
        QVERIFY(QDir(folder).mkdir("folder.lang"));
        // The target does not exist, and the link is made all the same.
        QVERIFY(QFile::link(folder + "missing", folder + "dangling.lang"));
        translator->SetFolder(folder);

        QStringList names, texts;
        for (const TLanguageItem& item : translator->languages) {
            names << item.key;
            texts << item.text;
        }
        QCOMPARE(names, QStringList({"A.lang", "b.lang"}));
        QCOMPARE(texts, QStringList({"English", "Svenska"}));
        QCOMPARE(translator->GetLanguageName("b.lang"), QString("Svenska"));
        QCOMPARE(translator->GetLanguageName("noname.lang"), QString());
    }

    // English is always offered, first, and leads back to the programs'
    // own texts; a file that cannot be read or names no language adds no
    // entry.
    void englishIsAlwaysOffered_data() {
        // Each item is a language, optionally followed by a colon and a kind of damage:
        // "English:odd" is English.lang with its last byte cut off.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("both files") << QStringList{"English", "Svenska"}
                                    << QStringList{"English.lang", "Svenska.lang"}
                                    << QStringList{"English", "Svenska"};
        // An empty name in the expected list is the English entry that has no file behind it.
        QTest::newRow("English cut to an odd size")
            << QStringList{"English:odd", "Svenska"} << QStringList{"", "Svenska.lang"}
            << QStringList{"English", "Svenska"};
        QTest::newRow("no English file")
            << QStringList{"Svenska"} << QStringList{"", "Svenska.lang"} << QStringList{"English", "Svenska"};
        QTest::newRow("empty Svenska file") << QStringList{"English", "Svenska:empty"}
                                            << QStringList{"English.lang"} << QStringList{"English"};
        // By file name Deutsch.lang would come before English.lang, so this row shows that English
        // is moved to the front.
        QTest::newRow("English sorted after another")
            << QStringList{"English", "Deutsch"} << QStringList{"English.lang", "Deutsch.lang"}
            << QStringList{"English", "Deutsch"};
        // When no file gives a language, the list stays empty, without even the English entry.
        QTest::newRow("nothing usable")
            << QStringList{"Svenska:empty", "English:odd"} << QStringList{} << QStringList{};
    }
    void englishIsAlwaysOffered() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, names);
        QFETCH(QStringList, texts);
        for (const QString& file : files) {
            const QString language = file.section(':', 0, 0);
            // Empty when the item has no colon, and the bytes are then written whole.
            const QString damage = file.section(':', 1);
            const QByteArray bytes =
                utf16(byteOrderMark + "languageName=" + language + "\r\ncancel=" + language.left(3));
            writeBytes(folder + language + ".lang", damage == "empty" ? QByteArray()
                                                    : damage == "odd" ? bytes.left(bytes.size() - 1)
                                                                      : bytes);
        }
        translator->SetFolder(folder);
        QStringList listedNames, listedTexts;
        for (const TLanguageItem& item : translator->languages) {
            listedNames << item.key;
            listedTexts << item.text;
        }
        QCOMPARE(listedNames, names);
        QCOMPARE(listedTexts, texts);
        // first() and last() below must not be called on an empty list.
        if (names.isEmpty()) return;

        // The last language is loaded first, so that going back to English has to replace or clear
        // a table already in use.
        translator->SetLanguage(names.last());
        translator->SetLanguage(names.first());
        QCOMPARE(translator->currentLanguage, QString("English"));
        // English.lang gives its own text, "Eng", the first three letters of the language. The
        // entry without a file gives the default passed in.
        QCOMPARE(translator->Translate("cancel", "Cancel"), names.first().isEmpty() ? "Cancel" : "Eng");
    }

    // Unlike a folder with at least one usable language, a missing one does not bring up the
    // English entry either.
    void missingFolderListsNothing() {
        translator->SetFolder(folder + "nowhere/");
        QVERIFY(translator->languages.isEmpty());
    }

    // A missing or unreadable file leaves the texts in English and keeps the
    // name of the language set before.
    void unusableFileKeepsEnglish_data() {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("missing") << "missing.lang";
        QTest::newRow("odd byte count") << "odd.lang";
        QTest::newRow("a folder") << "folder.lang";
    }

    void unusableFileKeepsEnglish() {
        QFETCH(QString, fileName);
        writeLanguage("sv.lang", {"languageName=Svenska", "cancel=Avbryt"});
        writeBytes(folder + "odd.lang", utf16(byteOrderMark + "languageName=Odd\r\ncancel=X") + 'x');
        QVERIFY(QDir(folder).mkdir("folder.lang"));
        // A working language is set first, so that there are texts to clear and a name to keep
        // when the next choice fails.
        translator->SetLanguage("sv.lang");
        QCOMPARE(translator->Translate("cancel", "Cancel"), QString("Avbryt"));

        translator->SetLanguage(fileName);
        QCOMPARE(translator->Translate("cancel", "Cancel"), QString("Cancel"));
        QVERIFY(translator->table.isEmpty());
        QCOMPARE(translator->currentLanguage, QString("Svenska"));
    }

    // A language file made by the system's converter, as a translator outside
    // the project would make one.
    void iconvMadeFile() {
        const QString source = folder + "source.txt";
        writeBytes(source, QString("languageName=Deutsch\r\nyes=Ja\r\ncancel=Abbrechen \u00fc\r\n").toUtf8());
        QProcess iconv;
        iconv.setStandardInputFile(source);
        iconv.setStandardOutputFile(folder + "Deutsch.lang");
        // With the byte order given in the name, iconv writes no byte-order mark, so this also
        // covers listing and loading a file without one.
        iconv.start("iconv", {"-f", "UTF-8", "-t", "UTF-16LE"});
        QVERIFY(iconv.waitForFinished(60000));
        QCOMPARE(iconv.exitStatus(), QProcess::NormalExit);
        QCOMPARE(iconv.exitCode(), 0);

        translator->SetFolder(folder);
        // Two entries from one file: Deutsch and the English entry that the translator adds.
        QCOMPARE(translator->languages.size(), 2);
        QCOMPARE(translator->languages[0].text, QString("English"));
        QCOMPARE(translator->languages[1].text, QString("Deutsch"));
        translator->SetLanguage("Deutsch.lang");
        QCOMPARE(translator->currentLanguage, QString("Deutsch"));
        QCOMPARE(translator->Translate("YES", "Yes"), QString("Ja"));
        QCOMPARE(translator->Translate("cancel", "Cancel"), QString("Abbrechen \u00fc"));
    }

    // A language file of 3 GB (sparse: it takes no room) in the package
    // folder is not read at all, neither to list the languages nor when it
    // is chosen: it is named with its size, in the language of the texts,
    // and the memory stays as it was. The other languages stay.
    void fileTooLargeIsNotRead() {
        // The third entry is the template for the refusal: %1 takes the path, %2 the size and %3
        // the limit.
        writeLanguage("Svenska.lang", {"languageName=Svenska", "start=Starta",
                                       "fileTooLarge=%1 är för stor: %2 byte, högst %3"});
        // Widened before the shift, as 3 << 30 is 3221225472 and does not fit a 32-bit int.
        const qint64 size = qint64(3) << 30;
        QVERIFY(writeSparseFile(folder + "Big.lang", size));
        // Taken after the file is written and before the first listing, so that the difference
        // covers the translator's work alone.
        const long long peakBefore = peakMemoryKb();

        translator->SetFolder(folder);
        QStringList names;
        for (const TLanguageItem& item : translator->languages)
            names << item.text;
        QCOMPARE(names, QStringList({"English", "Svenska"}));
        // No language has been chosen yet, so the message is in English. The limit, 64 shifted by
        // 20 bits, is 67108864 bytes.
        const QString refusal = QStringLiteral("%1Big.lang is too large: it has %2 bytes, and no file of "
                                               "more than %3 bytes is read")
                                    .arg(folder)
                                    .arg(size)
                                    .arg(qint64(64) << 20);
        QCOMPARE(translator->refused, QStringList{refusal});

        // Named in the language chosen when it is met; as any file that
        // cannot be read, it gives the programs' own texts.
        translator->SetLanguage("Svenska.lang");
        // The Swedish template has to be looked up before the failed choice clears the table;
        // afterwards only the English wording would be left.
        translator->SetLanguage("Big.lang");
        QVERIFY(translator->table.isEmpty());
        QCOMPARE(
            translator->refused.value(1),
            QStringLiteral("%1Big.lang är för stor: %2 byte, högst %3").arg(folder).arg(size).arg(64 << 20));
        // The bound is 64 MB in kB, the same as the size limit: reading even that much of the file
        // into memory would already break it.
        QVERIFY2(peakMemoryKb() - peakBefore < 64 * 1024,
                 qPrintable(QStringLiteral("%1 kB more").arg(peakMemoryKb() - peakBefore)));
    }

    void builtFiles_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "English";
        QTest::newRow("Svenska") << "Svenska";
    }

    // The build's files: UTF-16 little-endian with a byte-order mark and CR LF,
    // the same entries as their UTF-8 sources, and every key the dialog uses.
    void builtFiles() {
        QFETCH(QString, language);
        QFile file(QString(INSTALLER_LANG_DIR) + language + ".lang");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xff\xfe"));
        // The length is passed because the literal holds NUL bytes, at the first of which a plain
        // C string would end.
        QVERIFY(bytes.contains(QByteArray("\r\0\n\0", 4)));
        // Each LF is also part of a CR LF when both counts agree, so no line ends in LF alone.
        QCOMPARE(bytes.count(QByteArray("\n\0", 2)), bytes.count(QByteArray("\r\0\n\0", 4)));

        translator->SetFolder(INSTALLER_LANG_DIR);
        QCOMPARE(translator->GetLanguageName(language + ".lang"), language);
        TLanguageTable table = translator->LoadLanguageFile(language + ".lang");
        QVERIFY(!table.isEmpty());
        QCOMPARE(table.last().key, QString()); // the line after the last CR LF
        table.removeLast();

        const QStringList source = utf8Lines(QString(INSTALLER_LANGUAGE_SOURCES) + language + ".txt");
        QCOMPARE(table.size(), source.size());
        // Joining key and text with "=" gives back the source line only if that line has a "=", so
        // a source line without one fails here.
        for (int i = 0; i < table.size(); ++i)
            QCOMPARE(table[i].key + "=" + table[i].text, source[i]);

        translator->SetLanguage(language + ".lang");
        // The default is empty, so a key that is missing and a key with an empty text both fail.
        // The number of kinds is written out: a kind added to TMsgKind is checked only once this
        // bound is raised.
        for (int kind = 0; kind < 4; ++kind) {
            const QString key = TmsgDialog::kindKey(TMsgKind(kind));
            QVERIFY2(translator->Translate(key, QString()) != QString(), qPrintable(key));
        }
        // As above, the ten buttons are counted by hand and the bound has to follow TMsgButton.
        for (int button = 0; button < 10; ++button) {
            const QString key = TmsgDialog::buttonKey(TMsgButton(button));
            QVERIFY2(translator->Translate(key, QString()) != QString(), qPrintable(key));
        }
    }

    // Both languages carry the same keys, in the same order.
    void languagesHaveTheSameKeys() {
        // LoadLanguageFile() takes bare names, so the folder has to be set first.
        translator->SetFolder(INSTALLER_LANG_DIR);
        QStringList english, svenska;
        for (const TLanguageItem& item : translator->LoadLanguageFile("English.lang"))
            english << item.key;
        for (const TLanguageItem& item : translator->LoadLanguageFile("Svenska.lang"))
            svenska << item.key;
        QCOMPARE(svenska, english);
        // removeDuplicates() returns how many items it removed and changes the list, so it comes
        // after the comparison. The line after the last CR LF already gives one empty key, so a
        // blank line elsewhere would count as a duplicate.
        QCOMPARE(english.removeDuplicates(), 0);
    }
};

PELVORA_TEST_MAIN_CORE(TestLanguageFiles)
#include "tst_languagefiles.moc"
