/*
 * Keeps the settings that a failed write left unstored, by label, and repeats the write half a
 * second later. A failure records its label and arms the timer; the timeout runs the callback,
 * which reports back through failed() or written(), so each further failure arms the next try. The
 * mutex covers only the map: log lines and boxes come after it is released.
 */
#include "settingsretry.h"

#include "commandqueue.h"
#include "cthread.h"
#include "diag.h"
#include "userprompt.h"

#include <QCoreApplication>
#include <QThread>

namespace {
// A write that failed is tried again after this long.
constexpr int retryMs = 500;
} // namespace

cSettingsRetry::cSettingsRetry(const cThread& log, const QString& pluginName, std::function<void()> write)
    : log(log), pluginName(pluginName) {
    timer.setSingleShot(true);
    timer.setInterval(retryMs);
    QObject::connect(&timer, &QTimer::timeout, this, [write = std::move(write)] { write(); });
}

void cSettingsRetry::failed(const QString& label, const QString& detail, const QString& file,
                            const QString& error) {
    bool newLabel = false;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Looked up before the assignment below, which would insert the label. A repeated failure
        // replaces the detail silently.
        newLabel = !owed.contains(label);
        owed[label] = detail;
    }
    // Told, so that nobody quits believing it stored; once, not at every try.
    if (newLabel) {
        diag::print(log.errStream(),
                    "%s plugin: %s could not be written to '%s' (%s): trying again until they are\n",
                    pluginName.toUtf8().constData(), label.toUtf8().constData(), file.toUtf8().constData(),
                    error.toUtf8().constData());
        tellFailure(detail, file, error);
    }
    // A QTimer may be started only from its own thread, so a failure on another thread is posted
    // to this object's event loop.
    if (QThread::currentThread() == thread())
        later();
    else
        QMetaObject::invokeMethod(
            this, [this] { later(); }, Qt::QueuedConnection);
}

void cSettingsRetry::tellFailure(const QString& detail, const QString& file, const QString& error) {
    userprompt::Request request;
    request.icon = userprompt::Warning;
    request.title = pluginName + QStringLiteral(" plugin: ") + ::tr("Settings not stored");
    request.text =
        trFormat("The settings file %s cannot be written (%s). Not stored: %s. It is written as soon "
                 "as the disk takes it; should the program end before, this is lost.",
                 {file, error, detail});
    userprompt::tell(request);
}

void cSettingsRetry::written(const QString& file, const QStringList& labels) {
    QMap<QString, QString> stored;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Labels that are not named stay owed: with A and B owed, a write naming A leaves
        // failing() true for B.
        for (const QString& label : labels)
            if (owed.contains(label)) stored.insert(label, owed.take(label));
    }
    // An ordinary write with no failure before it tells nothing.
    if (stored.isEmpty()) return;
    for (const QString& label : stored.keys())
        diag::print(log.errStream(), "%s plugin: %s are written to '%s' now\n",
                    pluginName.toUtf8().constData(), label.toUtf8().constData(), file.toUtf8().constData());
    userprompt::Request request;
    request.icon = userprompt::Information;
    request.title = pluginName + QStringLiteral(" plugin: ") + ::tr("Settings stored");
    request.text = trFormat("The settings file %s is written now. Stored: %s.",
                            {file, QStringList(stored.values()).join(QStringLiteral("; "))});
    userprompt::tell(request);
}

void cSettingsRetry::later() {
    // Starting a running timer would begin its 500 ms anew: requests every 300 ms would put the
    // write off for as long as they came.
    if (!timer.isActive()) timer.start();
}

bool cSettingsRetry::failing() const {
    std::lock_guard<std::mutex> guard(mutex);
    return !owed.isEmpty();
}

QStringList cSettingsRetry::notStored() const {
    std::lock_guard<std::mutex> guard(mutex);
    return owed.values();
}
