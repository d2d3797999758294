/*
 * Keeps an error code and its errno per thread, so threads do not overwrite each other's failures.
 * setLastError() stores both together; lastError() returns the code and lastErrorText() words the
 * errno.
 */
#include "syserror.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {
thread_local unsigned lastCode = ERROR_NONE;
thread_local int lastErrno = 0;
} // namespace

unsigned lastError() {
    return lastCode;
}

std::string lastErrorText() {
    char buffer[256];
    // The GNU variant may return a static string instead of filling the buffer.
    const char* text = strerror_r(lastErrno, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

void setLastError(unsigned code, int sysErrno) {
    lastCode = code;
    lastErrno = sysErrno;
}

unsigned codeForErrno(int sysErrno) {
    switch (sysErrno) {
    case 0:
        return ERROR_NONE;
    case ENOENT:
    case ENXIO:
        return ERROR_NO_SUCH_PORT;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
        return ERROR_ACCESS_DENIED;
    case EINTR:
    case ECANCELED:
        return ERROR_OPERATION_ABORTED;
    case EINVAL:
    case ENOTTY:
        return ERROR_INVALID_SETTING;
    // Any errno not listed, EIO for one, counts as a lost device, so a new case is needed to
    // report it otherwise.
    default:
        return ERROR_DEVICE_GONE;
    }
}

} // namespace platform
