#pragma once
// A file replaced through a rename is on the disk after a power cut only
// once the folder that holds its name is: the rename changes the folder.

#include <string>

namespace platform {

// Flushes the folder that holds `filePath` to the disk. False, with the
// reason in `error`, when it cannot be opened or flushed.
bool syncFolderOf(const std::string& filePath, std::string* error);

} // namespace platform
