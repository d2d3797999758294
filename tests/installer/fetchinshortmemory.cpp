// Fetches an address while the process may take hardly any more memory, and
// prints how the fetch ended: what setup says when memory runs out in the
// middle of a fetch, for the tests to see.
//   fetchinshortmemory FIRST ADDRESS
// FIRST is fetched before the limit is set, to start the HTTP library. Exit
// code 0: the fetch ended, its error or its size on standard output; 2: no
// limit could be set.

#include "httpclient.h"
#include "installererror.h"

#include <QFile>

#include <cstdio>
#include <new>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// The address space the process has now.
long long addressSpaceBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    return statm.readAll().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fetchinshortmemory FIRST ADDRESS\n");
        return 2;
    }
    // What the fetch needs beyond the heap's free memory is asked of the
    // system piece by piece, nothing kept in advance.
    ::mallopt(M_TOP_PAD, 0);
    THttpClient client;
    client.timeoutMs = 10000;
    try {
        client.Get(QString::fromUtf8(argv[1]));
    } catch (const InstallerError&) {
    }
    const QString address = QString::fromUtf8(argv[2]);
    ::malloc_trim(0);
    const long long now = addressSpaceBytes();
    const rlimit limit{rlim_t(now + (32 << 10)), RLIM_INFINITY};
    if (now < 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    try {
        std::printf("%d bytes\n", client.Get(address).size());
    } catch (const InstallerError& error) {
        std::printf("%s: %s\n", qPrintable(error.typeName()), qPrintable(error.message()));
    } catch (const std::bad_alloc&) {
        std::printf("no memory outside the fetch\n");
    }
    return 0;
}
