/*
 * Loading, looking up and freeing copy the loader's message into a per-thread string, because
 * dlerror clears it on reading; after a success that string is empty.
 */
#include "library.h"

#include <dlfcn.h>

namespace platform {

namespace {
thread_local std::string lastError;

void keepError() {
    const char* text = ::dlerror();
    lastError = text ? text : "";
}
} // namespace

void* loadLibrary(const std::string& path) {
    ::dlerror();
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    keepError();
    return library;
}

void* resolveSymbol(void* library, const char* name) {
    // Returns before lastError is touched, so libraryError() still tells the earlier outcome.
    if (!library || !name) return nullptr;
    ::dlerror();
    void* address = ::dlsym(library, name);
    keepError();
    return address;
}

bool freeLibrary(void* library) {
    if (!library) return false;
    const bool ok = ::dlclose(library) == 0;
    keepError();
    return ok;
}

bool libraryIsLoaded(const std::string& path) {
    // RTLD_NOLOAD maps nothing new, but a hit adds a reference, which dlclose gives back.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library) return false;
    ::dlclose(library);
    return true;
}

std::string libraryError() {
    return lastError;
}

} // namespace platform
