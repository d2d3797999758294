#include "settingsfilewrite.h"

#include "filenames.h"
#include "syncfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QVariant>

#include <atomic>

namespace {
using Values = QMap<QString, QVariant>;

std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The names beside the file that a write gives it for a while; a run that
// was killed may leave them.
QString sideNamePrefix(const QFileInfo& file) {
    return file.absolutePath() + QLatin1String("/.") + file.fileName() + QLatin1Char('.');
}

QString sideName(const QFileInfo& file, const char* kind) {
    return sideNamePrefix(file) + QLatin1String(kind) + QLatin1Char('-') +
           QString::number(QCoreApplication::applicationPid());
}

// Second names left by ended runs, or by this one when it could not remove
// them, would keep an old content alive for good.
void removeLeftovers(const QFileInfo& file) {
    const QString prefix = QLatin1Char('.') + file.fileName() + QLatin1Char('.');
    QDir folder = file.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix)) continue;
        const QString rest = name.mid(prefix.size());
        if (!rest.startsWith(QLatin1String("kept-")) && !rest.startsWith(QLatin1String("read-"))) continue;
        bool isNumber = false;
        const qint64 pid = rest.mid(5).section(QLatin1Char('-'), 0, 0).toLongLong(&isNumber);
        if (!isNumber) continue;
        if (pid == QCoreApplication::applicationPid() || platform::processHasEnded(pid)) folder.remove(name);
    }
}

Values valuesOf(const QSettings& settings) {
    Values values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

// Values come back from the file as text unless they were written typed.
bool sameValue(const QVariant& wanted, const QVariant& read) {
    return wanted == read || (wanted.canConvert<QString>() && wanted.toString() == read.toString());
}

// The file as it is on the disk, read under a name of its own: a settings
// object of this process would answer for the same name from what Qt holds.
bool readsBackWhole(const QFileInfo& file, QSettings::Format format, const Values& wanted) {
    static std::atomic<int> reads{0};
    const QString readName = sideName(file, "read") + QLatin1Char('-') + QString::number(++reads);
    std::string reason;
    const platform::LinkResult link =
        platform::linkFile(localPath(file.absoluteFilePath()), localPath(readName), &reason);
    if (link == platform::LinkResult::NoFile) return wanted.isEmpty();
    if (link != platform::LinkResult::Made) return false;
    bool whole = false;
    {
        const QSettings read(readName, format);
        const Values found = valuesOf(read);
        whole = read.status() == QSettings::NoError && found.keys() == wanted.keys();
        for (auto value = wanted.cbegin(); whole && value != wanted.cend(); ++value)
            whole = sameValue(value.value(), found.value(value.key()));
    }
    QFile::remove(readName);
    return whole;
}

bool failWith(QString* error, const QString& reason) {
    if (error) *error = reason;
    return false;
}
} // namespace

bool writeSettingsFileWhole(QSettings& store, QString* error) {
    // The whole file of the store, without the groups the caller is in or
    // the files it falls back on.
    const QString group = store.group();
    const bool fallbacks = store.fallbacksEnabled();
    while (!store.group().isEmpty())
        store.endGroup();
    store.setFallbacksEnabled(false);
    const auto restoreView = qScopeGuard([&] {
        store.setFallbacksEnabled(fallbacks);
        if (!group.isEmpty()) store.beginGroup(group);
    });

    const QFileInfo file(store.fileName());
    const std::string path = localPath(file.absoluteFilePath());
    removeLeftovers(file);
    const QString kept = sideName(file, "kept");
    std::string reason;
    const platform::LinkResult keeping = platform::linkFile(path, localPath(kept), &reason);
    if (keeping == platform::LinkResult::Refused)
        return failWith(error, QStringLiteral("the file stored before could not be kept while writing: ") +
                                   QString::fromLocal8Bit(reason.c_str()));

    const Values wanted = valuesOf(store);
    store.sync();
    // The store's status keeps its first error for good: whether Qt put a
    // new file in place is told by the name itself.
    const bool replaced = keeping == platform::LinkResult::Made ? !platform::sameFile(localPath(kept), path)
                                                                : QFile::exists(file.absoluteFilePath());
    if (readsBackWhole(file, store.format(), wanted)) {
        QFile::remove(kept);
        if (platform::syncFolderOf(path, &reason)) return true;
        return failWith(error, QStringLiteral("its folder could not be flushed to the disk: ") +
                                   QString::fromLocal8Bit(reason.c_str()));
    }

    QString failure = replaced ? QStringLiteral("the file written did not read back whole")
                               : QStringLiteral("the file could not be replaced");
    if (keeping == platform::LinkResult::Made) {
        if (platform::replaceFile(localPath(kept), path, &reason)) {
            // Both names may still be the same file, which a move leaves as it is.
            QFile::remove(kept);
        } else {
            failure += QStringLiteral("; the file stored before is kept as ") + kept + QStringLiteral(": ") +
                       QString::fromLocal8Bit(reason.c_str());
        }
        platform::syncFolderOf(path, nullptr);
    }
    // Qt took the cut file for written: the store reads the file put back,
    // so that nothing Qt syncs by itself later writes unguarded.
    if (replaced) store.sync();
    return failWith(error, failure);
}
