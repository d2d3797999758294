#include "maincommands.h"

#include "actionlock.h"
#include "cmainwindow.h"
#include "diag.h"
#include "pluginlist.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdint>

namespace {

const char* const versionSymbol = "_Z15pluginVersionOKP11cMainWindow";
const char* const createSymbol = "_Z14createInstanceP11cMainWindow";
const char* const killSymbol = "_Z12killInstanceP7cPlugin";

// The unlock must reach the window even while it has taken its connections
// down (it does so while it rebuilds menus and the tree): besides the signal
// for whoever listens, the slot is called through the window's event queue.
void unlockApplication(cMainWindow* window) {
    emit window->appLockSignal(false);
    QMetaObject::invokeMethod(
        window, [window] { window->onAppLock(false); }, Qt::QueuedConnection);
}

void loadPlugins(cMainWindow* window, FILE* log) {
    emit window->appLockSignal(true);
    window->setStatusBarMsg("Loading plugins");
    diag::print(log, "MAIN: Loading plugins\n");

    const QString folder = window->programFolder() + "/" + "plugins";
    const QByteArray folderText = folder.toUtf8();
    window->clearPlugins();

    // The records are used without the lock from here on: the window's end
    // waits until this is over, and stops it before the next record.
    bool stopped = !window->beginPluginLoading();
    QDir dir(folder);
    if (stopped) {
        diag::print(log, "MAIN: Loading plugins stopped, the window ends\n");
    } else if (!dir.exists()) {
        diag::print(log, "MAIN: Plugin directory '%s' does not exist\n", folderText.constData());
    } else {
        diag::print(log, "MAIN: Found plugin directory '%s'\n", folderText.constData());
        for (const QString& name : dir.entryList(QDir::NoFilter, QDir::Name | QDir::IgnoreCase)) {
            if (!name.endsWith(".plg", Qt::CaseInsensitive)) continue;
            if (!window->pluginListMutex.tryLock(100)) {
                diag::print(window->logStream(),
                            "cMainWindow: WARNING -> Unable to unlock mutex after 100 ms\n");
                continue;
            }
            pluginList.append(name);
            window->pluginListMutex.unlock();
        }
        // All records are listed before the first is loaded: the list does
        // not change under the GUI thread while it creates the instances.
        const int count = pluginList.size();
        for (int k = 1; k <= count; ++k) {
            stopped = window->pluginLoadingStopped();
            if (stopped) {
                diag::print(log, "MAIN: Loading plugins stopped, the window ends\n");
                break;
            }
            sPluginListItem& record = pluginList[k - 1];
            const QString file = record.fileName;
            diag::print(log, "MAIN: Found plugin '%s' (%d/%d)\n", file.toUtf8().constData(), k, count);
            window->setStatusBarMsg(QCoreApplication::translate("cMainWindow", "Found plugin: ") + file);
            if (!record.handler.load(window, folder, file, versionSymbol, createSymbol, killSymbol)) {
                window->setStatusBarMsg(
                    QCoreApplication::translate("cMainWindow", "Failed to load plugin: ") + file);
                break;
            }
            window->setStatusBarMsg(QCoreApplication::translate("cMainWindow", "Loaded plugin: ") + file);
        }
    }
    const bool noneListed = pluginList.isEmpty();
    window->endPluginLoading();

    if (noneListed && !stopped) {
        emit window->popupSignal(
            1, QCoreApplication::translate("cMainWindow", "Plugins"),
            QCoreApplication::translate("cMainWindow", "No valid plugins where found in '") + "plugins" + "'",
            0x400, 0, 0);
        diag::print(log, "MAIN: No valid plugins where found in '%s'\n", "plugins");
    }
    window->setStatusBarMsg(QCoreApplication::translate("cMainWindow", "Done"));
    unlockApplication(window);
}

void unloadPlugins(cMainWindow* window, FILE* log) {
    emit window->appLockSignal(true);
    window->setStatusBarMsg("Unloading plugins");
    diag::print(log, "MAIN: Unloading plugins\n");
    if (!pluginList.isEmpty()) window->clearPlugins();
    window->setStatusBarMsg("Done");
    unlockApplication(window);
}

// The item's whole address follows the command byte, least significant byte
// first.
void updateTreeItem(cMainWindow* window, const sTransaction* buffer, FILE* log) {
    if (buffer->inputLength < 1 + sizeof(void*)) return;
    std::uintptr_t address = 0;
    for (size_t i = 0; i < sizeof(void*); ++i)
        address |= std::uintptr_t(buffer->input[1 + i]) << (8 * i);
    void* item = reinterpret_cast<void*>(address);
    diag::print(log, "MAIN: Updating plugin tree\n");
    emit window->updatePluginTreeTopLevelItemSignal(item);
    // Delivered also while the window is without connections; the window
    // takes the same item twice without harm.
    QMetaObject::invokeMethod(
        window, [window, item] { window->onUpdatePluginTreeTopLevelItem(item); }, Qt::QueuedConnection);
    diag::print(log, "MAIN: done with Updating plugin tree\n");
    std::fflush(log);
}

} // namespace

unsigned char mainTransactionHandler(sTransaction* buffer, void* context) {
    auto* window = static_cast<cMainWindow*>(context);
    if (!window || buffer->inputLength == 0) return TRANSACTION_OK;
    FILE* log = window->mainThread.outStream();
    switch (buffer->input[0]) {
    case MAIN_LOAD_PLUGINS:
        loadPlugins(window, log);
        break;
    case MAIN_UNLOAD_PLUGINS:
        unloadPlugins(window, log);
        break;
    case MAIN_UPDATE_TREE_ITEM:
        updateTreeItem(window, buffer, log);
        break;
    case ACTION_LOCK_COMMAND:
        executeActionLock(window, *buffer);
        break;
    default:
        break;
    }
    return TRANSACTION_OK;
}
