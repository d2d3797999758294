/*
 * Hands out port names numbered by one counter, in a temporary folder that the first call makes
 * and later calls share.
 */
#include "portlink.h"

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace {

bool usable(const QString& path) {
    return !path.contains(QLatin1Char('.')) && !path.contains(QLatin1Char(' ')) &&
           !path.contains(QLatin1Char(':'));
}

// Made on first use; gone, with any link left in it, when the process ends.
const QTemporaryDir* folder() {
    static const std::unique_ptr<QTemporaryDir> made = [] {
        // A base with a barred character is skipped: "/home/a.b/tmp" gives way to "/tmp". If no
        // base works, the null result is kept, so next() returns empty from then on.
        for (const QString& base : {QDir::tempPath(), QStringLiteral("/tmp")}) {
            if (!usable(base)) continue;
            auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/ports-XXXXXX"));
            if (dir->isValid() && usable(dir->path())) return dir;
        }
        return std::unique_ptr<QTemporaryDir>();
    }();
    return made.get();
}

} // namespace

std::string portlink::next() {
    static std::atomic<int> made{0};
    const QTemporaryDir* dir = folder();
    if (!dir) return std::string();
    return (dir->path() + QStringLiteral("/tty%1").arg(++made)).toStdString();
}
