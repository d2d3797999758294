#pragma once
// Diagnostic output of the framework: every line is written with a format and
// flushed at once, so that a crash never swallows the last lines.

#include <cstdint>
#include <cstdio>

namespace diag {

// The stream itself, or standard output / standard error when none is set.
inline FILE* outOr(FILE* f) { return f ? f : stdout; }
inline FILE* errOr(FILE* f) { return f ? f : stderr; }

void print(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Objects are named in log lines by the low 32 bits of their address.
inline unsigned int logId(const void* object) {
    return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(object) & 0xFFFFFFFFu);
}

// "%02X " per byte with a tab after every fourth, as the port traces show data.
void printHexBytes(FILE* f, const unsigned char* data, int length);

} // namespace diag
