// Saving the selected transmitter's settings to a "*.j" file and loading
// them back, into the same transmitter or another of its kind. A loaded
// file waits in the settings copy until the setup page (or the transmitter
// reloaded after a mode change) takes it over.

#include "cj3plugin.h"

#include "cj3ui.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "diag.h"
#include "filequestion.h"
#include "heldvalues.h"
#include "reentryguard.h"
#include "settingsfile.h"
#include "setuppage.h"
#include "transmittersettings.h"
#include "userprompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <cstring>

namespace {

constexpr int lockTimeoutMs = 100;
constexpr const char* fileExtension = ".j";

bool copySettings(cJ3* transmitter, sTransmitterSettings& into) {
    if (!transmitter->lock(lockTimeoutMs)) return false;
    into = transmitter->settings;
    transmitter->unlock();
    return true;
}

} // namespace

QString cJ3plugin::askForFile(cJ3* target, bool save) {
    const char* action = save ? "Save transmitter settings to file" : "Load transmitter settings from file";
    filequestion::Request question;
    question.kind = save ? filequestion::eKind::Save : filequestion::eKind::Open;
    question.parent = hostWindow;
    question.caption = QString::asprintf("Pelvora %.01f", double(hostWindow->windowVersion)) +
                       QStringLiteral(" - ") + QString::fromStdString(target->tag()) + QStringLiteral(": ") +
                       ::tr(action);
    question.startFolder = QDir::homePath();
    question.filter = ::tr("J settings files (*.j);;All files (*)");
    return filequestion::ask(question);
}

void cJ3plugin::settingsFileMessage(cJ3* target, int icon, const char* title, const QString& text) {
    popup(hostWindow, icon, QString::fromStdString(target->tag()) + QStringLiteral(": ") + ::tr(title), text);
}

void cJ3plugin::endFileChoice(bool cancelled) {
    if (cancelled) emit hostWindow->appLockSignal(false);
    dialogOpen = 0;
}

void cJ3plugin::onSave2File() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !selected || !entryNamesSelected("Save settings")) return;
    // The transmitter may be lost while the chooser is open.
    const sActionTarget started = actionTargetOf(selected);
    dialogOpen = 1;
    printLine(" plugin: Saving transmitter settings");

    QString path = askForFile(selected, true);
    cJ3ui* target = path.isEmpty() ? nullptr : targetView(started, "Save settings");
    if (!target) {
        endFileChoice(true);
        return;
    }
    if (!path.endsWith(QLatin1String(fileExtension))) {
        path += QLatin1String(fileExtension);
        // The chooser asked about the name typed, not about this one.
        if (QFileInfo::exists(path)) {
            userprompt::Request replace;
            replace.icon = userprompt::Question;
            replace.title =
                QString::fromStdString(target->tag()) + QStringLiteral(": ") + ::tr("Save settings");
            replace.text =
                trFormat("%s already exists.\nDo you want to replace it?", {QDir::toNativeSeparators(path)});
            replace.buttons = QMessageBox::Yes | QMessageBox::No;
            replace.defaultButton = QMessageBox::No;
            replace.parent = hostWindow;
            const bool replaced = userprompt::ask(replace) == QMessageBox::Yes;
            // The question waited for the user too.
            target = replaced ? targetView(started, "Save settings") : nullptr;
            if (!target) {
                endFileChoice(true);
                return;
            }
        }
    }
    saveSettingsFile(target, path);
    endFileChoice(false);
}

void cJ3plugin::saveSettingsFile(cJ3ui* target, const QString& path) {
    const std::string tag = target->tag();
    FILE* log = outStream();
    // The block is copied before the file is touched: a save that fails
    // leaves the file as it was.
    if (!target->lock(lockTimeoutMs)) {
        settingsFileMessage(
            target, 3, "Save settings",
            ::tr("Data from file could not be written to file in a therad safe mode (mutex lock timed out)"));
        return;
    }
    const QByteArray image = settingsfile::fileImage(target->settings.data);
    target->unlock();
    diag::print(log, "%s: Allocated %d bytes of memory\n", tag.c_str(), settingsfile::FILE_SIZE);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        settingsFileMessage(target, 3, "Open file", ::tr("Failed to open file for writing!"));
        return;
    }
    const qint64 written = file.write(image);
    if (written != image.size()) {
        file.cancelWriting();
        diag::print(log, "%s: Failed to write data to file (wrote %d bytes)\n", tag.c_str(), int(written));
        settingsFileMessage(target, 3, "Write operation",
                            ::tr("Failed to write data to file") + QStringLiteral(" ") +
                                trFormat("(wrote %d bytes)", {QString::number(written)}));
        return;
    }
    // The bytes wait in the file's buffer: a disk that refuses them says so
    // only at the flush, and commit() would still put the unwritten file in
    // place of the old one.
    if (!file.flush() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        diag::print(log, "%s: Failed to write data to file (%s)\n", tag.c_str(), reason.toUtf8().constData());
        settingsFileMessage(target, 3, "Write operation",
                            ::tr("Failed to write data to file") + QStringLiteral(" (") + reason +
                                QStringLiteral(")"));
        return;
    }
    diag::print(log, "%s: Wrote %d bytes of data\n", tag.c_str(), settingsfile::FILE_SIZE);
    settingsFileMessage(target, 1, "Save settings", ::tr("Settings saved successfully"));
}

void cJ3plugin::onLoadfromFile() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !selected || !entryNamesSelected("Load settings")) return;
    // The transmitter may be lost while the chooser is open.
    fileTarget = actionTargetOf(selected);
    dialogOpen = 1;
    printLine(" plugin: Loading transmitter settings");

    const QString path = askForFile(selected, false);
    // A factory setup that was to start from the file ends with it. The
    // settings go into the selected transmitter's setup page.
    const std::uint32_t serialNumber = fileTarget.serialNumber;
    const QPointer<cJ3ui> target = path.isEmpty() ? nullptr : targetView(fileTarget, "Load settings", true);
    if (!target) {
        if (factorySetupFor(serialNumber)) factorySetup = 0;
        endFileChoice(true);
        return;
    }
    if (!loadSettingsFile(target, path) && factorySetupFor(serialNumber)) factorySetup = 0;
    endFileChoice(false);
}

bool cJ3plugin::loadSettingsFile(const QPointer<cJ3ui>& target, const QString& path) {
    const std::string tag = target->tag();
    FILE* log = outStream();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        settingsFileMessage(target, 3, "Open file", ::tr("Failed to open file for reading!"));
        return false;
    }
    diag::print(log, "%s: Allocated %d bytes of memory\n", tag.c_str(), settingsfile::FILE_SIZE);
    // Bytes after the file's length are not read: a longer file loads.
    QByteArray image(settingsfile::FILE_SIZE, '\0');
    const qint64 count = file.read(image.data(), image.size());
    if (count != image.size()) {
        diag::print(log, "%s: Failed to read data from file (read %d bytes)\n", tag.c_str(), int(count));
        settingsFileMessage(target, 3, "Read operation",
                            ::tr("Failed to read data from file") + QStringLiteral(" ") +
                                trFormat("(read %d bytes)", {QString::number(count)}));
        return false;
    }
    diag::print(log, "%s: Read %d bytes of data\n", tag.c_str(), settingsfile::FILE_SIZE);

    sTransmitterData fileBlock;
    std::memcpy(&fileBlock, image.constData(), sizeof fileBlock);
    sTransmitterSettings current;
    if (!settingsfile::checksumMatches(image.constData())) {
        settingsFileMessage(target, 3, "Load settings", ::tr("Data file corrupted!"));
        return false;
    }
    if (!copySettings(target, current)) {
        settingsFileMessage(target, 3, "Load settings", ::tr("Data from file could not be read"));
        return false;
    }
    switch (settingsfile::checkBlock(fileBlock, current.data)) {
    case settingsfile::eVerdict::Corrupted:
        settingsFileMessage(target, 3, "Load settings", ::tr("Data file corrupted!"));
        return false;
    case settingsfile::eVerdict::OtherKind:
        settingsFileMessage(
            target, 3, "Load settings",
            trFormat("The file holds the settings of a class %s transmitter; this transmitter is "
                     "class %s",
                     {settingsfile::classText(fileBlock), settingsfile::classText(current.data)}));
        return false;
    case settingsfile::eVerdict::Accepted:
        break;
    }
    // The file brings what Save sends; what describes the transmitter, its
    // sensor limits among it, stays its own.
    const sTransmitterData block = held::takeOver(current.data, fileBlock);
    // A file's values pass the checks typed ones do: one the page would not
    // take would go to the transmitter with the next Save.
    const QStringList refused =
        setuppage::refusedValues(block, setuppage::shownUnitsOf(*target), target->procMode);
    if (!refused.isEmpty()) {
        refuseFile(target, refused);
        return false;
    }
    return takeOverFile(target, current, block);
}

void cJ3plugin::refuseFile(cJ3* target, const QStringList& refused) {
    diag::print(outStream(), "%s: Settings not loaded, refused: %s\n", target->tag().c_str(),
                refused.join(QStringLiteral(", ")).toUtf8().constData());
    settingsFileMessage(
        target, 3, "Load settings",
        ::tr("The settings were not loaded: the setup page does not take these values of the file:") +
            QStringLiteral("\n") + refused.join(QStringLiteral("\n")));
}

bool cJ3plugin::takeOverFile(const QPointer<cJ3ui>& target, const sTransmitterSettings& current,
                             const sTransmitterData& block) {
    const std::uint8_t fileMode = block.mode();
    const std::uint8_t currentMode = current.data.mode();
    if (fileMode == currentMode) {
        if (!putIntoCopy(current, block)) {
            settingsFileMessage(target, 3, "Load settings", ::tr("Data from file could not be read"));
            return false;
        }
        emit hostWindow->showPlgSetupSignal();
        settingsFileMessage(target, 1, "Load settings", ::tr("Settings loaded successfully"));
        printLine(" plugin: Done loading transmitter settings");
        return true;
    }

    if (!isModeSupported(fileMode)) {
        settingsFileMessage(target, 3, "Load settings",
                            ::tr("Transmitter does not support this mode: ") + ::modeName(fileMode));
        return false;
    }
    userprompt::Request question;
    question.icon = userprompt::Question;
    question.title = QString::fromStdString(target->tag()) + QStringLiteral(": ") + ::tr("Load settings");
    question.text = ::tr("You need to change mode before loading this file.\n Do you want to change mode?") +
                    QStringLiteral("\n") + ::modeName(currentMode) + QStringLiteral(" ") + ::tr("to") +
                    QStringLiteral(" ") + ::modeName(fileMode);
    question.buttons = QMessageBox::Yes | QMessageBox::Cancel;
    question.defaultButton = QMessageBox::Cancel;
    question.parent = hostWindow;
    // The question waits for the user; the transmitter may have gone meanwhile.
    if (userprompt::ask(question) != QMessageBox::Yes) return false;
    cJ3ui* transmitter = targetView(fileTarget, "Load settings", true);
    if (!transmitter) return false;

    hostWindow->onReject();
    if (!putIntoCopy(current, block)) {
        settingsFileMessage(target, 3, "Load settings", ::tr("Data from file could not be read"));
        return false;
    }
    // Pending before the change: the transmitter reloaded after it looks.
    if (!changeMode(transmitter, fileMode)) {
        dropPendingSetup();
        return false;
    }
    return true;
}

bool cJ3plugin::putIntoCopy(const sTransmitterSettings& owner, const sTransmitterData& block) {
    if (!lock(lockTimeoutMs)) return false;
    if (!settingsCopy->lock(lockTimeoutMs)) {
        unlock();
        return false;
    }
    // The copy's record is the owner's: whoever takes it over keeps its
    // own serial number and address.
    settingsCopy->settings.serialNumber = owner.serialNumber;
    settingsCopy->settings.address = owner.address;
    settingsCopy->settings.data = block;
    settingsCopy->unlock();
    beforeFactoryView.reset();
    unlock();
    holdPendingSetup(owner.serialNumber, true, false, block.mode());
    return true;
}
