#include "capture.h"

#include <unistd.h>

#include <string>

namespace {

// Reads the whole file behind `fd` through a descriptor of its own, so that
// the stream's position stays where its writers left it: another thread may
// be writing to it right now.
QString readWhole(int fd) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    FILE* reader = std::fopen(path.c_str(), "rb");
    if (!reader) return QString();
    std::string bytes;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, reader)) > 0)
        bytes.append(chunk, got);
    std::fclose(reader);
    return QString::fromUtf8(bytes.data(), int(bytes.size()));
}

} // namespace

StreamCapture::StreamCapture() : stream(std::tmpfile()) {}

StreamCapture::~StreamCapture() {
    if (stream) std::fclose(stream);
}

QString StreamCapture::text() const {
    std::fflush(stream);
    return readWhole(fileno(stream));
}

void StreamCapture::clear() {
    // Under the stream's own lock: a writer must not write between the two steps.
    flockfile(stream);
    std::fflush(stream);
    if (ftruncate(fileno(stream), 0) == 0) std::rewind(stream);
    funlockfile(stream);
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
    return readWhole(fileno(sink));
}
