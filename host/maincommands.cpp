#include "maincommands.h"

#include "cmainwindow.h"
#include "diag.h"
#include "pluginlist.h"

#include <QCoreApplication>
#include <QDir>

namespace {

void loadPlugins(cMainWindow* window, FILE* log) {
    emit window->appLockSignal(true);
    window->setStatusBarMsg("Loading plugins");
    diag::print(log, "MAIN: Loading plugins\n");

    const QString folder = window->programFolder() + "/" + "plugins";
    const QByteArray folderText = folder.toUtf8();
    window->clearPlugins();

    QDir dir(folder);
    if (!dir.exists()) {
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
            pluginList.append(sPluginListItem{name});
            window->pluginListMutex.unlock();
        }
        const int count = pluginList.size();
        for (int k = 1; k <= count; ++k) {
            const QString& file = pluginList[k - 1].fileName;
            diag::print(log, "MAIN: Found plugin '%s' (%d/%d)\n", file.toUtf8().constData(), k, count);
            window->setStatusBarMsg(QCoreApplication::translate("cMainWindow", "Found plugin: ") + file);
        }
    }

    if (pluginList.isEmpty()) {
        emit window->popupSignal(
            1, QCoreApplication::translate("cMainWindow", "Plugins"),
            QCoreApplication::translate("cMainWindow", "No valid plugins where found in '") + "plugins" + "'",
            0x400, 0, 0);
        diag::print(log, "MAIN: No valid plugins where found in '%s'\n", "plugins");
    }
    window->setStatusBarMsg(QCoreApplication::translate("cMainWindow", "Done"));
    emit window->appLockSignal(false);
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
    default:
        break;
    }
    return TRANSACTION_OK;
}
