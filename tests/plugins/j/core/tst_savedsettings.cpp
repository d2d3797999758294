// Saving a transmitter's settings to a file and loading them back through
// the plug-in's slots, with real files in a temporary folder and the file
// chooser and the questions answered by the test. The transmitter's thread
// never runs: its block is the test's.

#include "cj3plugin.h"
#include "cj3ui.h"
#include "derivedvalues.h"
#include "devicefixture.h"
#include "filequestion.h"
#include "heldvalues.h"
#include "lockholder.h"
#include "settingsfile.h"
#include "setuppage.h"
#include "smallfilesystem.h"
#include "testmain.h"
#include "ui_setup.h"
#include "userprompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

namespace {

// The tag make() gives the view, "J 000100", is this number padded to six digits. The titles and
// captions expected below contain it, so the two must change together.
constexpr std::uint32_t serialNumber = 100;

// What happens while the user answers a chooser or a question: the one
// after `waitsBefore` others.
std::function<void()> meanwhile;
// letTimePass() counts this down while `meanwhile` is set, and passes zero when the action runs.
// With 1, the first question finds 1 and leaves 0, and the second finds 0 and runs the action.
// init() does not reset it, so a test that sets `meanwhile` must set this too.
int waitsBefore = 0;
void letTimePass() {
    // The exchange empties `meanwhile` before the call, so the action runs once even if it leads
    // to a further question. Without an action the test stops at the first operand and the counter
    // stays as it is.
    if (meanwhile && waitsBefore-- == 0) std::exchange(meanwhile, nullptr)();
}

// The chooser's answer; an empty name stands for a cancelled chooser. init() leaves it alone, so a
// test must set it before it invokes a slot that opens the chooser.
QString chosenFile;
QVector<filequestion::Request> fileQuestions;
QString answerFile(const filequestion::Request& request) {
    fileQuestions << request;
    // The request is recorded first and the answer is read last, so an action that runs here
    // already finds the question in `fileQuestions` and could still change the answer.
    letTimePass();
    return chosenFile;
}

QVector<userprompt::Request> prompts;
// A test that changes this affects no other: init() puts it back to Yes.
QMessageBox::StandardButton promptAnswer = QMessageBox::Yes;
QMessageBox::StandardButton answerPrompt(const userprompt::Request& request) {
    prompts << request;
    letTimePass();
    return promptAnswer;
}

struct sMessage {
    int icon;
    QString title;
    QString text;
};

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with bytes that are known not to be empty.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates an existing file. The QFile is closed when the function returns, so a slot
// invoked next opens a finished file.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Makes a deep copy of the block, so a result taken before a slot runs can be compared with the
// block afterwards. Raw bytes are compared, which lets a NaN match itself where a comparison of
// floats would not.
QByteArray blockBytes(const sTransmitterData& data) {
    return QByteArray(reinterpret_cast<const char*>(&data), int(TRANSMITTER_DATA_SIZE));
}

} // namespace

// Runs the save and load slots of a real plug-in with one hand-made transmitter. init() builds a
// new folder, window, plug-in and view for each test. The test sets the answers, invokes a slot by
// name and then reads what is left: files, recorded questions, messages and the plug-in's pending
// state. The slot runs in the test's own thread, so it has finished when invokeMethod returns;
// just the outcome of a mode change has to be waited for.
class TestSavedSettings : public QObject {
    Q_OBJECT

  public:
    // Set before the first plug-in exists, so that settings stored under the XDG configuration
    // folder do not touch those of the user running the tests. `configDir` is a member and
    // therefore already constructed here.
    TestSavedSettings() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    // Replaced in init(), which removes the previous test's folder and its files. `configDir` in
    // contrast serves the whole run.
    std::unique_ptr<QTemporaryDir> folder;
    // Declared before `plugin`, which is built on this window, so that it is also destroyed after
    // it. cleanup() keeps the same order.
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<cJ3plugin> plugin;
    // Not owned through this pointer: the view is created for the plug-in and listed in its
    // `transmitters`. It is invalid once the plug-in is gone, or once a test has taken the view
    // out and deleted it.
    cJ3ui* view = nullptr;
    QVector<sMessage> messages;

    QString path(const QString& name) const { return folder->filePath(name); }

    // A selected transmitter with the reference block.
    void make() {
        // The window must exist first, since the plug-in and the view take it in their
        // constructors, and the view also needs the plug-in's three pages.
        host = std::make_unique<HostWindow>();
        plugin = std::make_unique<cJ3plugin>(host->get(), "J");
        view = new cJ3ui(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo, plugin->uiSetup, 7,
                         "/dev/ttyUSB0");
        view->setTag("J 000100");
        view->initialising = false;
        view->settings.serialNumber = serialNumber;
        view->settings.address = 7;
        view->settings.data = referenceBlock();
        plugin->transmitters.append(view);
        // The slots act on the selected transmitter. Setting the list and the selection directly
        // spares the test the search for a device on the port.
        plugin->selected = view;
        // Keeps the icon, title and text of a popup and drops its last three numbers. The
        // connection ends with the window in cleanup(), before the test object that the lambda
        // points to.
        QObject::connect(host->get(), &cMainWindow::popupSignal,
                         [this](int icon, QString title, QString text, int, int, int) {
                             messages.append({icon, title, text});
                         });
    }
    // Group 20, type 2, in flow mode; every coefficient its own value, and
    // values the setup page takes.
    static sTransmitterData referenceBlock() {
        // The braces zero the whole block, so bytes not set below are the same in each block built
        // here. The comparisons of raw bytes rely on that.
        sTransmitterData data{};
        initCoefficientRecords(data);
        data.deviceClass = 5;
        data.group = 20;
        data.version = 0x0A05;
        data.type = 2;
        data.bufferSize = 64;
        data.lp_filter = 5;
        data.setMode(MODE_FLOW);
        // The index counts records and is not the coefficient's number. Record 24, for instance,
        // gets 24.5, the value the tests below use for coefficient 91. A different value in each
        // record makes a mix-up of two of them visible. The assignments that follow override some
        // of these, so they must come after the loop.
        for (int i = 0; i < COEFFICIENT_COUNT; ++i)
            data.coefficients[i].value = 0.5f + float(i);
        // 4 and 20 mA at the ends of the CH0 span (coefficients 90 and 91),
        // the alarm levels on the span, the reference conditions of the gas
        // modes at 20 degrees Celsius, the DP range and the maximum flow's
        // copy as the page shows them.
        setCoefficientValue(data, 68, 2.0f);
        setCoefficientValue(data, 69, 1.0f);
        setCoefficientValue(data, 72, 24.25f);
        setCoefficientValue(data, 73, 24.0f);
        setCoefficientValue(data, 105, 293.15f);
        // Calculated from the block itself, so the coefficients it depends on must have their
        // final values by now. A test that changes one of them has to calculate 101 again, or the
        // file contradicts itself.
        setCoefficientValue(data, 101, derived::fullScale(data));
        setCoefficientValue(data, 104, coefficientValue(data, 110));
        data.channels[CHANNEL_T] = 21.5f;
        return data;
    }
    // A file as the transmitter would have saved it, after `edit`.
    static QByteArray savedImage(const std::function<void(sTransmitterData&)>& edit = {}) {
        // The edit is made before the image is built, so the checksum covers it. A file refused
        // after an edit is therefore refused for its contents and not for a wrong checksum.
        sTransmitterData data = referenceBlock();
        if (edit) edit(data);
        return settingsfile::fileImage(data);
    }
    // Empty when no message has come, so a comparison fails with a readable result instead of
    // reading from an empty list.
    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }

  private slots:
    // Installed once, before any slot runs: a real chooser or message box would wait for a user.
    // Both answerers read the globals above, so a test changes the answers without installing
    // anything.
    void initTestCase() {
        filequestion::setAnswerer(&answerFile);
        userprompt::setAnswerer(&answerPrompt);
    }
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        // QVERIFY returns from init() on failure, so no plug-in is built without a folder to work
        // in.
        QVERIFY(folder->isValid());
        fileQuestions.clear();
        prompts.clear();
        promptAnswer = QMessageBox::Yes;
        messages.clear();
        make();
    }
    void cleanup() {
        // Runs after a failed test too. An action that was not used up may refer to local
        // variables of the test that has ended, so it must not survive into the next one.
        meanwhile = nullptr;
        plugin.reset();
        host.reset();
        view = nullptr;
    }

    void saveWritesTheBlockAndItsChecksum_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "x"
                                      << "x.j";
        QTest::newRow("with .j") << "x.j"
                                 << "x.j";
        // The extension is compared case-sensitively: "x.J" does not count as having one and gets
        // ".j" added.
        QTest::newRow("upper-case J") << "x.J"
                                      << "x.J.j";
    }
    void saveWritesTheBlockAndItsChecksum() {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        chosenFile = path(typed);
        plugin->dialogOpen = 0;
        QMetaObject::invokeMethod(plugin.get(), "onSave2File");

        QCOMPARE(fileQuestions.size(), 1);
        QCOMPARE(fileQuestions[0].kind, filequestion::eKind::Save);
        QCOMPARE(fileQuestions[0].caption,
                 QString("Pelvora 1.1 - J 000100: Save transmitter settings to file"));
        QCOMPARE(fileQuestions[0].startFolder, QDir::homePath());
        QCOMPARE(fileQuestions[0].filter, QString("J settings files (*.j);;All files (*)"));
        QCOMPARE(fileQuestions[0].parent, static_cast<QWidget*>(host->get()));

        const QByteArray file = contents(path(written));
        // Written as a number on purpose of the format: the image compared below is built by the
        // program's own code and would follow a change in the block's size, while files already
        // saved would not.
        QCOMPARE(file.size(), 11774);
        QCOMPARE(file, settingsfile::fileImage(view->settings.data));
        QVERIFY(prompts.isEmpty());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].icon, 1);
        QCOMPARE(messages[0].title, QString("J 000100: Save settings"));
        QCOMPARE(messages[0].text, QString("Settings saved successfully"));
        QCOMPARE(int(plugin->dialogOpen), 0);
        QVERIFY(host->out.text().contains("J 000100: Wrote 11774 bytes of data\n"));
    }

    // The chooser asked about "x"; "x.j" is the plug-in's to ask about.
    void completedNameAsksBeforeReplacing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("completed, no") << "x" << int(QMessageBox::No) << true << false;
        QTest::newRow("completed, yes") << "x" << int(QMessageBox::Yes) << true << true;
        // The answer No is a trap here. If the plug-in asked a second time, the earlier file would
        // stay; that it is replaced shows that no question was put.
        QTest::newRow("typed in full") << "x.j" << int(QMessageBox::No) << false << true;
    }
    void completedNameAsksBeforeReplacing() {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, replaced);
        const QByteArray earlier("an earlier file");
        QVERIFY(writeFile(path("x.j"), earlier));
        chosenFile = path(typed);
        promptAnswer = QMessageBox::StandardButton(answer);
        QSignalSpy locks(host->get(), &cMainWindow::appLockSignal);
        QMetaObject::invokeMethod(plugin.get(), "onSave2File");

        QCOMPARE(prompts.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(prompts[0].title, QString("J 000100: Save settings"));
            // The question has to name the completed file, since the user typed another name than
            // the one about to be replaced.
            QCOMPARE(prompts[0].text, path("x.j") + " already exists.\nDo you want to replace it?");
            QCOMPARE(prompts[0].buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(prompts[0].defaultButton, QMessageBox::No);
        }
        QCOMPARE(contents(path("x.j")), replaced ? settingsfile::fileImage(view->settings.data) : earlier);
        QCOMPARE(messages.isEmpty(), !replaced);
        QCOMPARE(int(plugin->dialogOpen), 0);
        // When the user declines, the operation ends without a message but must still release the
        // application: one lock signal, carrying false.
        if (!replaced) {
            QCOMPARE(locks.size(), 1);
            QCOMPARE(locks[0][0].toBool(), false);
        }
    }

    void failedSaveKeepsTheEarlierFile_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // The test holds the transmitter's lock, so the save cannot copy the block and gives up
        // when its wait times out. The text is compared letter by letter, so it has to match the
        // plug-in's as it stands.
        QTest::newRow("transmitter busy")
            << "busy"
            << "J 000100: Save settings"
            << "Data from file could not be written to file in a therad safe mode (mutex lock timed out)";
        // A folder with the chosen name makes the opening fail, also for a root user, whom missing
        // write permission would not stop.
        QTest::newRow("cannot be opened") << "folder"
                                          << "J 000100: Open file"
                                          << "Failed to open file for writing!";
        QTest::newRow("full disk") << "full"
                                   << "J 000100: Write operation"
                                   << "Failed to write data to file (No space left on device)";
    }
    void failedSaveKeepsTheEarlierFile() {
        QFETCH(QString, fault);
        // Filter 2 instead of the reference block's 5 makes this a valid file that differs from
        // what the save would write. The check below guards that difference; without it, an
        // overwritten file would look like a kept one.
        const QByteArray earlier = savedImage([](sTransmitterData& d) { d.lp_filter = 2; });
        QVERIFY(earlier != settingsfile::fileImage(view->settings.data));
        QString keptIn = folder->path();
        std::unique_ptr<SmallFileSystem> disk;
        if (fault == "full") {
            keptIn = path("disk");
            // Takes 256 KiB, room for the earlier file of 11774 bytes with the rest left to the
            // filler. Where such a file system cannot be mounted, the row is skipped and not
            // failed.
            disk = std::make_unique<SmallFileSystem>(keptIn, "size=256k");
            if (!disk->isMounted()) QSKIP(qPrintable("No full disk here: " + disk->reason()));
        }
        QString name = keptIn + "/kept.j";
        QString kept = name;
        // Here `name`, which the chooser returns, is a folder, and the earlier file lies inside it
        // as inner.j. In the other rows `name` and `kept` are the same file.
        if (fault == "folder") {
            QVERIFY(QDir(keptIn).mkdir("kept.j"));
            kept = name + "/inner.j";
        }
        QVERIFY(writeFile(kept, earlier));
        // The earlier file must be written before the disk is filled, as no byte is left
        // afterwards.
        if (disk) QVERIFY(disk->fillLeaving(keptIn + "/filler", 0));
        chosenFile = name;
        {
            // The inner block keeps the lock for as long as the slot runs and releases it before
            // the results are checked and the plug-in is torn down.
            std::unique_ptr<cLockHolder<cJ3>> holder;
            if (fault == "busy") {
                holder = std::make_unique<cLockHolder<cJ3>>(*view);
                QVERIFY(holder->held);
            }
            QMetaObject::invokeMethod(plugin.get(), "onSave2File");
        }
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].icon, 3);
        QTEST(messages[0].title, "title");
        QTEST(messages[0].text, "text");
        QCOMPARE(contents(kept), earlier);
        // Besides the old contents, the folder's listing must be unchanged: a failed save leaves
        // no temporary or half-written file behind. In the "folder" row the list is empty because
        // kept.j is a folder there and the filter takes files.
        const QStringList files = QDir(keptIn).entryList(QDir::Files | QDir::NoDotAndDotDot);
        const QStringList left = fault == "busy" ? QStringList{"kept.j"}
                                 : disk          ? QStringList{"filler", "kept.j"}
                                                 : QStringList{};
        QCOMPARE(files, left);
        QCOMPARE(int(plugin->dialogOpen), 0);
    }

    void cancelledChooserEndsTheOperation_data() {
        QTest::addColumn<QString>("slot");
        QTest::newRow("save") << "onSave2File";
        QTest::newRow("load") << "onLoadfromFile";
    }
    void cancelledChooserEndsTheOperation() {
        QFETCH(QString, slot);
        chosenFile.clear();
        // Holds a factory setup for this transmitter and no loaded settings: the second argument
        // shows in `settingsPending`, the third in `factorySetup`. The checks at the end tell
        // which of the two slots drops it.
        plugin->holdPendingSetup(serialNumber, false, true);
        QSignalSpy locks(host->get(), &cMainWindow::appLockSignal);
        QMetaObject::invokeMethod(plugin.get(), slot.toLatin1().constData());
        QCOMPARE(fileQuestions.size(), 1);
        QCOMPARE(int(plugin->dialogOpen), 0);
        // Cancelling has to release the application just as a finished operation does, with a
        // single signal.
        QCOMPARE(locks.size(), 1);
        QCOMPARE(locks[0][0].toBool(), false);
        QVERIFY(messages.isEmpty());
        // A cancelled load also ends a factory setup that was to start from it.
        QCOMPARE(int(plugin->factorySetup), slot == "onLoadfromFile" ? 0 : 1);
        QCOMPARE(int(plugin->settingsPending), 0);
    }

    void sameModeFileWaitsInTheCopy() {
        // The filter tells the three states apart: 3 is saved, the transmitter then goes to 8, and
        // after the load the waiting copy must hold 3 while the transmitter still holds 8.
        view->settings.data.lp_filter = 3;
        chosenFile = path("own.j");
        QMetaObject::invokeMethod(plugin.get(), "onSave2File");
        const sTransmitterData saved = view->settings.data;
        // The transmitter moves on, the file keeps what was saved.
        view->settings.data.lp_filter = 8;
        // Drops the message of the save, so the count below is that of the load alone.
        messages.clear();
        // A wrong number left in the copy shows that the load itself writes the target's serial
        // number and address there.
        plugin->settingsCopy->settings.serialNumber = 555;

        QSignalSpy setupOpened(host->get(), &cMainWindow::showPlgSetupSignal);
        QMetaObject::invokeMethod(plugin.get(), "onLoadfromFile");
        QCOMPARE(fileQuestions.last().kind, filequestion::eKind::Open);
        QCOMPARE(fileQuestions.last().caption,
                 QString("Pelvora 1.1 - J 000100: Load transmitter settings from file"));
        QCOMPARE(setupOpened.size(), 1);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].title, QString("J 000100: Load settings"));
        QCOMPARE(messages[0].text, QString("Settings loaded successfully"));
        QCOMPARE(int(plugin->settingsPending), 1);
        QCOMPARE(int(plugin->dialogOpen), 0);
        // The whole block can be compared because the file came from this same transmitter, so the
        // parts a load keeps from the target are equal in both.
        QCOMPARE(blockBytes(plugin->settingsCopy->settings.data), blockBytes(saved));
        QCOMPARE(plugin->settingsCopy->settings.serialNumber, serialNumber);
        QCOMPARE(plugin->settingsCopy->settings.address, std::uint8_t(7));
        QCOMPARE(plugin->pendingOwner.load(), serialNumber);
        QCOMPARE(plugin->copyOwner, serialNumber);
        QCOMPARE(int(plugin->pendingMode), int(MODE_FLOW));
        // Loading changes the waiting copy and not the transmitter's block; that is taken over
        // later, when the setup page is built.
        QCOMPARE(int(view->settings.data.lp_filter), 8);
        QVERIFY(host->out.text().contains("J plugin: Done loading transmitter settings\n"));
    }

    // What the loaded block keeps of the target, and what of the file: the
    // file brings what Save sends and the coefficients' names; the
    // identification and the sensor limit 81, which is only read, stay the
    // target's, whatever the file holds for them.
    void fileKeepsWhatDescribesTheTarget_data() {
        QTest::addColumn<float>("maxPressure"); // of the file
        QTest::newRow("a sensor of ten times the range") << 145.0f;
        // Infinity in a value taken from the file makes a load refuse it, as refusedFiles() shows
        // for coefficient 70. Success here means that 81 is replaced by the target's value before
        // the values are checked.
        QTest::newRow("no number") << std::numeric_limits<float>::infinity();
        // Still a finite float, as the largest is about 3.4e38, so this row tests the range and
        // not the check for a number.
        QTest::newRow("beyond any box") << 3e38f;
    }
    void fileKeepsWhatDescribesTheTarget() {
        QFETCH(float, maxPressure);
        const QByteArray image = savedImage([maxPressure](sTransmitterData& d) {
            d.version = 0x0605;
            d.type = 1;
            d.bufferSize = 16;
            // Overwrites bytes 30 to 49 of one name, so the file's name differs from the one
            // initCoefficientRecords() gave the target's record.
            std::memset(d.coefficients[4].name + 30, 'z', 20);
            setCoefficientValue(d, 72, 42.0f);
            setCoefficientValue(d, 81, maxPressure);
        });
        QVERIFY(writeFile(path("other.j"), image));
        chosenFile = path("other.j");
        QMetaObject::invokeMethod(plugin.get(), "onLoadfromFile");
        QCOMPARE(lastText(), QString("Settings loaded successfully"));
        const sTransmitterData& copy = plugin->settingsCopy->settings.data;
        // The head of the block must be the target's although the file was given another version,
        // type and buffer size.
        QCOMPARE(blockBytes(copy).left(6), blockBytes(view->settings.data).left(6));
        QCOMPARE(coefficientValue(copy, 72), 42.0f);
        QCOMPARE(coefficientValue(copy, 81), coefficientValue(view->settings.data, 81));
        // The image starts with the block itself, so it can be read through the structure; the
        // checksum lies behind it. The pointer is valid as long as `image` is not changed.
        const auto* file = reinterpret_cast<const sTransmitterData*>(image.constData());
        // Compares the full width of the field, not the text up to a terminating zero, so that the
        // rest of the name counts too.
        QCOMPARE(QByteArray(copy.coefficients[4].name, COEFFICIENT_NAME_SIZE),
                 QByteArray(file->coefficients[4].name, COEFFICIENT_NAME_SIZE));
    }

    void refusedFiles_data() {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QByteArray good = savedImage();
        const QString load = "J 000100: Load settings";
        // One byte less than the 11774 a save writes. The message gives the number of bytes that
        // were read.
        QTest::newRow("one byte short") << good.left(11773) << "J 000100: Read operation"
                                        << "Failed to read data from file (read 11773 bytes)";
        QTest::newRow("empty") << QByteArray() << "J 000100: Read operation"
                               << "Failed to read data from file (read 0 bytes)";
        QByteArray flipped = good;
        // Changed after the checksum was calculated, unlike the rows made with an edit. This row
        // tests the checksum; the next two carry a correct one and must be refused for what they
        // contain.
        flipped[5000] = char(flipped[5000] ^ 0x10);
        QTest::newRow("one flipped bit") << flipped << load << "Data file corrupted!";
        // A record has to carry the number that belongs to its place. Without this check, a value
        // could be taken for that of another coefficient.
        QTest::newRow("renumbered record")
            << savedImage([](sTransmitterData& d) { d.coefficients[8].number = 72; }) << load
            << "Data file corrupted!";
        QTest::newRow("filter 10") << savedImage([](sTransmitterData& d) { d.lp_filter = 10; }) << load
                                   << "Data file corrupted!";
        // The class in the text is the device class and the group: 5 and 12 in the file, 5 and 20
        // in the transmitter.
        QTest::newRow("group 12 file") << savedImage([](sTransmitterData& d) { d.group = 12; }) << load
                                       << "The file holds the settings of a class 5.12 transmitter; this "
                                          "transmitter is class 5.20";
        // The reference transmitter is of type 2, which lacks this mode. Tests that need it set
        // type 3 first.
        QTest::newRow("mode the type lacks")
            << savedImage([](sTransmitterData& d) { d.setMode(MODE_GAS_FLOW_NORM); }) << load
            << "Transmitter does not support this mode: Gas flow (norm)";
        // Values the setup page would not take, named as it names them;
        // before a change of mode is asked for.
        const QString notTaken =
            "The settings were not loaded: the setup page does not take these values of the file:\n";
        // Two bad values in one file: the message has to list both, a line for each, and not stop
        // at the first.
        QTest::newRow("maximum flow no number, 4 mA below the span") << savedImage([](sTransmitterData& d) {
            setCoefficientValue(d, 110, std::numeric_limits<float>::quiet_NaN());
            setCoefficientValue(d, 68, 2.5f);
        }) << load << notTaken + "Q range: not a number\n4 mA: out of range";
        // The file would also need a change of mode. refusedFiles() checks that no question was
        // asked, so the user is not led into changing the mode for a file that is refused anyway.
        QTest::newRow("reference temperature of 0 K, in another mode") << savedImage([](sTransmitterData& d) {
            d.setMode(MODE_GAS_FLOW_ABS);
            setCoefficientValue(d, 105, 0.0f);
        }) << load << notTaken + "Temperature: out of range";
        QTest::newRow("written coefficient no box shows") << savedImage([](sTransmitterData& d) {
            setCoefficientValue(d, 70, std::numeric_limits<float>::infinity());
        }) << load << notTaken + "CH0 offset (coefficient 070): not a number";
        // Save writes 100 and 103 as 0 whatever the file holds, but the
        // copy would hold the file's.
        QTest::newRow("coefficients Save derives, no number")
            << savedImage([](sTransmitterData& d) {
                   setCoefficientValue(d, 100, std::numeric_limits<float>::quiet_NaN());
                   // Negative infinity gets the same wording as NaN and positive infinity: "not a
                   // number" covers whatever is not finite.
                   setCoefficientValue(d, 103, -std::numeric_limits<float>::infinity());
               })
            << load
            << notTaken +
                   "Coeff 100 (coefficient 100): not a number\nCoeff 103 (coefficient 103): not a number";
    }
    void refusedFiles() {
        QFETCH(QByteArray, image);
        QVERIFY(writeFile(path("bad.j"), image));
        chosenFile = path("bad.j");
        // A factory setup is waiting when the load starts. A refusal has to end it as a cancelled
        // chooser does, or it would go on without the file.
        plugin->holdPendingSetup(serialNumber, false, true);
        const QByteArray before = blockBytes(plugin->settingsCopy->settings.data);
        QMetaObject::invokeMethod(plugin.get(), "onLoadfromFile");
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].icon, 3);
        QTEST(messages[0].title, "title");
        QTEST(messages[0].text, "text");
        QVERIFY(prompts.isEmpty());
        QCOMPARE(int(plugin->settingsPending), 0);
        QCOMPARE(int(plugin->factorySetup), 0);
        QCOMPARE(int(plugin->dialogOpen), 0);
        // The file is checked before anything is taken over, so a refused one leaves the copy as
        // it was, byte for byte.
        QCOMPARE(blockBytes(plugin->settingsCopy->settings.data), before);
    }

    void refusalsInSwedish() {
        QTranslator swedish;
        QVERIFY(swedish.load("lang_sv_SE", J_LANG_DIR));
        QVERIFY(QCoreApplication::installTranslator(&swedish));
        // Cut to 100 bytes, the number the translated message has to contain.
        QVERIFY(writeFile(path("short.j"), savedImage().left(100)));
        QVERIFY(writeFile(path("group12.j"), savedImage([](sTransmitterData& d) { d.group = 12; })));
        QVERIFY(writeFile(path("alarm.j"), savedImage([](sTransmitterData& d) {
                              d.type = 1;
                              setCoefficientValue(d, 72, 1e30f);
                              setCoefficientValue(d, 73, 24.0f); // half the span
                          })));
        // Saved from a transmitter with ten times the sensor, at a DP range
        // beyond this one's.
        QVERIFY(writeFile(path("pressure.j"), savedImage([](sTransmitterData& d) {
                              // The limit goes up to 145 and the DP range with it, and 101 is
                              // calculated last from both, so the file agrees with itself. It is
                              // refused because the target keeps its own limit, which this range
                              // exceeds.
                              setCoefficientValue(d, 81, 145.0f);
                              setCoefficientValue(d, 71, 1.0f / std::sqrt(50.0f));
                              setCoefficientValue(d, 101, derived::fullScale(d));
                          })));
        QVERIFY(writeFile(path("range.j"), savedImage([](sTransmitterData& d) {
                              // Doubling 101 alone makes it contradict the DP range stored in the
                              // same file, which is a reason of its own for refusal, apart from
                              // the ranges.
                              setCoefficientValue(d, 101, 2 * coefficientValue(d, 101));
                          })));
        QVERIFY(writeFile(path("derived.j"), savedImage([](sTransmitterData& d) {
                              setCoefficientValue(d, 103, std::numeric_limits<float>::infinity());
                          })));
        view->settings.data.type = 1;
        // Six loads in a row on the same plug-in, so a refusal must leave it ready for the next
        // one. The order of the names is that of the messages compared below.
        for (const char* name : {"short.j", "group12.j", "alarm.j", "pressure.j", "range.j", "derived.j"}) {
            chosenFile = path(name);
            QMetaObject::invokeMethod(plugin.get(), "onLoadfromFile");
        }
        QCoreApplication::removeTranslator(&swedish);
        QCOMPARE(messages.size(), 6);
        QCOMPARE(messages[0].title, QString("J 000100: Läsning"));
        QCOMPARE(messages[0].text, QString("Data kunde inte läsas från filen (läste 100 byte)"));
        QCOMPARE(messages[1].text,
                 QString("Filen innehåller inställningar för en transmitter av klass 5.12; denna "
                         "transmitter är av klass 5.20"));
        QCOMPARE(messages[2].text,
                 QString("Inställningarna lästes inte in: inställningssidan tar inte emot de "
                         "här värdena i filen:\nLarm PÅ: utanför området"));
        // Drops the first line, the common introduction, and keeps all that follows it. An exact
        // match therefore also shows that no second value was refused.
        QCOMPARE(messages[3].text.section('\n', 1), QString("DP-område: utanför området"));
        QCOMPARE(messages[4].text.section('\n', 1),
                 QString("Koeff 101 (koefficient 101): stämmer inte med DP-område"));
        QCOMPARE(messages[5].text.section('\n', 1), QString("Koeff 103 (koefficient 103): inget tal"));
    }

    // A file waits for its transmitter in the file's mode: reloaded before
    // its power cycle, the transmitter still reads its old one and gets a
    // page of its own settings; the file keeps waiting.
    void fileWaitsForItsMode() {
        view->settings.data.type = 3;
        sTransmitterData file = referenceBlock();
        file.type = 3;
        file.setMode(MODE_GAS_FLOW_NORM);
        file.lp_filter = 8;
        plugin->settingsCopy->settings.data = file;
        // The last argument is the mode the file waits for. The transmitter is still in flow mode,
        // so the first page built below must not use the file.
        plugin->holdPendingSetup(serialNumber, true, false, MODE_GAS_FLOW_NORM);

        plugin->mkSetupGui();
        plugin->enterSetup();
        QCOMPARE(int(view->settings.data.lp_filter), 5);
        QCOMPARE(int(plugin->settingsPending), 1);
        // The note marks a page that shows loaded settings; hidden, it tells that these are the
        // transmitter's own.
        QVERIFY(plugin->uiSetup->note->isHidden());
        // Discarding that page leaves the file waiting.
        plugin->rejectSetup();
        QCOMPARE(int(plugin->settingsPending), 1);
        QCOMPARE(plugin->pendingOwner.load(), serialNumber);

        // Stands for the restart in the new mode. Building the page now takes the file over, and
        // entering it ends the wait.
        view->settings.data.setMode(MODE_GAS_FLOW_NORM);
        plugin->mkSetupGui();
        plugin->enterSetup();
        // All bytes can be equal because file and transmitter come from the same reference block
        // and differ in mode and filter, both of which the file brings.
        QCOMPARE(blockBytes(view->settings.data), blockBytes(file));
        QVERIFY(!plugin->uiSetup->note->isHidden());
        QCOMPARE(int(plugin->settingsPending), 0);
    }

    // A file that needs a change of mode is checked against the block the
    // transmitter holds before its restart. After it the transmitter may
    // hold another (here, in its new mode, a CH0 span half as wide): the
    // file is checked again against that one before it is taken over, and
    // refused as a load refuses it; the transmitter keeps what it holds, its
    // page shows that, and nothing waits any more.
    void modeChangeFileCheckedAfterTheRestart_data() {
        QTest::addColumn<float>("ch0Maximum"); // after the restart
        QTest::addColumn<QString>("refused");  // empty: taken over
        QTest::newRow("the same CH0 span") << 24.5f << "";
        // With coefficient 90 at 23.5, lowering 91 from 24.5 to 24.0 cuts the span from 1.0 to
        // 0.5. The file's 20 mA stays at the old end, 24.5, and now lies outside.
        QTest::newRow("half the CH0 span") << 24.0f << "20 mA: out of range";
    }
    void modeChangeFileCheckedAfterTheRestart() {
        QFETCH(float, ch0Maximum);
        QFETCH(QString, refused);
        view->settings.data.type = 3;
        view->settings.data.setMode(MODE_DP);
        sTransmitterData file = referenceBlock();
        file.type = 3;
        file.setMode(MODE_GAS_FLOW_NORM);
        file.lp_filter = 8;
        // As the load checks the file and leaves it waiting before the change.
        const sTransmitterData loaded = held::takeOver(view->settings.data, file);
        // Establishes that the file was acceptable before the restart, so a refusal below can come
        // just from what changed in the transmitter.
        QVERIFY(setuppage::refusedValues(loaded, setuppage::shownUnitsOf(*view), view->procMode).isEmpty());
        plugin->settingsCopy->settings.data = loaded;
        plugin->holdPendingSetup(serialNumber, true, false, MODE_GAS_FLOW_NORM);
        // The transmitter as it is read after its restart.
        view->settings.data.setMode(MODE_GAS_FLOW_NORM);
        // Changed in the transmitter and not in the file: the span that counts is the one the
        // transmitter holds.
        setCoefficientValue(view->settings.data, 91, ch0Maximum);
        const sTransmitterData restarted = view->settings.data;

        plugin->mkSetupGui();
        // The file has been taken over into the block, but it counts as waiting until the page is
        // entered, which this test does not do. Hence the 1 here, where fileWaitsForItsMode() ends
        // with 0.
        if (refused.isEmpty()) {
            QVERIFY(messages.isEmpty());
            QCOMPARE(int(view->settings.data.lp_filter), 8);
            QCOMPARE(int(plugin->settingsPending), 1);
            return;
        }
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].icon, 3);
        QCOMPARE(messages[0].title, QString("J 000100: Load settings"));
        QCOMPARE(messages[0].text,
                 "The settings were not loaded: the setup page does not take these values of the file:\n" +
                     refused);
        QCOMPARE(blockBytes(view->settings.data), blockBytes(restarted));
        // The copy is set back to the transmitter's block as well, so the refused values cannot
        // turn up on a later page.
        QCOMPARE(blockBytes(plugin->settingsCopy->settings.data), blockBytes(restarted));
        QCOMPARE(int(plugin->settingsPending), 0);
        QCOMPARE(plugin->pendingOwner.load(), 0u);
    }

    void longerFileLoads() {
        // 11800 bytes in all. The load reads the 11774 it needs, checksum included, and ignores
        // the 26 behind them.
        QVERIFY(writeFile(path("long.j"), savedImage() + QByteArray(26, 'x')));
        chosenFile = path("long.j");
        QMetaObject::invokeMethod(plugin.get(), "onLoadfromFile");
        QCOMPARE(lastText(), QString("Settings loaded successfully"));
        QCOMPARE(int(plugin->settingsPending), 1);
    }

    void missingFileCannotBeOpened() {
        // Nothing was written under this name, so opening fails; this has its own message,
        // distinct from that of a file that is too short.
        chosenFile = path("none.j");
        QMetaObject::invokeMethod(plugin.get(), "onLoadfromFile");
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].title, QString("J 000100: Open file"));
        QCOMPARE(messages[0].text, QString("Failed to open file for reading!"));
    }

    // Saving and loading a file act on the transmitter they were started
    // for, or on none: one lost, loaded again or silent when the chooser or
    // the mode question is answered gets nothing written, into the file or
    // the transmitter, and nothing waits for it; the user is told why. A
    // load goes on in the selected transmitter's page and mode.
    void fileOfATransmitterLostMeanwhile_data() {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<bool>("otherMode"); // the file needs a mode change: the mode question waits too
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString lost = "The transmitter was lost after this was started: nothing was done";
        QTest::newRow("save, lost") << "onSave2File" << false << "lost"
                                    << "J 000100: Save settings" << lost;
        QTest::newRow("load, loaded again") << "onLoadfromFile" << false << "loaded again"
                                            << "J 000100: Load settings" << lost;
        QTest::newRow("mode question, silent") << "onLoadfromFile" << true << "silent"
                                               << "J 000100: Load settings"
                                               << "The transmitter does not answer: nothing was done";
        QTest::newRow("mode question, another selected")
            << "onLoadfromFile" << true << "another selected"
            << "J 000100: Load settings"
            << "Another transmitter has been selected since this was started: nothing was done";
    }
    void fileOfATransmitterLostMeanwhile() {
        QFETCH(QString, slot);
        QFETCH(bool, otherMode);
        QFETCH(QString, event);
        QFETCH(QString, title);
        QFETCH(QString, text);
        view->settings.data.type = 3;
        QVERIFY(writeFile(path("file.j"), savedImage([otherMode](sTransmitterData& d) {
                              if (otherMode) d.setMode(MODE_GAS_FLOW_NORM);
                          })));
        // A save goes to a name that does not exist yet, so the mere existence of new.j afterwards
        // would show that something was written.
        chosenFile = path(slot == "onSave2File" ? "new.j" : "file.j");
        const sTransmitterData copyBefore = plugin->settingsCopy->settings.data;
        // Adds a second view with a copy of the block under the given serial number. With the
        // first one's number it plays the same transmitter loaded again: equal in number but
        // another object, so a check of the serial number alone would take it for the old one.
        const auto addOther = [this](std::uint32_t serial) {
            auto* other = new cJ3ui(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo,
                                    plugin->uiSetup, 7, "/dev/ttyUSB0");
            other->initialising = false;
            other->settings.serialNumber = serial;
            other->settings.data = view->settings.data;
            plugin->transmitters.append(other);
            return other;
        };
        cJ3ui* other = addOther(200);
        std::unique_ptr<cJ3ui> gone;
        // The chooser is the first question and the mode question the second. With another mode
        // the action must skip one and run during the second; otherwise it runs during the
        // chooser.
        waitsBefore = otherMode ? 1 : 0;
        meanwhile = [&] {
            if (event == "lost" || event == "loaded again") {
                plugin->transmitters.removeAll(view);
                // Takes over the removed view and keeps it alive until the test returns. The
                // plug-in no longer lists it, but addOther() still copies its block.
                gone.reset(view);
                plugin->selected = event == "lost" ? other : addOther(serialNumber);
            }
            if (event == "silent") view->online = false;
            if (event == "another selected") plugin->selected = other;
        };
        QMetaObject::invokeMethod(plugin.get(), slot.toLatin1().constData());

        QCOMPARE(prompts.size(), otherMode ? 1 : 0);
        QCOMPARE(messages.size(), 1);
        // A warning, where a refused file gives icon 3 and a success icon 1.
        QCOMPARE(messages[0].icon, 2);
        QCOMPARE(messages[0].title, title);
        QCOMPARE(messages[0].text, text);
        QVERIFY(!QFileInfo::exists(path("new.j")));
        // No transmitter in the list may have been sent a command, whether the new one, the other
        // one or the silent one.
        for (const cJ3ui* transmitter : plugin->transmitters)
            QVERIFY(transmitter->commandRing.isEmpty());
        QCOMPARE(int(plugin->settingsPending), 0);
        QCOMPARE(blockBytes(plugin->settingsCopy->settings.data), blockBytes(copyBefore));
        QCOMPARE(int(plugin->dialogOpen), 0);
        // Where the view was removed, `gone` deletes it on return, and this pointer must not
        // outlive it.
        view = nullptr;
    }

    // A file of another mode needs the mode changed first. This
    // transmitter's thread does not run, so the change cannot be made.
    void otherModeAsksFirst_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("cancel") << int(QMessageBox::Cancel);
        QTest::newRow("yes") << int(QMessageBox::Yes);
    }
    void otherModeAsksFirst() {
        QFETCH(int, answer);
        // Type 3 has the mode the file needs. With type 2 the load would be refused before the
        // question.
        view->settings.data.type = 3;
        view->settings.data.setMode(MODE_DP);
        QVERIFY(writeFile(path("norm.j"),
                          savedImage([](sTransmitterData& d) { d.setMode(MODE_GAS_FLOW_NORM); })));
        chosenFile = path("norm.j");
        promptAnswer = QMessageBox::StandardButton(answer);
        QMetaObject::invokeMethod(plugin.get(), "onLoadfromFile");

        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].icon, userprompt::Question);
        QCOMPARE(prompts[0].title, QString("J 000100: Load settings"));
        QCOMPARE(prompts[0].text,
                 QString("You need to change mode before loading this file.\n Do you want to "
                         "change mode?\nDP to Gas flow (norm)"));
        QCOMPARE(prompts[0].buttons, QMessageBox::Yes | QMessageBox::Cancel);
        QCOMPARE(prompts[0].defaultButton, QMessageBox::Cancel);
        // Also after Yes: the file may not wait as long as the change of mode has not succeeded.
        QCOMPARE(int(plugin->settingsPending), 0);
        QCOMPARE(int(plugin->dialogOpen), 0);
        QCOMPARE(int(view->settings.data.mode()), int(MODE_DP));
        if (answer == QMessageBox::Cancel) {
            QVERIFY(messages.isEmpty());
        } else {
            // The failure is reported after the slot has returned, so the event loop has to run
            // until the message comes, for up to 30 seconds. After Cancel there is nothing to
            // report.
            QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 30000);
            QCOMPARE(messages[0].text,
                     QString("The mode was not changed: the transmitter did not take the new mode"));
        }
    }
};

// A GUI application is needed, since the tests build a window and the plug-in's pages.
PELVORA_TEST_MAIN_GUI(TestSavedSettings)
#include "tst_savedsettings.moc"
