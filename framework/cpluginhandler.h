#pragma once
// The host's binding of one plug-in library: loads it, resolves its three
// entry points, asks it whether it accepts the host window and announces it
// to the GUI thread, where the window creates the plug-in object. Destroying
// the binding unloads the plug-in: thread stop, saveSettings, shutdown,
// killInstance, then the library is freed.
//
// A binding is never copied or moved once made: a copy destroyed by a
// container would unload the library and kill the instance twice.

#include <QString>

#include <atomic>
#include <cstdio>

class cMainWindow;
class cPlugin;

class cPluginHandler {
  public:
    using VersionOkFunction = bool (*)(cMainWindow*);
    using CreateFunction = cPlugin* (*)(cMainWindow*);
    using KillFunction = void (*)(cPlugin*);

    cPluginHandler() = default;
    ~cPluginHandler();
    cPluginHandler(const cPluginHandler&) = delete;
    cPluginHandler& operator=(const cPluginHandler&) = delete;

    // Runs on the "MAIN" thread. False on the first failure, after telling
    // the user why.
    bool load(cMainWindow* window, QString folder, QString file, QString versionName, QString createName,
              QString killName);
    // The address of an exported symbol of the loaded library, or null.
    void* resolveSymbol(QString name);

    void* module = nullptr;
    cMainWindow* window = nullptr;
    FILE* out = stdout;
    QString file;
    QString folder;
    VersionOkFunction pluginVersionOK = nullptr;
    CreateFunction createInstance = nullptr;
    KillFunction killInstance = nullptr;
    // Set by the window when it calls createInstance on the GUI thread.
    cPlugin* instance = nullptr;
    // Set when the library was announced to the window and cleared by the
    // one call that creates the instance, however often the announcement
    // arrives.
    std::atomic<bool> creationPending{false};

  private:
    void unload();
    void popup(const QString& title, const QString& text);
};

// One record of the host's plug-in list.
struct sPluginListItem {
    explicit sPluginListItem(const QString& fileName) : fileName(fileName) {}
    sPluginListItem(const sPluginListItem&) = delete;
    sPluginListItem& operator=(const sPluginListItem&) = delete;

    QString fileName;
    cPluginHandler handler;
};
