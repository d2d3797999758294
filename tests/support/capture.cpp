#include "capture.h"

#include <unistd.h>

#include <string>

namespace {

QString readAll(FILE* f) {
    std::fflush(f);
    const long end = std::ftell(f);
    std::string bytes(static_cast<size_t>(end > 0 ? end : 0), '\0');
    std::rewind(f);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    bytes.resize(got);
    std::fseek(f, 0, SEEK_END);
    return QString::fromUtf8(bytes.data(), int(bytes.size()));
}

} // namespace

StreamCapture::StreamCapture() : stream(std::tmpfile()) {}

StreamCapture::~StreamCapture() {
    if (stream) std::fclose(stream);
}

QString StreamCapture::text() const { return readAll(stream); }

void StreamCapture::clear() {
    std::fflush(stream);
    if (ftruncate(fileno(stream), 0) == 0) std::rewind(stream);
}

StdCapture::StdCapture(FILE* which) : which(which), fd(fileno(which)), savedFd(-1), sink(std::tmpfile()) {
    std::fflush(which);
    savedFd = dup(fd);
    dup2(fileno(sink), fd);
}

StdCapture::~StdCapture() {
    std::fflush(which);
    dup2(savedFd, fd);
    close(savedFd);
    std::fclose(sink);
}

QString StdCapture::text() const {
    std::fflush(which);
    // The sink shares its offset with the redirected descriptor, so read it
    // through a fresh descriptor.
    const std::string path = "/proc/self/fd/" + std::to_string(fileno(sink));
    FILE* reader = std::fopen(path.c_str(), "rb");
    if (!reader) return QString();
    std::string bytes;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, reader)) > 0) bytes.append(chunk, got);
    std::fclose(reader);
    return QString::fromUtf8(bytes.data(), int(bytes.size()));
}
