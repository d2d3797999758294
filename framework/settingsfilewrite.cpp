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
#include <chrono>
#include <new>
#include <type_traits>

namespace {
using Values = QMap<QString, QVariant>;

// Longer than any write of a settings file takes on a disk that still works.
constexpr std::chrono::seconds turnBound{20};
// Far more than a settings file of this program holds.
constexpr qint64 maxFileSize = 16 << 20;

std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Where a chain of links named `path` ends (a missing file included).
QString linkTarget(const QString& path) {
    QFileInfo file(path);
    for (int hops = 0; hops < 40 && file.isSymLink(); ++hops)
        file.setFile(file.symLinkTarget());
    return file.absoluteFilePath();
}

QString sideNamePrefix(const QFileInfo& file) {
    return QLatin1Char('.') + file.fileName() + QLatin1Char('.');
}

// A name of this write's own beside the file; a run that was killed may
// leave it, and Qt adds its own suffixes to it.
QString sideName(const QFileInfo& file, const char* kind, int write) {
    return file.absolutePath() + QLatin1Char('/') + sideNamePrefix(file) + QLatin1String(kind) +
           QLatin1Char('-') + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
           QString::number(write);
}

// Side names of writes that cannot be under way: this program's other
// writes of the file wait for the turn, so only a live copy of this program
// elsewhere may still use its own. ("kept-" is what earlier versions left.)
void removeLeftovers(const QFileInfo& file) {
    const QString prefix = sideNamePrefix(file);
    QDir folder = file.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix)) continue;
        const QString rest = name.mid(prefix.size());
        const QString kind = rest.section(QLatin1Char('-'), 0, 0);
        if (kind != QLatin1String("write") && kind != QLatin1String("read") && kind != QLatin1String("kept"))
            continue;
        bool isNumber = false;
        const qint64 pid =
            rest.section(QLatin1Char('-'), 1, 1).section(QLatin1Char('.'), 0, 0).toLongLong(&isNumber);
        if (!isNumber) continue;
        if (pid == QCoreApplication::applicationPid() || platform::processHasEnded(pid) ||
            !platform::processRunsThisProgram(pid))
            folder.remove(name);
    }
}

Values valuesOf(const QSettings& settings) {
    Values values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

bool isEmptyList(const QVariant& value) {
    return (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList) &&
           value.toList().isEmpty();
}

// Values come back from the file as text unless they were written typed; an
// empty list is stored as no value at all.
bool sameValue(const QVariant& wanted, const QVariant& read) {
    if (isEmptyList(wanted)) return !read.isValid() || isEmptyList(read);
    return wanted == read || (wanted.canConvert<QString>() && wanted.toString() == read.toString());
}

// A name never read before in this process: a settings object answers for a
// name it knows from what Qt holds, not from the disk.
bool readsBackWhole(const QString& fileName, const Values& wanted) {
    const QSettings read(fileName, QSettings::IniFormat);
    const Values found = valuesOf(read);
    bool whole = read.status() == QSettings::NoError && found.keys() == wanted.keys();
    for (auto value = wanted.cbegin(); whole && value != wanted.cend(); ++value)
        whole = sameValue(value.value(), found.value(value.key()));
    return whole;
}

bool failWith(QString* error, const QString& reason) {
    if (error) *error = reason;
    return false;
}

QString systemText(const std::string& reason) {
    return QString::fromLocal8Bit(reason.c_str());
}
} // namespace

cSettingsFile::cSettingsFile(const QString& organisation, const QString& application)
    : cSettingsFile(QSettings(organisation, application).fileName()) {}

cSettingsFile::cSettingsFile(const QString& fileName)
    : name(fileName), target(linkTarget(fileName)), turn(turnOf(target)),
      hasTurn(turn.tryLockFor(std::chrono::duration_cast<std::chrono::milliseconds>(turnBound).count())) {
    // No file stands behind this name (nothing can be made below /dev/null):
    // what Qt would write of it by itself goes nowhere.
    static std::atomic<int> stores{0};
    values = std::make_unique<QSettings>(QStringLiteral("/dev/null/settings-") + QString::number(++stores),
                                         QSettings::IniFormat);
    values->setFallbacksEnabled(false);
    readFile();
}

cSettingsFile::~cSettingsFile() {
    if (hasTurn) turn.unlock();
}

// Read as a file Qt has never seen: a settings object answers for a name it
// knows from what it read before whenever size and time look the same, as
// they may on a disk with coarse times (FAT keeps two seconds).
void cSettingsFile::readFile() {
    QFile file(target);
    if (!file.exists()) return;
    std::string reason = "too large";
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(maxFileSize + 1) : QByteArray();
    if (file.error() != QFileDevice::NoError) reason = file.errorString().toStdString();
    static std::atomic<long long> reads{0};
    const int fd = file.error() == QFileDevice::NoError && bytes.size() <= maxFileSize
                       ? platform::memoryFile(bytes.toStdString(), ++reads, &reason)
                       : -1;
    if (fd < 0) {
        unreadable = QString::fromLocal8Bit(reason.c_str());
        return;
    }
    {
        const QSettings read(QStringLiteral("/proc/self/fd/") + QString::number(fd), QSettings::IniFormat);
        const Values found = valuesOf(read);
        for (auto value = found.cbegin(); value != found.cend(); ++value)
            values->setValue(value.key(), value.value());
    }
    platform::closeFile(fd);
}

bool cSettingsFile::write(QString* error) {
    const QString unchanged = QStringLiteral("; the file keeps what it held before");
    if (!unreadable.isEmpty())
        return failWith(error, QStringLiteral("the file could not be read: ") + unreadable + unchanged);
    if (!hasTurn)
        return failWith(
            error,
            QStringLiteral("another write of the file did not end within %1 s").arg(turnBound.count()) +
                unchanged);
    // The whole file of the store, without the groups the caller is in.
    const QString group = values->group();
    while (!values->group().isEmpty())
        values->endGroup();
    const auto restoreGroup = qScopeGuard([&] {
        if (!group.isEmpty()) values->beginGroup(group);
    });
    const Values wanted = valuesOf(*values);

    const QFileInfo file(target);
    removeLeftovers(file);
    static std::atomic<int> writes{0};
    const int write = ++writes;
    const QString written = sideName(file, "write", write);
    const QString read = sideName(file, "read", write);
    const auto removeSideNames = qScopeGuard([&] {
        QFile::remove(written);
        QFile::remove(read);
    });
    {
        QSettings serialised(written, QSettings::IniFormat);
        for (auto value = wanted.cbegin(); value != wanted.cend(); ++value)
            serialised.setValue(value.key(), value.value());
        serialised.sync();
        if (serialised.status() != QSettings::NoError)
            return failWith(error,
                            QStringLiteral("the new content could not be written beside it") + unchanged);
    }
    std::string reason;
    if (!platform::replaceFile(localPath(written), localPath(read), &reason))
        return failWith(error, QStringLiteral("the new content could not be renamed: ") + systemText(reason) +
                                   unchanged);
    if (!readsBackWhole(read, wanted))
        return failWith(error, QStringLiteral("the new content did not read back whole") + unchanged);
    if (!platform::finishFileLike(localPath(read), localPath(target), &reason))
        return failWith(error, QStringLiteral("the new content could not be flushed to the disk: ") +
                                   systemText(reason) + unchanged);
    if (!platform::replaceFile(localPath(read), localPath(target), &reason))
        return failWith(error, QStringLiteral("the new content could not replace the file: ") +
                                   systemText(reason) + unchanged);
    if (!platform::syncFolderOf(localPath(target), &reason))
        return failWith(error, QStringLiteral("the file holds the new content, but its folder could not be "
                                              "flushed to the disk: ") +
                                   systemText(reason));
    return true;
}

cTimedLock& cSettingsFile::turnOf(const QString& target) {
    // A fixed set of turns that is never destroyed: the end after a lost
    // display writes settings from an exit handler, after the static
    // destructors ran. They are built in this file's static storage, not on
    // the heap, for a plug-in that holds them is unloaded with its storage.
    // Two files may share a turn; their writes then only take turns with
    // each other.
    constexpr std::size_t count = 64;
    alignas(cTimedLock) static unsigned char places[count][sizeof(cTimedLock)];
    static cTimedLock* const* const turns = [] {
        static cTimedLock* built[count];
        for (std::size_t i = 0; i < count; ++i)
            built[i] = new (places[i]) cTimedLock;
        return built;
    }();
    return *turns[qHash(target) % count];
}
