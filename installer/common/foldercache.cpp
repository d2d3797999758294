/*
 * Looks a folder up among the open ones, reaches it through TPlace when absent, and hands out a
 * duplicate.
 */
#include "foldercache.h"

#include <algorithm>

std::optional<TFolderHandle> TFolderCache::Folder(const QString& path, const QString& within, bool create,
                                                  QString* error) {
    const auto kept = std::find_if(entries.begin(), entries.end(), [&](const std::unique_ptr<Entry>& entry) {
        // create is not compared: a folder kept open already exists.
        return entry->path == path && entry->within == within;
    });
    if (kept != entries.end()) {
        // Either branch leaves the wanted entry last, where the return reads it.
        std::rotate(kept, kept + 1, entries.end());
    } else {
        std::optional<TFolderHandle> reached = TPlace::Folder(path, within, create, error);
        if (!reached) return std::nullopt;
        // Evicts the least recently used, and only once the new folder was reached.
        if (int(entries.size()) >= Kept) entries.erase(entries.begin());
        entries.push_back(std::make_unique<Entry>(Entry{path, within, std::move(*reached)}));
    }
    // A handle of its own: the caller may keep it beyond the next call.
    return entries.back()->folder.Below(QByteArray(), false, error);
}
