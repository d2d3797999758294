// A plug-in for the shutdown test whose one device holds a shared serial
// port: its thread opens the port named by PELVORA_TEST_PORT_<tag> when it
// starts and gives it up when it ends, as a transmitter does. It writes down
// what happens to it while it is unloaded, in the window's log.

#include "cmainwindow.h"
#include "cplugin.h"
#include "diag.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef PORTPLUGIN_TAG
#define PORTPLUGIN_TAG "P"
#endif

namespace {

FILE* orderLog = nullptr;

void record(const char* step) {
    if (orderLog) diag::print(orderLog, "ORDER %s: %s\n", PORTPLUGIN_TAG, step);
}

struct sLibraryWitness {
    ~sLibraryWitness() { record("library freed"); }
} libraryWitness;

class cPortPlugin : public cPlugin {
  public:
    explicit cPortPlugin(cMainWindow* host) : cPlugin(host, PORTPLUGIN_TAG) { treeItem->setText(0, name); }
    ~cPortPlugin() override { stopAndWait(); }

    void init() override { startHandler(THREAD_HANDLER, this, ""); }
    void saveSettings() override { record("saveSettings"); }
    void shutdown() override { record("shutdown"); }

  protected:
    void threadHandler(void*) override {
        const char* name = std::getenv("PELVORA_TEST_PORT_" PORTPLUGIN_TAG);
        cSerial* port = name ? hostWindow->openPort(name) : nullptr;
        record(port ? "port open" : "port not open");
        while (running)
            sleepUnlessStopped(10);
        hostWindow->closePort(port);
        record("closePort");
    }
};

} // namespace

bool pluginVersionOK(cMainWindow* window) {
    return window && window->windowVersion == 1.1f;
}

cPlugin* createInstance(cMainWindow* window) {
    orderLog = window->logStream();
    return new cPortPlugin(window);
}

void killInstance(cPlugin* plugin) {
    delete plugin;
    record("killInstance");
}
