#pragma once
// The host's list of plug-in libraries, one record per ".plg" file found in
// the plug-in folder, and the record of the plug-in that owns the tree's
// current item. Both are guarded by the window's pluginListMutex; the
// "MAIN GUI" tick reads the selection without it, hence the atomic.
//
// Records stay where they were made until the list is cleared: the GUI
// thread is handed pointers into them, and a record that was copied or moved
// and then destroyed would unload its plug-in a second time.

#include "cpluginhandler.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class cPluginList {
  public:
    cPluginList() = default;
    ~cPluginList() { clear(); }
    cPluginList(const cPluginList&) = delete;
    cPluginList& operator=(const cPluginList&) = delete;

    // Read without the lock by a thread that waits for the list to empty.
    bool isEmpty() const { return count.load() == 0; }
    int size() const { return count.load(); }
    sPluginListItem& operator[](int index) { return *records[static_cast<size_t>(index)]; }
    sPluginListItem& append(const QString& fileName) {
        records.push_back(std::make_unique<sPluginListItem>(fileName));
        ++count;
        return *records.back();
    }
    // The record whose handler this is, or null when it is no longer listed.
    sPluginListItem* recordOf(const cPluginHandler* handler) const {
        for (const auto& record : records)
            if (&record->handler == handler) return record.get();
        return nullptr;
    }
    void swap(cPluginList& other) {
        records.swap(other.records);
        count = static_cast<int>(records.size());
        other.count = static_cast<int>(other.records.size());
    }
    // Destroys the records from the last to the first, each unloading its plug-in.
    void clear() {
        while (!records.empty()) {
            records.pop_back();
            --count;
        }
    }

  private:
    std::vector<std::unique_ptr<sPluginListItem>> records;
    std::atomic<int> count{0};
};

// Never destroyed: a program ended by exit() (Qt's X11 platform does that when
// the display goes) runs the static destructors while its threads still run
// and after Qt's own statics are gone, too late to unload a plug-in. The
// program unloads them itself before that; what is left then stays loaded.
extern cPluginList& pluginList;
extern std::atomic<sPluginListItem*> selectedPlugin;
