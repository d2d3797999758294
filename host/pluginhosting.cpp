// The window's side of the plug-in list: the list itself, the selection in
// the plug-in tree and the clearing of the list.

#include "cmainwindow.h"

#include "diag.h"
#include "pluginlist.h"
#include "reentryguard.h"
#include "ui_cmainwindow.h"

#include <QApplication>
#include <QIcon>
#include <QThread>
#include <QTreeWidgetItem>

QVector<sPluginListItem> pluginList;
std::atomic<sPluginListItem*> selectedPlugin{nullptr};

namespace {

constexpr int clearRoundMs = 100;
// Ten seconds of rounds; a list that the GUI thread cannot clear by then will
// not be cleared by waiting longer.
constexpr int clearRounds = 100;

} // namespace

void cMainWindow::clearPlugins() {
    if (pluginList.isEmpty()) return;
    connectSignals(true);
    emit clearPluginsSignal();

    const bool onGuiThread = QThread::currentThread() == thread();
    for (int round = 0; !pluginList.isEmpty(); ++round) {
        if (round == clearRounds || (!onGuiThread && !mainThread.running)) {
            diag::print(stderr, "gave up clearing plugins, %d left\n", pluginList.size());
            break;
        }
        diag::print(stderr, "waiting in clear plugins, %d\n", pluginList.size());
        QThread::msleep(clearRoundMs);
        // On the GUI thread nobody else would ever clear the list: try again.
        if (onGuiThread) onClearPlugins();
    }
    diag::print(stderr, "out of clear plugins\n");
    connectSignals(false);
}

void cMainWindow::onClearPlugins() {
    diag::print(stderr, "in clear plugins\n");
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;

    if (pluginListMutex.tryLock(100)) {
        QVector<sPluginListItem> old;
        old.swap(pluginList);
        // The records go from the last to the first, each unloading its plug-in.
        while (!old.isEmpty())
            old.removeLast();
        selectedPlugin = nullptr;
        currentItem = nullptr;
        pluginListMutex.unlock();
    } else {
        diag::print(logStream(), "cMainWindow: WARNING -> Unable to unlock mutex after 100 ms\n");
    }
    diag::print(stderr, "have cleard plugins\n");
}

void cMainWindow::onLoadPlugin(void*) {}

void cMainWindow::onPluginTreeItemSelectionChanged() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    currentItem = ui->pluginTree->currentItem();
}

void cMainWindow::onSelectPlugin(int) {}

void cMainWindow::onUpdatePluginTreeTopLevelItem(void*) {}

void cMainWindow::onUpdateGUI() {}

void cMainWindow::onUpdatePluginItem(QTreeWidgetItem* item, QString iconPath, bool enabled) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !item) return;
    Qt::ItemFlags flags = item->flags();
    item->setFlags(enabled ? flags | Qt::ItemIsEnabled : flags & ~Qt::ItemIsEnabled);
    item->setData(0, Qt::DecorationRole, QIcon(iconPath));
}

void cMainWindow::onUpdateTree(void*) {}
