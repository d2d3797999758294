#pragma once
// A loopback HTTP server on a thread of its own, so that a fetch that holds
// the test's thread is served all the same: fixed answers per path, paths
// that never answer, redirects, answers that never end, the answers of a
// hostile server, and a count of requests per path.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <mutex>

class QTcpSocket;
class QThread;

class LoopbackHttpServer {
  public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    bool isListening() const { return port != 0; }
    QString url(const QString& path) const;

    void answer(const QString& path, int status, const QByteArray& body);
    // Takes the request and never answers it.
    void keepSilent(const QString& path);
    // Sends the client on to another address (302).
    void redirect(const QString& path, const QString& to);
    // Answers with a body of no given length that never ends: more is sent
    // each time the last was taken, until the client goes. Deflated, it is
    // said to be compressed ("Content-Encoding: deflate") and unpacks to a
    // thousand times its size: zeros, a MB of them in a kB.
    void answerEndlessly(const QString& path, bool deflated = false);

    enum class Hostile {
        HeaderLines,       // 400,000 header lines (11 MB), then a short body
        EndlessHeaderLine, // one header line that never ends
        SlowStatusLine,    // a whole short answer, one byte a second
        Reset,             // the request taken, the connection reset
    };
    void answerHostile(const QString& path, Hostile kind);
    // Sends body and closes the connection before the answer is whole:
    // after declaring declared bytes (Content-Length), or with declared 0
    // in chunks, without the last one.
    void answerCutShort(const QString& path, const QByteArray& body, qint64 declared);

    // Sends these bytes as they are, then closes the connection.
    void answerRaw(const QString& path, const QByteArray& bytes);

    int requests(const QString& path) const;
    // Acts as a proxy that wants these credentials (Basic) before it answers.
    void requireProxyCredentials(const QByteArray& userAndPassword);
    // Every header block received, in order.
    QList<QByteArray> headers() const;

    // A loopback port on which nothing listens.
    static quint16 refusedPort();

  private:
    // What is sent for a path: head at once, then piece as the client takes
    // it, count times (for ever when negative), then tail; paced, the head
    // alone, one byte a second. The connection closes after the tail.
    struct Reply {
        Reply(const QByteArray& head = {}, const QByteArray& piece = {}, qint64 count = 0,
              const QByteArray& tail = {})
            : head(head), piece(piece), count(count), tail(tail) {}
        QByteArray head;
        QByteArray piece;
        qint64 count;
        QByteArray tail;
        bool paced = false;
        bool silent = false;
        bool reset = false;
    };
    class Thread;

    void setReply(const QString& path, const Reply& reply);
    void serve(QTcpSocket* socket);
    Reply replyFor(const QString& path, const QByteArray& head);
    static void send(QTcpSocket* socket, const Reply& reply);
    static void resetConnection(QTcpSocket* socket);
    static void sendPaced(QTcpSocket* socket, const QByteArray& bytes);

    // Guards what the test's thread and the server's share (a lock the
    // thread sanitizer sees, unlike Qt's).
    mutable std::mutex mutex;
    QMap<QString, Reply> replies;
    QMap<QString, int> counts;
    QByteArray proxyCredentials;
    QList<QByteArray> received;
    quint16 port = 0;
    std::unique_ptr<Thread> thread;
};
