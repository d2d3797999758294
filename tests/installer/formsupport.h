#pragma once
// What the tests of the installation programs' texts and windows share:
// language files as the programs read them, a look at a folder tree and at
// a window's widgets by their object names.

#include <QByteArray>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// UTF-16 little-endian bytes of a text, without a byte-order mark.
QByteArray utf16Bytes(const QString& text);

// A byte-order mark, then the lines with CR LF between them.
bool writeLanguageFile(const QString& path, const QStringList& lines);

// Runs an event loop, as the program does, until done() says so or the time
// is up; whether done() says so. Unlike QTest's waits it sleeps between no
// two events, so a run that hands over many log lines takes its own time.
bool runEventsUntil(const std::function<bool()>& done, int timeoutMs);

// Every file and folder below folder, relative to it, sorted.
QStringList folderTree(const QString& folder);

template <typename T> T* child(QWidget& form, const char* name) {
    T* widget = form.findChild<T*>(name);
    if (!widget) qWarning("no widget %s", name);
    return widget;
}

// The lines of a window's log_memo.
inline QStringList logLines(QWidget& form) {
    return child<QPlainTextEdit>(form, "log_memo")->toPlainText().split('\n');
}
