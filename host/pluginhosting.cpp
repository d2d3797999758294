// The window's side of the plug-in list: creating and placing a loaded
// plug-in, its top-level item in the tree, the selection in the plug-in tree,
// the refresh of the selected plug-in's panels and the clearing of the list.

#include "cmainwindow.h"

#include "cplugin.h"
#include "diag.h"
#include "maincommands.h"
#include "pluginlist.h"
#include "reentryguard.h"
#include "ui_cmainwindow.h"

#include <QApplication>
#include <QIcon>
#include <QLayout>
#include <QThread>
#include <QTreeWidgetItem>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

cPluginList& pluginList = *new cPluginList;
std::atomic<sPluginListItem*> selectedPlugin{nullptr};

namespace {

constexpr int listLockMs = 100;
constexpr int pluginLockMs = 100;
constexpr int clearRoundMs = 100;
// Ten seconds of rounds; a list that the GUI thread cannot clear by then will
// not be cleared by waiting longer.
constexpr int clearRounds = 100;
// At the end the loader stops before its next record, so this covers the
// rest of one library's load; only one that hangs reaches it.
constexpr int loaderWaitMs = 10000;
constexpr int loaderLookMs = 5;

void hideAll(QLayout* layout) {
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* widget = layout->itemAt(i)->widget()) widget->hide();
}

QByteArray text8(const QString& text) {
    return text.toUtf8();
}

qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool cMainWindow::beginPluginLoading() {
    pluginsLoading = true;
    // Both flags are sequentially consistent: either the end sees this one
    // set and waits, or this sees its stop.
    if (!loadingStopped) return true;
    pluginsLoading = false;
    return false;
}

bool cMainWindow::waitForPluginLoader() {
    if (!pluginsLoading) return true;
    if (loaderGivenUp) return false;
    diag::print(logStream(), "cMainWindow: Waiting for the plugin loader\n");
    const qint64 deadline = steadyMs() + loaderWaitMs;
    while (pluginsLoading && steadyMs() < deadline)
        QThread::msleep(loaderLookMs);
    if (!pluginsLoading) return true;
    loaderGivenUp = true;
    diag::print(logStream(), "cMainWindow: WARNING -> The plugin loader did not end within %d ms\n",
                loaderWaitMs);
    return false;
}

void cMainWindow::clearPlugins() {
    // Never the loader itself: it clears before it begins.
    if (!waitForPluginLoader()) {
        diag::print(stderr, "gave up clearing plugins, %d left to the loader\n", pluginList.size());
        return;
    }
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
        // Each round asks again: a request that met the list locked, or the
        // window without connections, has cleared nothing.
        if (onGuiThread)
            onClearPlugins();
        else
            QMetaObject::invokeMethod(
                this, [this] { onClearPlugins(); }, Qt::QueuedConnection);
    }
    if (!onGuiThread) drainClearRequests();
    diag::print(stderr, "out of clear plugins\n");
    connectSignals(false);
    // Unloading on request (not at the end of the program) leaves a window
    // that goes on working: one set of its connections comes back.
    if (!onGuiThread) connectSignals(true);
}

// Requests to clear that are still queued for the GUI thread must not meet
// the records the caller appends next: wait until a marker queued behind
// them has run.
void cMainWindow::drainClearRequests() {
    auto passed = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        this, [passed] { *passed = true; }, Qt::QueuedConnection);
    for (int round = 0; !*passed && mainThread.running && round < clearRounds * clearRoundMs; ++round)
        QThread::msleep(1);
}

void cMainWindow::onClearPlugins() {
    diag::print(stderr, "in clear plugins\n");
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;

    if (pluginListMutex.tryLock(listLockMs)) {
        // The loader uses the records without the lock; a request that comes
        // late clears nothing under it.
        if (pluginsLoading) {
            pluginListMutex.unlock();
            diag::print(logStream(), "cMainWindow: WARNING -> Plugins are being loaded, the list stays\n");
            return;
        }
        // The "MAIN GUI" tick reads the selection without the lock.
        selectedPlugin = nullptr;
        currentItem = nullptr;
        cPluginList old;
        old.swap(pluginList);
        old.clear();
        pluginListMutex.unlock();
    } else {
        diag::print(logStream(), "cMainWindow: WARNING -> Unable to unlock mutex after 100 ms\n");
    }
    diag::print(stderr, "have cleard plugins\n");
}

void cMainWindow::onLoadPlugin(void* handler) {
    if (pluginList.isEmpty()) return;
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !handler) return;

    auto* binding = static_cast<cPluginHandler*>(handler);
    // The announcement may arrive after the list was cleared, and it may
    // arrive twice (signal and posted call): only a listed, announced record
    // gets its one instance.
    if (!pluginListMutex.tryLock(listLockMs)) {
        diag::print(logStream(), "cMainWindow: WARNING -> Unable to unlock mutex after 100 ms\n");
        return;
    }
    const bool listed = pluginList.recordOf(binding) != nullptr;
    pluginListMutex.unlock();
    if (!listed || !binding->creationPending.exchange(false) || !binding->createInstance) return;

    cPlugin* plugin = binding->createInstance(this);
    binding->instance = plugin;
    if (!plugin) return;

    plugin->busy = 1;
    FILE* log = logStream();
    const QByteArray name = text8(plugin->name);
    diag::print(log, "cMainWindow: Executing init() method for %s plugin\n", name.constData());
    plugin->init();
    diag::print(log, "cMainWindow: Executing trPlugin() method for %s plugin\n", name.constData());
    plugin->trPlugin(binding->file, static_cast<unsigned>(appSettings.language));
    diag::print(log, "cMainWindow: Executing loadSettings() method for %s plugin\n", name.constData());
    plugin->loadSettings();
    diag::print(log, "cMainWindow: Executing mkTree() method for %s plugin\n", name.constData());
    plugin->mkTree();

    emit appLockSignal(true);

    ui->displayLayout->addWidget(plugin->pluginDisplay);
    ui->displayLayout->addWidget(plugin->pluginSetup);
    ui->infoBoxLayout->addWidget(plugin->pluginInfo);

    // The item reaches the tree through the "MAIN" thread; the whole pointer
    // travels, least significant byte first.
    char request[1 + sizeof(void*)];
    request[0] = static_cast<char>(MAIN_UPDATE_TREE_ITEM);
    auto address = reinterpret_cast<std::uintptr_t>(plugin->treeItem);
    for (size_t i = 0; i < sizeof(void*); ++i)
        request[1 + i] = static_cast<char>((address >> (8 * i)) & 0xFF);
    mainThread.addTransaction(request, sizeof(request), 0);

    std::fflush(log);
    plugin->busy = 0;
    plugin->wakeConditionWait();
}

void cMainWindow::onUpdatePluginTreeTopLevelItem(void* item) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !item) return;

    auto* topItem = static_cast<QTreeWidgetItem*>(item);
    // Only the item of a listed plug-in: a late request for an unloaded one
    // must not put a stale pointer into the tree.
    // Either way the lock that onLoadPlugin took for the item is released.
    if (!pluginListMutex.tryLock(listLockMs)) {
        diag::print(logStream(), "cMainWindow: WARNING -> Unable to unlock mutex after 100 ms\n");
        onAppLock(false);
        return;
    }
    std::vector<QTreeWidgetItem*> listedItems;
    for (int i = 0; i < pluginList.size(); ++i)
        if (const cPlugin* plugin = pluginList[i].handler.instance) listedItems.push_back(plugin->treeItem);
    pluginListMutex.unlock();
    auto listed = [&listedItems](QTreeWidgetItem* candidate) {
        return std::find(listedItems.begin(), listedItems.end(), candidate) != listedItems.end();
    };
    if (!listed(topItem)) {
        onAppLock(false);
        return;
    }

    onAppLock(true);
    QTreeWidget* tree = ui->pluginTree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* old = tree->topLevelItem(i);
        if (old->text(0) != topItem->text(0)) continue;
        // The very item again: nothing to replace.
        if (old != topItem) {
            tree->takeTopLevelItem(i);
            // A listed plug-in's item stays its plug-in's, which may still
            // rebuild it; unloading that plug-in deletes it.
            if (!listed(old)) delete old;
            tree->insertTopLevelItem(i, topItem);
        }
        onAppLock(false);
        diag::print(stdout, "onUpdatePluginTreeTopLevelItem is here\n");
        return;
    }
    tree->addTopLevelItem(topItem);
    onAppLock(false);
}

void cMainWindow::onPluginTreeItemSelectionChanged() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;

    QTreeWidgetItem* current = ui->pluginTree->currentItem();
    currentItem = current;
    if (!current) return;
    QTreeWidgetItem* top = current->parent() ? current->parent() : current;
    const bool deviceItem = top != current;
    FILE* log = logStream();

    if (!pluginListMutex.tryLock(listLockMs)) {
        diag::print(log, "cMainWindow: WARNING -> Unable to unlock mutex after 100 ms\n");
        return;
    }
    sPluginListItem* match = nullptr;
    for (int i = 0; i < pluginList.size() && !match; ++i) {
        cPlugin* plugin = pluginList[i].handler.instance;
        if (plugin && plugin->name.contains(top->text(0))) match = &pluginList[i];
    }
    if (!match) {
        pluginListMutex.unlock();
        return;
    }

    connectSignals(false);
    if (sPluginListItem* previous = selectedPlugin.load()) {
        cPlugin* before = previous->handler.instance;
        if (before && before->lock(pluginLockMs)) {
            before->resetGui();
            before->unlock();
        }
    }
    if (deviceItem)
        diag::print(log, "cMainWindow: Selected %s / %s (%s) @ MODBUS id %s\n",
                    text8(top->text(0)).constData(), text8(current->text(0)).constData(),
                    text8(current->text(1)).constData(), text8(current->text(2)).constData());
    else
        diag::print(log, "cMainWindow: Selected %s\n", text8(current->text(0)).constData());
    selectedPlugin = match;
    guiThread.wakeConditionWait();
    cPlugin* plugin = match->handler.instance;
    pluginListMutex.unlock();

    hideAll(ui->displayLayout);
    ui->buttonWidget->hide();
    plugin->pluginDisplay->show();
    hideAll(ui->infoBoxLayout);
    plugin->pluginInfo->show();

    onUpdateGUI();

    if (plugin->lock(pluginLockMs)) {
        plugin->selectDevice(current);
        plugin->unlock();
    }

    ui->itemStr->setText(deviceItem ? plugin->name + " - " + current->text(0) : QString());
    QString title = QString::asprintf("Pelvora %.01f", windowVersion);
    if (deviceItem) title += " - " + ui->itemStr->text();
    setWindowTitle(title + " - Varnholt");
    ui->icon->setVisible(deviceItem);

    connectSignals(true);
    generateMenus();
}

void cMainWindow::onSelectPlugin(int index) {
    static bool running = false;
    if (ui->pluginTree->topLevelItemCount() == 0) return;
    cReentryGuard guard(running);
    if (!guard.entered()) return;

    hideAll(ui->displayLayout);
    ui->buttonWidget->hide();
    hideAll(ui->infoBoxLayout);

    if (index >= ui->pluginTree->topLevelItemCount()) index = 0;
    // A negative index makes no item current.
    QTreeWidgetItem* item = ui->pluginTree->topLevelItem(index);
    ui->pluginTree->setCurrentItem(item);
    if (item) item->setExpanded(true);
}

bool cMainWindow::claimGuiTick() {
    // 0 stands for "none pending", so a stamp is never 0.
    const qint64 now = steadyMs() + 1;
    qint64 queuedAt = guiTickQueuedAt.load();
    // A tick still pending is not repeated; one lost on its way (the window
    // was without connections) is given up after a second.
    if (queuedAt != 0 && now - queuedAt < 1000) return false;
    return guiTickQueuedAt.compare_exchange_strong(queuedAt, now);
}

void cMainWindow::onUpdateGUI() {
    guiTickQueuedAt = 0;
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;

    sPluginListItem* selected = selectedPlugin.load();
    if (!selected) return;
    if (!pluginListMutex.tryLock(listLockMs)) {
        diag::print(logStream(), "cMainWindow: WARNING -> Unable to unlock mutex after 100 ms\n");
        return;
    }
    // Cleared while this tick waited for the lock: the record is gone.
    selected = selectedPlugin.load();
    if (cPlugin* plugin = selected ? selected->handler.instance : nullptr) {
        emit plugin->displayUpdateSignal();
        emit plugin->infoUpdateSignal();
        emit plugin->setupUpdateSignal();
        // Every tick: a label given its pixmap again lays out and repaints,
        // and asking the label for its pixmap makes a copy.
        if (shownStatusPixmapKey != plugin->statusPixmap.cacheKey()) {
            ui->icon->setPixmap(plugin->statusPixmap);
            shownStatusPixmapKey = plugin->statusPixmap.cacheKey();
        }
    }
    pluginListMutex.unlock();
}

void cMainWindow::onUpdatePluginItem(QTreeWidgetItem* item, QString iconPath, bool enabled) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !item) return;
    // Asked for on every tick of the plug-ins' timers: an item changed the
    // same way again would still be laid out and repainted.
    const Qt::ItemFlags flags = item->flags();
    const Qt::ItemFlags wanted = enabled ? flags | Qt::ItemIsEnabled : flags & ~Qt::ItemIsEnabled;
    if (wanted != flags) item->setFlags(wanted);
    const QIcon icon = cachedIcon(iconPath);
    if (item->data(0, Qt::DecorationRole).value<QIcon>().cacheKey() != icon.cacheKey())
        item->setData(0, Qt::DecorationRole, icon);
}

void cMainWindow::onUpdateTree(void* plugin) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !plugin || !ui->pluginTree->isEnabled()) return;
    // The request may arrive after its plug-in was unloaded.
    bool listed = false;
    if (pluginListMutex.tryLock(listLockMs)) {
        for (int i = 0; i < pluginList.size() && !listed; ++i)
            listed = pluginList[i].handler.instance == plugin;
        pluginListMutex.unlock();
    }
    if (listed) static_cast<cPlugin*>(plugin)->mkTree();
}
