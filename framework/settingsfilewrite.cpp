#include "settingsfilewrite.h"

#include "filenames.h"
#include "syncfolder.h"
#include "userprompt.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <type_traits>

namespace {
using Values = QMap<QString, QVariant>;
using Clock = std::chrono::steady_clock;

// Longer than any write of a settings file takes on a disk that still works.
constexpr std::chrono::seconds turnBound{20};
// Far more than a settings file of this program holds.
constexpr qint64 maxFileSize = 16 << 20;
// A file that does not read as settings is read again for this long: on
// some disks (FAT through FUSE) a file just renamed into place reads as NUL
// bytes for a few milliseconds.
constexpr std::chrono::milliseconds rereadBound{1000};
constexpr std::chrono::milliseconds rereadPause{10};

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
// elsewhere may still use its own; a live process whose program cannot be
// told may be one. ("kept-" is what earlier versions left.)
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
        const platform::ProcessProgram program = pid == QCoreApplication::applicationPid()
                                                     ? platform::ProcessProgram::Ended
                                                     : platform::processProgram(pid);
        if (program == platform::ProcessProgram::Ended || program == platform::ProcessProgram::OtherProgram)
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

QString translated(const char* text) {
    return QCoreApplication::translate("cSettingsFile", text);
}

// A function, not a static object: settings are written from an exit handler
// after the static destructors ran.
QString unchanged() {
    return QStringLiteral("; the file keeps what it held before");
}
} // namespace

cSettingsFile::cSettingsFile(const QString& organisation, const QString& application)
    : cSettingsFile(QSettings(organisation, application).fileName()) {}

cSettingsFile::cSettingsFile(const QString& fileName) : name(fileName), target(linkTarget(fileName)) {
    // No file stands behind this name (nothing can be made below /dev/null):
    // what Qt would write of it by itself goes nowhere. The name is this
    // copy's own: Qt shares one store among the objects of a name, and the
    // host and each plug-in count with counters of their own.
    static std::atomic<int> stores{0};
    values = std::make_unique<QSettings>(QStringLiteral("/dev/null/settings-") +
                                             QString::number(quintptr(&stores), 16) + QLatin1Char('-') +
                                             QString::number(++stores),
                                         QSettings::IniFormat);
    values->setFallbacksEnabled(false);
    const Read read = readFile();
    readWhole = read.unreadable.isEmpty() && read.failed.isEmpty();
    setStore(read.values);
}

cSettingsFile::~cSettingsFile() = default;

void cSettingsFile::setStore(const Values& wanted) {
    values->clear();
    for (auto value = wanted.cbegin(); value != wanted.cend(); ++value)
        values->setValue(value.key(), value.value());
    readValues = wanted;
}

// Read as a file Qt has never seen (see the header), and read again while
// it does not read as settings, for a while.
cSettingsFile::Read cSettingsFile::readFile() const {
    const Clock::time_point end = Clock::now() + rereadBound;
    Read read = readOnce();
    while (!read.unreadable.isEmpty() && Clock::now() < end) {
        std::this_thread::sleep_for(rereadPause);
        read = readOnce();
    }
    return read;
}

cSettingsFile::Read cSettingsFile::readOnce() const {
    Read read;
    QFile file(target);
    if (!file.exists()) return read;
    if (file.open(QIODevice::ReadOnly)) read.bytes = file.read(maxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        read.failed = file.errorString();
        return read;
    }
    if (read.bytes.size() > maxFileSize) {
        read.failed = QStringLiteral("too large");
        return read;
    }
    // Qt takes a run of NUL bytes for an empty file.
    if (read.bytes.contains('\0')) {
        read.unreadable = QStringLiteral("it holds NUL bytes");
        return read;
    }
    std::string reason;
    const int fd = platform::memoryFile(read.bytes.toStdString(), &reason);
    if (fd < 0) {
        read.failed = systemText(reason);
        return read;
    }
    {
        const QSettings parsed(QStringLiteral("/proc/self/fd/") + QString::number(fd), QSettings::IniFormat);
        if (parsed.status() == QSettings::NoError)
            read.values = valuesOf(parsed);
        else
            read.unreadable = QStringLiteral("it is not in the settings format");
    }
    platform::closeFile(fd);
    return read;
}

// A copy of the bytes beside the file, named after them, so that the same
// bytes are kept and told once.
bool cSettingsFile::keepAside(const Read& read, QString* error) {
    const QFileInfo file(target);
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(read.bytes, QCryptographicHash::Sha1).toHex().left(12));
    const QString copy =
        file.absolutePath() + QLatin1Char('/') + file.fileName() + QStringLiteral(".unreadable-") + hash;
    QFile kept(copy);
    if (kept.exists() && kept.size() == read.bytes.size()) {
        aside = copy;
        return true;
    }
    std::string reason;
    const bool copied = kept.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                        kept.write(read.bytes) == read.bytes.size() && kept.flush() &&
                        platform::finishFileLike(localPath(copy), localPath(target), &reason);
    if (!copied) {
        const QString why = reason.empty() ? kept.errorString() : systemText(reason);
        kept.close();
        QFile::remove(copy);
        return failWith(error, QStringLiteral("the file does not read as settings (") + read.unreadable +
                                   QStringLiteral(") and could not be kept aside: ") + why + unchanged());
    }
    kept.close();
    aside = copy;
    userprompt::Request request;
    request.icon = userprompt::Warning;
    request.title = translated("Settings file not readable");
    request.text = translated("The settings file %1 does not read as settings (%2). It is kept as %3. A new "
                              "file is written with the settings this program holds; what the old file "
                              "held besides is only in that copy.")
                       .arg(name, read.unreadable, copy);
    userprompt::tell(request, copy);
    return true;
}

bool cSettingsFile::write(QString* error) {
    aside.clear();
    cTimedLock& turn = turnOf(target);
    if (!turn.tryLockFor(std::chrono::duration_cast<std::chrono::milliseconds>(turnBound).count()))
        return failWith(
            error,
            QStringLiteral("another write of the file did not end within %1 s").arg(turnBound.count()) +
                unchanged());
    const auto letGo = qScopeGuard([&turn] { turn.unlock(); });

    // The whole store, without the groups the caller is in.
    const QString group = values->group();
    while (!values->group().isEmpty())
        values->endGroup();
    const auto restoreGroup = qScopeGuard([&] {
        if (!group.isEmpty()) values->beginGroup(group);
    });
    const Values current = valuesOf(*values);

    // The caller's change, made to the file as it is now.
    const Read fresh = readFile();
    if (!fresh.failed.isEmpty())
        return failWith(error, QStringLiteral("the file could not be read: ") + fresh.failed + unchanged());
    Values wanted = fresh.values;
    if (!fresh.unreadable.isEmpty()) {
        if (!keepAside(fresh, error)) return false;
        wanted = readWhole ? readValues : Values();
    }
    for (auto value = readValues.cbegin(); value != readValues.cend(); ++value)
        if (!current.contains(value.key())) wanted.remove(value.key());
    for (auto value = current.cbegin(); value != current.cend(); ++value)
        if (!readValues.contains(value.key()) || !sameValue(value.value(), readValues.value(value.key())))
            wanted.insert(value.key(), value.value());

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
                            QStringLiteral("the new content could not be written beside it") + unchanged());
    }
    std::string reason;
    if (!platform::replaceFile(localPath(written), localPath(read), &reason))
        return failWith(error, QStringLiteral("the new content could not be renamed: ") + systemText(reason) +
                                   unchanged());
    if (!readsBackWhole(read, wanted))
        return failWith(error, QStringLiteral("the new content did not read back whole") + unchanged());
    if (!platform::finishFileLike(localPath(read), localPath(target), &reason))
        return failWith(error, QStringLiteral("the new content could not be flushed to the disk: ") +
                                   systemText(reason) + unchanged());
    if (!platform::replaceFile(localPath(read), localPath(target), &reason))
        return failWith(error, QStringLiteral("the new content could not replace the file: ") +
                                   systemText(reason) + unchanged());
    // The file holds it: later changes are told from it.
    setStore(wanted);
    readWhole = true;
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
