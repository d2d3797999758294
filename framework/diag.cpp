/*
 * Writes formatted text or hex bytes to a stream, and does nothing when the stream is null.
 */
#include "diag.h"

#include <cstdarg>

namespace diag {

void print(FILE* f, const char* format, ...) {
    if (!f) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fflush(f);
}

// Does not flush: the bytes may stay buffered until a later print to the same stream.
void printHexBytes(FILE* f, const unsigned char* data, int length) {
    if (!f) return;
    for (int i = 0; i < length; ++i) {
        std::fprintf(f, "%02X ", data[i]);
        if ((i + 1) % 4 == 0) std::fputc('\t', f);
    }
}

} // namespace diag
