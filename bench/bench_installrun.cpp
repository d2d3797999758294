// Whole runs of setup's window and of the uninstaller's on packages and
// installations that list many entries: package information of 18,000
// files the package does not hold (and of as many of the shortest entries
// as 1 MiB holds), one file listed 16,000 times, a package of 3,000 files
// installed, updated and removed, an update over a record of 6,000 menu
// entries (in the all users' menu, and in the menu of the user root works
// for under sudo), and a first installation of 3,000 shortcuts in the menu
// of the user under sudo, then removed. For each it prints the time until
// the window told the run's end, the CPU the process and its children took
// meanwhile, and entries a CPU second. Everything is written below a
// temporary folder (INSTALLER_ROOT, HOME and XDG folders in it).

#include "demopackage.h"
#include "formsupport.h"
#include "httpserver.h"
#include "inifile.h"
#include "msgdialog.h"
#include "sandbox.h"
#include "uninstallerform.h"
#include "updateform.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <cstdio>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {
constexpr int boundMs = 30 * 60 * 1000;

// The CPU of this process and of the children it waited for, in user
// space and in the system.
struct Cpu {
    double user = 0;
    double system = 0;
};

Cpu cpuNow() {
    Cpu cpu;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        cpu.user += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
        cpu.system += usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    }
    return cpu;
}

// The time and CPU of one measured step, and whether it ended in time.
struct Figures {
    double seconds = 0;
    Cpu cpu;
    bool ended = false;
};

Figures measure(const std::function<bool()>& step) {
    const Cpu before = cpuNow();
    QElapsedTimer clock;
    clock.start();
    Figures figures;
    figures.ended = step();
    figures.seconds = clock.nsecsElapsed() / 1e9;
    const Cpu after = cpuNow();
    figures.cpu = {after.user - before.user, after.system - before.system};
    return figures;
}

void print(const char* name, int entries, const Figures& figures, const QString& outcome) {
    const double cpu = figures.cpu.user + figures.cpu.system;
    std::printf("%-44s %6d %8.2f s %7.2f s (%5.2f + %5.2f) %8.0f /s  %s%s\n", name, entries, figures.seconds,
                cpu, figures.cpu.user, figures.cpu.system, cpu > 0 ? entries / cpu : 0.0, qPrintable(outcome),
                figures.ended ? "" : " (not ended)");
    std::fflush(stdout);
}

// The user at every question: the folder is made, nothing is started.
QStringList asked;
void answerAsTheUser() {
    TmsgDialog::setAnswerer([](const QString& text, TMsgKind, const QVector<TMsgButton>&) {
        asked << text;
        if (text.startsWith(QLatin1String("Directory does not exists"))) return int(mrYes);
        if (text.startsWith(QLatin1String("Finished! Do you want"))) return int(mrNo);
        return int(mrOk);
    });
}

// One run of setup's window on the package, in the menu chosen; true once
// the window told its end.
bool runSetup(const QString& package, bool allUsers, QString* outcome) {
    asked.clear();
    Tupdate_form form(package);
    if (!form.packageFound()) return false;
    form.show();
    form.findChild<QRadioButton*>(allUsers ? "allUser_rdio" : "currentUser_rdio")->setChecked(true);
    form.findChild<QPushButton*>("start_btn")->click();
    // Start asks to make the folder; the run's end is told in the next message.
    asked.clear();
    const bool told = runEventsUntil([&form] { return !asked.isEmpty() || !form.isVisible(); }, boundMs);
    *outcome = asked.isEmpty() ? QStringLiteral("-") : asked.last().section('\n', 0, 0);
    return told;
}

// Removes the installation in folder with its menu entries.
bool runUninstall(const QString& folder) {
    asked.clear();
    Tuninstaller_form form(folder + "/uninstall");
    if (form.closeOnShow()) return false;
    form.show();
    form.findChild<QCheckBox*>("startMenu_chkbx")->setChecked(true);
    form.findChild<QPushButton*>("uninstall_btn")->click();
    return !QFileInfo::exists(folder + "/launcher.ini");
}

class Bench {
  public:
    explicit Bench(double fraction) : fraction(fraction) {}

    int count(int entries) const { return std::max(1, int(entries * fraction)); }

    // A fresh installer root for a case.
    QString freshRoot() {
        const QString root = sandbox.path(QStringLiteral("case%1").arg(++cases));
        QDir().mkpath(root);
        qputenv("INSTALLER_ROOT", QFile::encodeName(root));
        qputenv("DEMO_MARKER", QFile::encodeName(root + "/marker"));
        return root;
    }
    QString installFolder(const QString& root) const { return root + "/programfiles/Hovrik/Demo"; }

    // The package information from a server lists entries files the
    // package does not hold: with their digests, or (shortest) as many
    // numbered names with empty digests as an answer of 1 MiB holds.
    void missingFiles(int entries, bool shortest) {
        const QString root = freshRoot();
        LoopbackHttpServer server;
        DemoPackage demo(root + "/package", "1.2");
        demo.listFiles = false;
        demo.infoFileV2 = server.url("/info.ini");
        QByteArray info = demo.infoIniLines().join('\n').toUtf8() + '\n';
        if (shortest) {
            info += "[files]\n";
            const int bound = std::max(1, int((1 << 20) * fraction));
            for (entries = 0;; ++entries) {
                const QByteArray n = QByteArray::number(entries);
                const QByteArray entry = "file" + n + '=' + n + "\nmd5" + n + "=\n";
                if (info.size() + entry.size() > bound) break;
                info += entry;
            }
        } else {
            info += DemoPackage::filesNotThere("files", entries).join('\n').toUtf8();
        }
        server.answer("/info.ini", 200, info);
        demo.write();
        QString outcome;
        print(shortest ? "files not held, shortest entries in 1 MiB" : "files the package does not hold",
              entries, measure([&] { return runSetup(demo.folder, true, &outcome); }), outcome);
    }

    // One file of the package listed entries times with its digest.
    void fileListedAgain(int entries) {
        const QString root = freshRoot();
        DemoPackage demo(root + "/package", "1.2");
        demo.files = {{QStringLiteral("held.dat"), QByteArray(4096, 'h'), QString(), false}};
        demo.startAfterInstall.clear();
        for (int n = 1; n < entries; ++n)
            demo.files.append(demo.files.first());
        demo.write();
        QString outcome;
        print("one file listed again and again", entries,
              measure([&] { return runSetup(demo.folder, true, &outcome); }), outcome);
    }

    // A package of entries small files in 30 folders: installed, updated
    // to the next version, removed.
    void manyFiles(int entries) {
        const QString root = freshRoot();
        const auto build = [&](const QString& version) {
            DemoPackage demo(root + "/package-" + version, version);
            for (int n = 0; n < entries; ++n)
                demo.files.append({QStringLiteral("data/f%1/file%2.dat").arg(n % 30).arg(n),
                                   "file " + QByteArray::number(n) + " of " + version.toUtf8(), QString(),
                                   false});
            demo.write();
            return demo;
        };
        QString outcome;
        const DemoPackage first = build("1.2");
        print("files installed", entries, measure([&] { return runSetup(first.folder, true, &outcome); }),
              outcome);
        const DemoPackage next = build("1.3");
        print("files updated", entries, measure([&] { return runSetup(next.folder, true, &outcome); }),
              outcome);
        const Figures removal = measure([&] { return runUninstall(installFolder(root)); });
        // The uninstaller's own folder stays.
        QDirIterator left(installFolder(root), QDir::Files, QDirIterator::Subdirectories);
        int files = 0;
        while (left.hasNext())
            if (!left.next().startsWith(installFolder(root) + "/uninstall/")) ++files;
        print("files uninstalled", entries, removal, QStringLiteral("%1 installed files left").arg(files));
    }

    // An installation whose record holds entries menu entries, updated.
    void menuEntries(int entries, bool underSudo) {
        const QString root = freshRoot();
        std::optional<ScopedSudo> sudo;
        if (underSudo) {
            if (::geteuid() != 0) {
                std::printf("%-44s skipped: needs root\n", "menu entries of the user under sudo");
                return;
            }
            sudo.emplace();
            sandbox.giveToTheUser(root + "/programs");
        }
        DemoPackage first(root + "/package-1.2", "1.2");
        first.write();
        QString outcome;
        if (!runSetup(first.folder, !underSudo, &outcome)) return;
        const QString record = installFolder(root) + "/launcher.ini";
        const QString folder = root + (underSudo ? "/programs" : "/programs-common") + "/Hovrik/Demo";
        TIniText text = TIniFile(record).Load();
        const int recorded = text.Keys("startmenu").filter(QRegularExpression("^ItemName\\d+$")).size();
        for (int n = recorded; n < recorded + entries; ++n) {
            const QString name = QStringLiteral("Entry %1").arg(n);
            text.SetValue("startmenu", QStringLiteral("ItemStartDir%1").arg(n), folder);
            text.SetValue("startmenu", QStringLiteral("ItemName%1").arg(n), name);
            text.SetValue("startmenu", QStringLiteral("ItemTarget%1").arg(n), installFolder(root) + "/demo");
            text.SetValue("startmenu", QStringLiteral("ItemIconPath%1").arg(n), QString());
            text.SetValue("startmenu", QStringLiteral("ItemIconIndex%1").arg(n), "0");
            if (underSudo)
                text.SetValue("startmenu", QStringLiteral("ItemUid%1").arg(n),
                              QString::number(unprivilegedUid));
            const QString file = folder + "/" + name + ".desktop";
            writeFile(file, "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\n");
            if (underSudo &&
                ::chown(QFile::encodeName(file).constData(), unprivilegedUid, handedOnGroup) != 0)
                std::printf("cannot give %s to the user\n", qPrintable(file));
        }
        TIniFile(record).Store(text);
        DemoPackage next(root + "/package-1.3", "1.3");
        next.write();
        const Figures figures = measure([&] { return runSetup(next.folder, !underSudo, &outcome); });
        const int left = QDir(folder).entryList({"*.desktop"}, QDir::Files).size();
        print(underSudo ? "menu entries of the user under sudo, updated"
                        : "menu entries of all users, updated",
              entries, figures, outcome + QStringLiteral(", %1 entries in the folder").arg(left));
    }

    // A first installation as root for the user under sudo whose package
    // names entries shortcuts in that user's menu, then its removal.
    void menuEntriesMade(int entries) {
        const char* name = "menu entries of the user under sudo, made";
        if (::geteuid() != 0) {
            std::printf("%-44s skipped: needs root\n", name);
            return;
        }
        const QString root = freshRoot();
        const ScopedSudo sudo;
        sandbox.giveToTheUser(root + "/programs");
        DemoPackage demo(root + "/package", "1.2");
        for (int n = 1; n < entries; ++n) {
            TLink link = demo.links.first();
            link.name = QStringLiteral("Entry %1").arg(n);
            demo.links.append(link);
        }
        demo.write();
        QString outcome;
        const Figures figures = measure([&] { return runSetup(demo.folder, false, &outcome); });
        const QString folder = root + "/programs/Hovrik/Demo";
        const int made = QDir(folder).entryList({"*.desktop"}, QDir::Files).size();
        print(name, entries, figures, outcome + QStringLiteral(", %1 entries in the folder").arg(made));
        const Figures removal = measure([&] { return runUninstall(installFolder(root)); });
        const int left = QDir(folder).entryList({"*.desktop"}, QDir::Files).size();
        print("menu entries of the user under sudo, removed", entries, removal,
              QStringLiteral("%1 entries left").arg(left));
    }

  private:
    InstallerSandbox sandbox;
    const double fraction;
    int cases = 0;
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    double fraction = 1;
    QString only;
    QStringList arguments = app.arguments().mid(1);
    bool usable = arguments.size() % 2 == 0;
    while (usable && !arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        const QString value = arguments.takeFirst();
        if (option == "--fraction")
            fraction = value.toDouble();
        else if (option == "--only")
            only = value;
        else
            usable = false;
    }
    if (!usable || fraction <= 0 || fraction > 1) {
        std::fprintf(stderr,
                     "usage: bench_installrun [--fraction F] [--only missing|again|files|menu|made]\n");
        return 2;
    }
    answerAsTheUser();
    Bench bench(fraction);
    std::printf("%-44s %6s %10s %27s %10s\n", "case", "count", "time", "CPU (user + system)", "per CPU s");
    std::fflush(stdout);
    if (only.isEmpty() || only == "missing") {
        bench.missingFiles(bench.count(18000), false);
        bench.missingFiles(0, true);
    }
    if (only.isEmpty() || only == "again") bench.fileListedAgain(bench.count(16000));
    if (only.isEmpty() || only == "files") bench.manyFiles(bench.count(3000));
    if (only.isEmpty() || only == "menu") {
        bench.menuEntries(bench.count(6000), false);
        bench.menuEntries(bench.count(6000), true);
    }
    if (only.isEmpty() || only == "made") bench.menuEntriesMade(bench.count(3000));
    TmsgDialog::setAnswerer({});
    return 0;
}
