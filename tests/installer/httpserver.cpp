#include "httpserver.h"

#include <QTcpSocket>

#include <zlib.h>

namespace {
// A body of 64 kB that can follow itself for ever.
QByteArray plainChunk() {
    return QByteArray("endless=").append(QByteArray(1 << 16, 'x')).append('\n');
}

// A deflate stream of zeros that never ends: its start, then a chunk of
// about 64 kB (64 MB of zeros) that can follow itself for ever, since from
// the second MB on what the stream refers back to is zeros only.
QPair<QByteArray, QByteArray> deflatedZeros() {
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray zeros(1 << 20, '\0');
    const auto nextMegabyte = [&] {
        QByteArray out(1 << 16, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
        stream.avail_in = uInt(zeros.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_SYNC_FLUSH);
        out.resize(out.size() - int(stream.avail_out));
        return out;
    };
    const QByteArray start = nextMegabyte();
    const QByteArray megabyte = nextMegabyte();
    deflateEnd(&stream);
    return {start, megabyte.repeated(64)};
}
} // namespace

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
    if (endless.contains(path)) return streamEndlessly(socket, endless.value(path));
    const QPair<int, QByteArray> reply = answers.value(path, {404, QByteArray("not here")});
    const QByteArray reason = reply.first == 200 ? "OK" : "Not Found";
    socket->write("HTTP/1.1 " + QByteArray::number(reply.first) + ' ' + reason +
                  "\r\nContent-Type: text/plain\r\n" + "Content-Length: " +
                  QByteArray::number(reply.second.size()) + "\r\nConnection: close\r\n\r\n" + reply.second);
    socket->disconnectFromHost();
}

void LoopbackHttpServer::streamEndlessly(QTcpSocket* socket, bool deflated) {
    static const QByteArray plain = plainChunk();
    static const QPair<QByteArray, QByteArray> zeros = deflatedZeros();
    const QByteArray& chunk = deflated ? zeros.second : plain;
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" +
                  QByteArray(deflated ? "Content-Encoding: deflate\r\n" : "") + "Connection: close\r\n\r\n");
    if (deflated) socket->write(zeros.first);
    // Only as fast as the client takes it: what is unsent stays small.
    const auto more = [socket, &chunk] {
        if (socket->bytesToWrite() < chunk.size()) socket->write(chunk);
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}
