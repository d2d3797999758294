/*
 * Helpers for tests that drive windows: they encode and write language files, list folders and
 * wait on an event loop.
 */
#include "formsupport.h"

#include "sandbox.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QTimer>

QByteArray utf16Bytes(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

bool writeLanguageFile(const QString& path, const QStringList& lines) {
    return writeFile(path, utf16Bytes(QString(QChar(0xFEFF)) + lines.join("\r\n")));
}

QStringList folderTree(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // The cut drops folder and one slash, so folder comes without a trailing slash: below "/t/a",
    // "/t/a/b/c" becomes "b/c".
    while (it.hasNext())
        entries << it.next().mid(folder.size() + 1);
    entries.sort();
    return entries;
}

bool runEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    look.start(10);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // Looked at first, since a condition already met needs no loop; the last look decides even
    // when the time ran out.
    if (!done()) loop.exec();
    return done();
}
