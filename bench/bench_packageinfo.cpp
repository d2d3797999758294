// The installer's reading of package information of about 1 MB in the
// shapes a package may give it: many payload files, many files of the
// uninstaller, many shortcuts, one section of many keys, many sections. For
// each it prints the size and how long setup takes to parse it as fetched
// package information and as a package's setup.local, and how long the
// menu entries of a record that holds many take to be written again.

#include "infofile.h"
#include "inifile.h"
#include "software.h"
#include "startmenu.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
const QByteArray digest = QByteArrayLiteral("0123456789ABCDEF0123456789ABCDEF");

QByteArray number(int n) {
    return QByteArray::number(n);
}

QByteArray general() {
    return "[software]\nName=Bench\n[general]\nserverVersion=1.2\nexeName=bench\nsoftwareType=0\n";
}

// file<n> and md5<n> in the section, n from 0.
QByteArray fileList(const char* section, int entries) {
    QByteArray text = general() + '[' + section + "]\n";
    for (int n = 0; n < entries; ++n)
        text += "file" + number(n) + "=d/" + number(n) + "\nmd5" + number(n) + '=' + digest + '\n';
    return text;
}

QByteArray shortcuts(int entries) {
    QByteArray text = general() + "[startmenu]\n";
    for (int n = 0; n < entries; ++n) {
        const QByteArray i = number(n);
        text += "dir" + i + "=/Hovrik/Bench\nname" + i + "=Entry " + i + "\ntarget" + i + "=bin/p" + i +
                "\niconPath" + i + "=i.png\niconIndex" + i + "=0\n";
    }
    return text;
}

// One language key each in the descriptions, all of which are read.
QByteArray oneSection(int keys) {
    QByteArray text = general() + "[description]\n";
    for (int n = 0; n < keys; ++n)
        text += "Language" + number(n) + "=Line.\\n\n";
    return text;
}

// The sections the parse looks for come after all the others.
QByteArray manySections(int sections) {
    QByteArray text;
    for (int n = 0; n < sections; ++n)
        text += "[section" + number(n) + "]\nfile0=a file of no list\n";
    return text + fileList("files", 1);
}

struct Shape {
    const char* name;
    int entries;
    std::function<QByteArray(int)> make;
};

template <typename Work> double millisecondsOf(Work work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

// As the worker parses an answer: its lines, then the INI form.
double asFetched(const QByteArray& text, int* listed) {
    TInfoFile info{QString(), QString()};
    return millisecondsOf([&] {
        info.lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
        info.ParseIni();
        *listed = info.files.size() + info.setupFiles.size() + info.links.size() + info.descriptions.size();
    });
}

// As the window reads a package's setup.local: once, for the software file
// and for the package information.
double asSetupLocal(const QByteArray& text) {
    return millisecondsOf([&] {
        const TIniText ini = TIniText::FromBytes(text);
        const TSoftware software(QStringLiteral("setup.local"), ini);
        const std::unique_ptr<TInfoFile> info = TInfoFile::FromIniText(ini);
    });
}

// A record that holds entries menu entries gets as many new ones.
double menuRecord(int entries) {
    TStartMenu menu(QStringLiteral("launcher.ini"), TIniText());
    menu.enabled = true;
    for (int n = 0; n < entries; ++n)
        menu.links.append({QStringLiteral("/programs/Hovrik/Bench"), QStringLiteral("Entry %1").arg(n),
                           QStringLiteral("/opt/Hovrik/Bench/bin/p%1").arg(n), QString(), 0, 1000u});
    TIniText record;
    menu.WriteTo(record);
    return millisecondsOf([&] {
        menu.WriteTo(record);
        record.ToBytes();
    });
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double fraction = 1;
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments.at(1) == "--fraction") fraction = arguments.at(2).toDouble();
    if (fraction <= 0 || fraction > 1 || (arguments.size() != 1 && arguments.size() != 3)) {
        std::fprintf(stderr, "usage: bench_packageinfo [--fraction F]\n");
        return 2;
    }
    const Shape shapes[] = {
        {"[files] entries", 18000, [](int n) { return fileList("files", n); }},
        {"[setupdata] entries", 18000, [](int n) { return fileList("setupdata", n); }},
        {"[startmenu] shortcuts", 10000, shortcuts},
        {"keys in one section", 40000, oneSection},
        {"sections", 20000, manySections},
    };
    std::printf("%-30s %9s %9s %12s %14s\n", "shape", "bytes", "listed", "fetched", "setup.local");
    for (const Shape& shape : shapes) {
        const int entries = std::max(1, int(shape.entries * fraction));
        const QByteArray text = shape.make(entries);
        int listed = 0;
        const double fetched = asFetched(text, &listed);
        const double local = asSetupLocal(text);
        std::printf("%6d %-23s %9d %9d %9.1f ms %11.1f ms\n", entries, shape.name, int(text.size()), listed,
                    fetched, local);
    }
    const int entries = std::max(1, int(10000 * fraction));
    std::printf("%6d menu entries recorded again %28.1f ms\n", entries, menuRecord(entries));
    return 0;
}
