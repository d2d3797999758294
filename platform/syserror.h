#pragma once
// The last error of the calling thread, in the numbering that the port's error
// reporter keys on, together with the system's own text for the errno behind it.

#include <string>

namespace platform {

enum : unsigned {
    ERROR_NONE = 0,
    ERROR_NO_SUCH_PORT = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    // A device that went away under an open port (unplugged adapter, hung-up line).
    ERROR_DEVICE_GONE = 31,
    ERROR_INVALID_SETTING = 87,
    ERROR_OPERATION_ABORTED = 995,
};

unsigned lastError();
// Text of the errno recorded with the last error ("Success" when there is none).
std::string lastErrorText();

// Records `code` with `sysErrno` as its cause.
void setLastError(unsigned code, int sysErrno);

// The code an errno stands for once a port is open; opening maps its own.
unsigned codeForErrno(int sysErrno);

} // namespace platform
