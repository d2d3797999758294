#pragma once
// Shared libraries loaded at run time: the stand-in for the Windows loader
// calls (load a library, look up an exported symbol, free the library).

#include <string>

namespace platform {

// Loads the library at an absolute path with every symbol bound at once and
// kept to itself. Returns null on failure; libraryError() tells why.
void* loadLibrary(const std::string& path);
// The address of an exported symbol, or null.
void* resolveSymbol(void* library, const char* name);
bool freeLibrary(void* library);
// Whether the library at this path is mapped into the process right now.
bool libraryIsLoaded(const std::string& path);
// The loader's text about the last failure of this thread, or empty.
std::string libraryError();

} // namespace platform
