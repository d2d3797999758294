#include "capture.h"

#include <QTest>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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

using ReportFdSetter = void (*)(void*);

// Sends every sanitizer's reports to `fd`. Each sanitizer runtime in the
// process keeps a report descriptor of its own (the address build has the
// address and the undefined-behaviour one), so each is told; none is there
// in a build without a sanitizer.
void sendSanitizerReportsTo(int fd) {
    std::vector<ReportFdSetter> setters;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            void* library = dlopen(info->dlpi_name[0] ? info->dlpi_name : nullptr, RTLD_LAZY | RTLD_NOLOAD);
            if (!library) return 0;
            auto& list = *static_cast<std::vector<ReportFdSetter>*>(found);
            if (auto setter = reinterpret_cast<ReportFdSetter>(dlsym(library, "__sanitizer_set_report_fd")))
                if (std::find(list.begin(), list.end(), setter) == list.end()) list.push_back(setter);
            dlclose(library);
            return 0;
        },
        &setters);
    for (ReportFdSetter setter : setters)
        setter(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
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

int runTests(QObject* testObject, int argc, char** argv) {
    // Copies of descriptors 1 and 2 as they are now, which no StdCapture
    // redirects.
    const int reportOut = dup(fileno(stdout));
    const int reportErr = dup(fileno(stderr));
    if (reportErr >= 0) sendSanitizerReportsTo(reportErr);
    FILE* const reports = reportOut >= 0 ? fdopen(reportOut, "w") : nullptr;
    // Qt Test's log takes the stream `stdout` is while it reads its arguments.
    FILE* const programOut = stdout;
    if (reports) stdout = reports;
    QTest::qInit(testObject, argc, argv);
    stdout = programOut;
    const int failures = QTest::qRun();
    // Closes `reports` with the log.
    QTest::qCleanup();
    return failures;
}
