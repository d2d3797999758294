// A small plug-in for the host's tests, built in several variants from this
// one file: a good one with one device, one whose version check refuses the
// window, one without its kill entry point, and one that writes down the
// order in which the host reaches it while it is unloaded, and one that tells
// boxes when asked, from the GUI thread or from its thread as it stops.

#include "cmainwindow.h"
#include "cplugin.h"
#include "diag.h"
#include "userprompt.h"

#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <atomic>
#include <cstdio>

#ifndef TESTPLUGIN_TAG
#define TESTPLUGIN_TAG "J"
#endif

namespace {

// Where the order of the unload is written: the window's log, which outlives
// the library.
FILE* orderLog = nullptr;

void record(const char* step) {
#ifdef TESTPLUGIN_RECORD_ORDER
    if (orderLog) diag::print(orderLog, "ORDER %s: %s\n", TESTPLUGIN_TAG, step);
#else
    (void)step;
#endif
}

// Runs when the library is unmapped.
struct sLibraryWitness {
    ~sLibraryWitness() { record("library freed"); }
} libraryWitness;

class cTestPlugin : public cPlugin {
  public:
    explicit cTestPlugin(cMainWindow* host) : cPlugin(host, TESTPLUGIN_TAG) {
        version = 1.1f;
        description = "Plug-in of the host's tests";
        treeItem->setText(0, name);
        auto* layout = new QVBoxLayout(pluginDisplay);
        layout->addWidget(new QLabel("Test plug-in " + name));
        auto* info = new QVBoxLayout(pluginInfo);
        info->addWidget(new QLabel("Device A on " + port));
        deviceAction = new QAction("Add test device", this);
#ifdef TESTPLUGIN_TELL
        auto* tellNow = new QAction("Tell", this);
        tellNow->setObjectName("tell");
        connect(tellNow, &QAction::triggered, this, [this] { tell("told on the GUI thread"); });
        auto* tellLater = new QAction("Tell as the thread stops", this);
        tellLater->setObjectName("tellAsThreadStops");
        connect(tellLater, &QAction::triggered, this, [this] { tellAsThreadStops = true; });
#endif
    }
    ~cTestPlugin() override { stopAndWait(); }

    void init() override {
#if defined(TESTPLUGIN_RECORD_ORDER) || defined(TESTPLUGIN_TELL)
        startHandler(THREAD_HANDLER, this, "");
#else
        startHandler(THREAD_TRANSACTION, this, "");
#endif
    }
    void saveSettings() override {
        record("saveSettings");
    }
    void shutdown() override {
        record("shutdown");
    }
    void mkTreeItems() override {
        qDeleteAll(treeItem->takeChildren());
        auto* device = new QTreeWidgetItem(treeItem);
        device->setText(0, "A");
        device->setText(1, "B");
        device->setText(2, "007");
        device->setText(3, port);
        device->setData(0, Qt::DecorationRole, offlineIcon);
    }
    void mkMenu(QMenu* pluginMenu, QToolBar* toolBar) override {
        if (pluginMenu) {
            pluginMenu->setTitle(name);
            pluginMenu->addAction(deviceAction);
        }
        if (toolBar) toolBar->addAction(deviceAction);
    }

  protected:
    void threadHandler(void*) override {
        while (running)
            sleepUnlessStopped(10);
        record("thread stopped");
        if (tellAsThreadStops) tell("told by the thread as it stopped");
    }
    unsigned char processTransaction(sTransaction* buffer, void*) override {
        buffer->outputLength = 0;
        return TRANSACTION_OK;
    }

  private:
    // As an adapter's failure is told: a box nobody waits for.
    void tell(const QString& text) {
        userprompt::Request request;
        request.icon = userprompt::Critical;
        request.title = "ERROR: " + port;
        request.text = text;
        userprompt::tell(request);
    }

    const QString port = "/dev/ttyS7";
    QAction* deviceAction = nullptr;
    std::atomic<bool> tellAsThreadStops{false};
};

} // namespace

bool pluginVersionOK(cMainWindow* window) {
#ifdef TESTPLUGIN_REFUSE
    (void)window;
    return false;
#else
    return window && window->windowVersion == 1.1f;
#endif
}

cPlugin* createInstance(cMainWindow* window) {
    orderLog = window->logStream();
    return new cTestPlugin(window);
}

#ifndef TESTPLUGIN_NO_KILL
void killInstance(cPlugin* plugin) {
    delete plugin;
    record("killInstance");
}
#endif
