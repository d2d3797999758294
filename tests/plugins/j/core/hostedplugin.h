#pragma once
// J.plg in the real host window: what the tests that load it share.

#include "cj3plugin.h"
#include "cmainwindow.h"
#include "pluginlist.h"

#include <QObject>
#include <QThread>

#include <memory>

// Every view that the J plug-in `window` loads next makes, those of its
// start-up load among them, gets `leastMs` as its shortest read time-out: a
// simulator on a loaded machine may answer late, which is no lost
// transmitter. Set once, on the window's thread, as the plug-in is made and
// before its thread may make a view; a test may set another value later.
inline void leastReplyTimeoutFromItsStart(cMainWindow* window, unsigned short leastMs) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        window, &cMainWindow::appLockSignal, window,
        [window, leastMs, connection] {
            if (QThread::currentThread() != window->thread() || !window->pluginListMutex.tryLock()) return;
            cPlugin* plugin = pluginList.isEmpty() ? nullptr : pluginList[0].handler.instance;
            window->pluginListMutex.unlock();
            if (!plugin) return;
            static_cast<cJ3plugin*>(plugin)->leastReplyTimeoutMs = leastMs;
            QObject::disconnect(*connection);
        },
        Qt::DirectConnection);
}
