#pragma once
// The folders a run works in, each reached once as TPlace::Folder reaches
// it and kept open while the run goes from file to file: a package of many
// files in a few folders walks each way once, not once a file. Only the
// last few folders are kept, so files in as many folders as a package may
// list hold no more descriptors than that. A folder kept is the one that
// was reached: a name on the way swapped since leads none of the work
// elsewhere.

#include "folderhandle.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class TFolderCache {
  public:
    // The folder at path (below within, as TPlace::Folder reaches it; with
    // create its missing levels are made), as a handle of its own; nothing,
    // with the reason in error, where it cannot be reached.
    std::optional<TFolderHandle> Folder(const QString& path, const QString& within, bool create,
                                        QString* error = nullptr);

    static constexpr int Kept = 8;

  private:
    struct Entry {
        QString path;
        QString within;
        TFolderHandle folder;
    };
    // The one used last at the end.
    std::vector<std::unique_ptr<Entry>> entries;
};
