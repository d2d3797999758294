/*
 * Loads a plug-in library, lets it judge the host window, binds its create and kill functions and
 * hands itself to the window, which makes the plug-in object later. The steps of load run in a
 * fixed order and stop at the first failure; a library loaded by then stays in module until the
 * destructor calls unload. Symbol lookups need that module, and failures reach the user through
 * the window's popup signal.
 */
#include "cpluginhandler.h"

#include "cmainwindow.h"
#include "cplugin.h"
#include "diag.h"
#include "library.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("cPluginHandler", text);
}

} // namespace

cPluginHandler::~cPluginHandler() {
    unload();
}

void cPluginHandler::popup(const QString& title, const QString& text) {
    emit window->popupSignal(3, title, text, QMessageBox::Ok, 0, 0);
}

bool cPluginHandler::load(cMainWindow* window, QString folder, QString file, QString versionName,
                          QString createName, QString killName) {
    this->window = window;
    this->folder = folder;
    this->file = file;
    // isNull is narrower than isEmpty: an empty but non-null string passes here.
    if (!window || folder.isNull() || file.isNull()) return false;
    out = diag::outOr(window->logStream());

    // The loader wants an absolute path, so that no search path can bring in
    // a library of the same name from elsewhere.
    this->folder = QDir::fromNativeSeparators(folder);
    // A relative folder is resolved against the current directory, and cleanPath folds the joined
    // result, so "/app/./plugins" with "demo.so" gives "/app/plugins/demo.so".
    const QByteArray path = QDir::cleanPath(QDir(this->folder).absoluteFilePath(file)).toLocal8Bit();
    const QByteArray name = file.toUtf8();
    module = platform::loadLibrary(path.toStdString());
    if (!module) {
        diag::print(out, "cPluginHandler: Failed to load plugin '%s' @ %p\n", name.constData(), module);
        diag::print(out, "cPluginHandler: %s\n", platform::libraryError().c_str());
        popup(tr("Load Plugin"), "<b>" + file.toHtmlEscaped() + "</b>: " + tr("Failed to load plugin!\n"));
        return false;
    }
    diag::print(out, "cPluginHandler: Loaded plugin '%s' @ %p\n", name.constData(), module);

    // The cast checks nothing: the library must export a function of exactly this signature.
    pluginVersionOK = reinterpret_cast<VersionOkFunction>(resolveSymbol(versionName));
    if (!pluginVersionOK) return false;
    if (!pluginVersionOK(window)) {
        popup(tr("Load Plugin"),
              "<b>" + file.toHtmlEscaped() + "</b>: " + tr("Plugin version not valid!\n") + "<br>" +
                  tr("Please, Install the proper plugin version for this application and try again.<br>"
                     "This plugin is now disabled"));
        return false;
    }
    createInstance = reinterpret_cast<CreateFunction>(resolveSymbol(createName));
    if (!createInstance) return false;
    // Resolved before the announcement, so no instance is created that its own library could not
    // destroy.
    killInstance = reinterpret_cast<KillFunction>(resolveSymbol(killName));
    if (!killInstance) return false;

    // Must precede the signal: a directly connected slot runs inside the emit and would find the
    // flag still clear.
    creationPending = true;
    emit window->loadPlgSignal(this);
    // The window takes its connections down while it rebuilds menus and the
    // tree; an announcement queued in that moment would be lost.
    cPluginHandler* self = this;
    QMetaObject::invokeMethod(
        window, [window, self] { window->onLoadPlugin(self); }, Qt::QueuedConnection);
    return true;
}

void* cPluginHandler::resolveSymbol(QString name) {
    const QByteArray symbol = name.toLatin1();
    void* address = platform::resolveSymbol(module, symbol.constData());
    if (address) {
        diag::print(out, "cPluginHandler: Loaded symbol '%s' @ %p\n", symbol.constData(), address);
        return address;
    }
    if (window)
        popup(tr("Load Symbol "),
              "<b>" + name.toHtmlEscaped() + "</b>: " + tr("Symbol not found! The plugin can not be loaded"));
    return nullptr;
}

// The plug-in's thread stops first, so it no longer runs while settings are saved and the plug-in
// shuts down. The code of killInstance lies in the library, so the instance has to go before
// freeLibrary.
void cPluginHandler::unload() {
    creationPending = false;
    if (instance) {
        instance->stopAndWait();
        instance->saveSettings();
        instance->shutdown();
        if (killInstance) killInstance(instance);
        instance = nullptr;
    }
    const QByteArray name = file.toUtf8();
    if (module) {
        diag::print(out, "cPluginHandler: Unloaded plugin '%s' @ %p\n", name.constData(), module);
        platform::freeLibrary(module);
        module = nullptr;
    } else if (!file.isEmpty()) {
        diag::print(out, "cPluginHandler: Plugin '%s' not loaded\n", name.constData());
    }
    std::fflush(out);
}
