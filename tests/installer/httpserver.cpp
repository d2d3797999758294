#include "httpserver.h"

#include <QTcpSocket>

LoopbackHttpServer::LoopbackHttpServer() {
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

QString LoopbackHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
}

quint16 LoopbackHttpServer::refusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void LoopbackHttpServer::serve(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    socket->setProperty("buffer", buffer.mid(end + 4));
    const QByteArray head = buffer.left(end);
    received << head;
    const QList<QByteArray> request = head.left(head.indexOf("\r\n")).split(' ');
    QString path = request.size() > 1 ? QString::fromLatin1(request.at(1)) : QString();
    // A proxy is asked for the whole address.
    if (path.startsWith("http://")) path = path.mid(path.indexOf('/', 7));
    ++counts[path];
    if (silent.contains(path)) {
        held << socket;
        return;
    }
    const QByteArray expected = "Proxy-Authorization: Basic " + proxyCredentials.toBase64();
    if (!proxyCredentials.isEmpty() && !head.contains(expected)) {
        socket->write(
            "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
            "Content-Length: 0\r\n\r\n");
        return;
    }
    const QPair<int, QByteArray> reply = answers.value(path, {404, QByteArray("not here")});
    const QByteArray reason = reply.first == 200 ? "OK" : "Not Found";
    socket->write("HTTP/1.1 " + QByteArray::number(reply.first) + ' ' + reason +
                  "\r\nContent-Type: text/plain\r\n" + "Content-Length: " +
                  QByteArray::number(reply.second.size()) + "\r\nConnection: close\r\n\r\n" + reply.second);
    socket->disconnectFromHost();
}
