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
    if (!socket->canReadLine() || socket->property("served").toBool())
        return;
    socket->setProperty("served", true);
    const QList<QByteArray> request = socket->readLine().trimmed().split(' ');
    const QString path = request.size() > 1 ? QString::fromLatin1(request.at(1)) : QString();
    ++counts[path];
    if (silent.contains(path)) {
        held << socket;
        return;
    }
    const QPair<int, QByteArray> reply = answers.value(path, {404, QByteArray("not here")});
    const QByteArray reason = reply.first == 200 ? "OK" : "Not Found";
    socket->write("HTTP/1.1 " + QByteArray::number(reply.first) + ' ' + reason + "\r\nContent-Type: text/plain\r\n" +
                  "Content-Length: " + QByteArray::number(reply.second.size()) + "\r\nConnection: close\r\n\r\n" +
                  reply.second);
    socket->disconnectFromHost();
}
