#pragma once
// A loopback HTTP server on the test's own thread: fixed answers per path,
// paths that never answer, answers that never end, and a count of requests
// per path.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QTcpServer>

class QTcpSocket;

class LoopbackHttpServer : public QObject {
    Q_OBJECT

  public:
    LoopbackHttpServer();
    bool isListening() const { return server.isListening(); }
    QString url(const QString& path) const;

    void answer(const QString& path, int status, const QByteArray& body) { answers[path] = {status, body}; }
    // Takes the request and never answers it.
    void keepSilent(const QString& path) { silent.insert(path); }
    // Answers with a body of no given length that never ends: more is sent
    // each time the last was taken, until the client goes. Deflated, it is
    // said to be compressed ("Content-Encoding: deflate") and unpacks to a
    // thousand times its size: zeros, a MB of them in a kB.
    void answerEndlessly(const QString& path, bool deflated = false) { endless[path] = deflated; }
    int requests(const QString& path) const { return counts.value(path); }
    // Acts as a proxy that wants these credentials (Basic) before it answers.
    void requireProxyCredentials(const QByteArray& userAndPassword) { proxyCredentials = userAndPassword; }
    // Every header block received, in order.
    const QList<QByteArray>& headers() const { return received; }

    // A loopback port on which nothing listens.
    static quint16 refusedPort();

  private:
    void serve(QTcpSocket* socket);
    static void streamEndlessly(QTcpSocket* socket, bool deflated);

    QTcpServer server;
    QMap<QString, QPair<int, QByteArray>> answers;
    QSet<QString> silent;
    QMap<QString, bool> endless;
    QMap<QString, int> counts;
    QList<QPointer<QTcpSocket>> held;
    QByteArray proxyCredentials;
    QList<QByteArray> received;
};
