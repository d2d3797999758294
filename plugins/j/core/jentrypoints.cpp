// The three functions the host looks up in J.plg, under their C++ names.

#include "jentrypoints.h"
#include "cj3plugin.h"
#include "cmainwindow.h"

#include <cstdio>

bool pluginVersionOK(cMainWindow* window) {
    // Exactly the host version this library was built against; the float,
    // since a double 1.1 never equals the window's float field.
    return window && window->windowVersion == 1.1f;
}

cPlugin* createInstance(cMainWindow* window) {
    auto* plugin = new cJ3plugin(window, std::string("J"));
    std::fprintf(stdout, "PLUGIN WRAPPER: Creating a new J plugin instance @ %p\n",
                 static_cast<void*>(plugin));
    std::fflush(stdout);
    return plugin;
}

void killInstance(cPlugin* instance) {
    delete instance;
    std::fprintf(stdout, "PLUGIN WRAPPER: Deleted J plugin instance @ %p\n", static_cast<void*>(instance));
    std::fflush(stdout);
}
