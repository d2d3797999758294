#pragma once
// What the tests of the installation programs' texts and windows share:
// language files as the programs read them, a look at a folder tree and at
// a window's widgets by their object names.

#include <QByteArray>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

// UTF-16 little-endian bytes of a text, without a byte-order mark.
QByteArray utf16Bytes(const QString& text);

// A byte-order mark, then the lines with CR LF between them.
bool writeLanguageFile(const QString& path, const QStringList& lines);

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
