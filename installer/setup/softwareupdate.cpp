#include "softwareupdate.h"

#include "installererror.h"
#include "runexit.h"
#include "stringtokenizer.h"

#include <QDir>

const QString TSoftwareUpdate::MakerWebAddress = QStringLiteral("http://www.hovrik.com");

TSoftwareUpdate::TSoftwareUpdate(TSoftware* software, const QString& packageFolder, QObject* parent)
    : QThread(parent), software(software), exeFolder(QDir(packageFolder).absolutePath()),
      iniFile(software->fileName, TIniFile::Placement::RootsFolderOnly) {
    connect(
        this, &TSoftwareUpdate::linesWaiting, this, [this] { takeLines(false); }, Qt::QueuedConnection);
    if (software->proxyEnabled) {
        http.proxyEnabled = true;
        http.proxy = software->proxy;
        // The password is taken from the package when a fetch needs it.
        http.proxy.password.clear();
    }
    start();
}

TSoftwareUpdate::~TSoftwareUpdate() {
    Stop();
}

void TSoftwareUpdate::Stop() {
    // What was queued before the stop is shown whole.
    takeLines(true);
    running = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        quitRequested = true;
    }
    wake.notify_all();
    // A run that is still going goes on to its end, its lines taken here.
    lines.Unbound();
    while (!wait(50))
        takeLines(true);
    {
        // The thread's last step released this lock; taking it orders all
        // the thread did before what the caller does next (Qt's join is not
        // seen by the thread sanitizer).
        std::lock_guard<std::mutex> lock(stateMutex);
        // A Start that came too late for the thread runs nothing.
        startPending = false;
    }
    takeLines(true);
}

void TSoftwareUpdate::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(stateMutex);
            wake.wait(lock, [this] { return startRequested || quitRequested; });
            if (quitRequested) {
                // A run asked for and never taken up is going no more.
                TRunExit::Ended();
                done = true;
                return;
            }
            startRequested = false;
        }
        Execute();
    }
}

void TSoftwareUpdate::Start() {
    // The last run's lines come first, its progress too.
    takeLines(true);
    {
        std::lock_guard<std::mutex> lock(commitMutex);
        endDecided = false;
    }
    running = true;
    startPending = true;
    TRunExit::Starting();
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        startRequested = true;
    }
    wake.notify_all();
}

bool TSoftwareUpdate::SetRunning(bool value) {
    {
        std::lock_guard<std::mutex> lock(commitMutex);
        if (!value && ((commitPassed && !done) || endDecided)) return false;
        running = value;
    }
    if (!value) {
        // Every line queued before the stop comes before "Aborted", its
        // progress too: an error names the file of the line before it.
        takeLines(true, true);
        AddLogLine(QStringLiteral("Aborted"));
    }
    return true;
}

void TSoftwareUpdate::DeliverLines() {
    takeLines(true);
}

void TSoftwareUpdate::SetInstallPath(const QString& path) {
    software->installPath = path;
    try {
        iniFile.WriteString(QStringLiteral("localVersion"), QStringLiteral("installPath"), path);
    } catch (const InstallerError&) {
        // The model holds the path; the file keeps what it had.
    }
}

// The answer is parsed into an object of its own and takes info's place only
// once it was read whole: a parse that a stop or an error ended holds part
// of the lists, which a later run would take for all of them. Without a
// whole answer (an empty one included) info stays as it was, and the next
// run fetches again.
int TSoftwareUpdate::LoadInfo(bool* fetchFailed) {
    auto fetched = std::make_unique<TInfoFile>(software->infoFile, software->infoFileV2);
    const bool iniForm = infoInIniForm();
    const QString address = infoAddress();
    bool whole = false;
    bool failedHere = false;
    try {
        if (address.isEmpty() || address == TSoftware::NoPath)
            throw InstallerError(
                InstallerError::Kind::Address,
                QStringLiteral("the software file names no address for the package information"));
        if (http.proxyEnabled)
            http.proxy.password =
                package.ReadString(QStringLiteral("proxy"), QStringLiteral("password"), QString());
        fetched->lines = answerLines(http.Get(address, [this] { return !running; }), address);
        const TInfoFile::StopCheck stopped = [this] { return !running; };
        if (iniForm)
            fetched->ParseIni(stopped);
        else
            fetched->ParseLines(stopped);
        whole = true;
    } catch (const InstallerError& error) {
        // Cancel has said "Aborted" already.
        failedHere = error.kind() != InstallerError::Kind::Stopped;
        if (failedHere) reportInfoError(error);
    }
    if (fetchFailed) *fetchFailed = failedHere;
    if (!whole || fetched->lines.isEmpty()) return -100;
    // Compared before it is taken: a version that is no number leaves info
    // as it was, as any other failure does.
    const int comparison = CompareVersions(software->version, fetched->serverVersion);
    info = std::move(fetched);
    software->exeName = info->exeName;
    return comparison;
}

// The answer's lines, its text decoded by its length. Package information is
// text: a NUL byte in it (a file saved as UTF-16, say) is refused by its
// place, rather than read as the end of the text or as part of a value.
QStringList TSoftwareUpdate::answerLines(const QByteArray& body, const QString& address) {
    const int nul = body.indexOf('\0');
    if (nul >= 0)
        throw InstallerError(InstallerError::Kind::Parse,
                             QStringLiteral("the package information from %1 holds a NUL byte at byte %2: "
                                            "it is no text")
                                 .arg(THttpClient::ShownAddress(address), QString::number(nul)),
                             THttpClient::ShownAddress(address));
    if (body.isEmpty()) return {};
    QStringList lines = QString::fromUtf8(body.constData(), body.size()).split(QLatin1Char('\n'));
    if (lines.last().isEmpty()) lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return lines;
}

bool TSoftwareUpdate::infoInIniForm() const {
    return !software->infoFileV2.isEmpty() && software->infoFileV2 != TSoftware::NoPath;
}

QString TSoftwareUpdate::infoAddress() const {
    return infoInIniForm() ? software->infoFileV2 : software->infoFile;
}

void TSoftwareUpdate::reportInfoError(const InstallerError& error) {
    infoError = error;
    if (error.kind() == InstallerError::Kind::HttpStatus)
        Log(QStringLiteral("File on Server not Found :") + error.message());
    else if (error.kind() == InstallerError::Kind::AccessDenied)
        Log(QStringLiteral("Access denied :") + error.message());
    else if (error.kind() == InstallerError::Kind::Connection)
        Log(QStringLiteral("Could not connect to Server:") + error.message());
    else
        Log(QStringLiteral("Error:") + error.typeName() + QStringLiteral(" -> ") + error.message());
}

QStringList TSoftwareUpdate::SplitVersion(const QString& version) {
    QStringList parts;
    TStringTokenizer tokenizer = NewTokenizer(version + QLatin1Char('.'), QStringLiteral("."));
    while (tokenizer.HasMoreTokens())
        parts << tokenizer.NextToken();
    return parts;
}

int TSoftwareUpdate::CompareVersions(const QString& a, const QString& b) {
    const QStringList partsA = SplitVersion(a);
    const QStringList partsB = SplitVersion(b);
    const auto number = [](const QString& part) {
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        if (!ok)
            throw InstallerError(InstallerError::Kind::Conversion,
                                 QStringLiteral("\"%1\" is not a valid version number").arg(part));
        return value;
    };
    int result = 0;
    for (int i = 0; i < partsB.size() && result == 0; ++i) {
        if (i >= partsA.size()) {
            result = 1;
            break;
        }
        const int partA = number(partsA.at(i));
        const int partB = number(partsB.at(i));
        result = partA < partB ? 1 : partA > partB ? -1 : 0;
    }
    return result;
}

QString TSoftwareUpdate::LocalPath(const QString& entry) {
    QString path = QLatin1Char('/') + entry;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.replace(QStringLiteral("%20"), QStringLiteral(" "));
}

void TSoftwareUpdate::Log(const QString& text) {
    handOver(text, false);
}

// A line of the run's progress that is queued after a stop is dropped:
// SetRunning(false) runs on the owner's thread and shows what was queued
// before it, and nothing of the progress follows its "Aborted".
void TSoftwareUpdate::Progress(const QString& text) {
    handOver(text, true);
}

void TSoftwareUpdate::handOver(const QString& text, bool progress) {
    if (QThread::currentThread() != thread()) {
        if (lines.Add(text, progress)) emit linesWaiting();
        return;
    }
    takeLines(true);
    if (!progress || running) AddLogLine(text);
}

// A stop that log asks for while a batch is handed over says "Aborted" at
// once; the lines queued since come with the next batch.
void TSoftwareUpdate::takeLines(bool everything, bool withProgress) {
    if (delivering) return;
    delivering = true;
    bool more = false;
    show(lines.Take(everything, &more), withProgress);
    // What lies behind a cut comes after what the owner was sent at the cut.
    if (more) emit linesWaiting();
    delivering = false;
}

void TSoftwareUpdate::show(const QVector<TLineQueue::Line>& taken, bool withProgress) {
    QStringList shown;
    for (const TLineQueue::Line& line : taken) {
        if (line.progress && !running && !withProgress) continue;
        QString text = line.text;
        text.replace(QStringLiteral("%20"), QStringLiteral(" "));
        shown += text.split(QLatin1Char('\n'));
    }
    if (log && !shown.isEmpty()) log(shown);
}

void TSoftwareUpdate::AddLogLine(const QString& text) {
    show({{text, false}});
}
