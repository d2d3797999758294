#pragma once
// A file's whole content, and every content a file shows while something
// writes it.

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

inline QByteArray fileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads a file over and over on a thread of its own, keeping each content
// it finds (empty while it is missing), until finish().
class FileWatch {
  public:
    explicit FileWatch(const QString& path)
        : reader([this, path] {
              // Once at least: a finish() that comes before this thread runs
              // would otherwise report no content at all.
              do {
                  const QByteArray found = fileContents(path);
                  const std::lock_guard<std::mutex> lock(mutex);
                  seen.insert(found);
              } while (!stop);
          }) {}
    ~FileWatch() { finish(); }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    QSet<QByteArray> finish() {
        stop = true;
        if (reader.joinable()) reader.join();
        const std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

  private:
    std::atomic<bool> stop{false};
    std::mutex mutex;
    QSet<QByteArray> seen;
    std::thread reader;
};
