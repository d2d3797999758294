#pragma once
// The plug-in's settings file while the disk refuses it. What a failed write
// set is set again by the next write, which is tried shortly, until the disk
// takes it. The operator is told in a box once what is not stored, and once
// that it is.
//
// Its timer is its own member: it goes with the plug-in, before the plug-in's
// library is unloaded (a single-shot timer of Qt's would be kept by the event
// dispatcher, and destroyed after the library has gone).

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <mutex>

class cThread;

class cSettingsRetry : public QObject {
  public:
    // `write` writes the file on the GUI thread and reports through failed()
    // and written(); `log` is the plug-in, whose error stream gets the log
    // lines, and `pluginName` names it there.
    cSettingsRetry(const cThread& log, const QString& pluginName, std::function<void()> write);

    // Any thread: a write of `file` failed for `error`. `label` says what
    // was written ("The stored transmitters"), `detail` what of it is not
    // stored; each label is logged and told in a box once until the file is
    // written. The write is tried again.
    void failed(const QString& label, const QString& detail, const QString& file, const QString& error);
    // GUI thread: the file is written, holding what `labels` name (of what
    // failed before); only those are stored, and only those are told.
    void written(const QString& file, const QStringList& labels);
    // GUI thread: `write` shortly, once however often asked.
    void later();
    // Something is not stored.
    bool failing() const;
    // What is not stored, by label, as the last failure said it.
    QStringList notStored() const;

  private:
    void tellFailure(const QString& detail, const QString& file, const QString& error);

    const cThread& log;
    const QString pluginName;
    QTimer timer;
    mutable std::mutex mutex;
    // The details by label; under the mutex.
    QMap<QString, QString> owed;
};
