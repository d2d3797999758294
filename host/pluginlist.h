#pragma once
// The host's list of plug-in libraries, one record per ".plg" file found in
// the plug-in folder, and the record of the plug-in that owns the tree's
// current item. Both are guarded by the window's pluginListMutex; the
// "MAIN GUI" tick reads the selection without it, hence the atomic.

#include <QString>
#include <QVector>

#include <atomic>

struct sPluginListItem {
    QString fileName;
};

extern QVector<sPluginListItem> pluginList;
extern std::atomic<sPluginListItem*> selectedPlugin;
