#pragma once
// Names for simulated ports in a folder of the test process's own. A program
// that waits for a port that went opens it again by its name: a link that
// goes with its simulator leaves it nothing to find, where a /dev/pts/N name
// would be the next pseudo-terminal of that number, another program's.

#include <string>

namespace portlink {

// A path not handed out before, for a link to make: "<folder>/ttyN", where
// the folder's path has none of ".", " " and ":" (a port scan leaves such
// names out, a stored list is split at ":"). Empty when no folder could be made.
std::string next();

// A simulator's options with a link of the next such name.
template <typename Options> Options linked(Options options) {
    options.linkPath = next();
    return options;
}

} // namespace portlink
