#pragma once
// The process that holds an flock on a file, as /proc/locks lists it. The
// list is read in one pass, within a bound, and used only when read whole:
// 0 (not known) where it cannot be, where no holder of the file is listed,
// or where the system names none it can show this process.

#include <cstddef>
#include <sys/types.h>

long long flockHolder(dev_t device, ino_t inode);
// Of the file open as `descriptor`.
long long flockHolder(int descriptor);

// As flockHolder(), from the list at `path` read within `bound` bytes.
long long flockHolderIn(const char* path, std::size_t bound, dev_t device, ino_t inode);
