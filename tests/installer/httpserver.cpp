/*
 * Answers HTTP requests on the loopback address from a table of prepared replies. The constructor
 * starts a thread and waits for its port; on that thread serve gathers a request's bytes, replyFor
 * records the request and picks the reply, and send, sendPaced or resetConnection carries it out.
 * The test's thread fills the table through setReply and reads the counts and headers, both sides
 * under one mutex. The reply is copied out under that lock, so sending holds no lock and a later
 * setReply affects later requests alone.
 */
#include "httpserver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <zlib.h>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>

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
        // The sync flush ends the output on a byte boundary and writes no final block, so the
        // pieces can be joined and the stream stays open.
        deflate(&stream, Z_SYNC_FLUSH);
        out.resize(out.size() - int(stream.avail_out));
        return out;
    };
    // The first output carries the stream's header and is sent once; the second has none, which
    // lets it be repeated.
    const QByteArray start = nextMegabyte();
    const QByteArray megabyte = nextMegabyte();
    deflateEnd(&stream);
    return {start, megabyte.repeated(64)};
}

// Ends without the empty line, so a caller can add headers before it. With no length given, the
// body lasts until the connection closes.
const QByteArray okHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n";

// Headers are either empty or lines that each end in CR LF, since Content-Length follows them
// directly.
QByteArray whole(int status, const QByteArray& reason, const QByteArray& headers, const QByteArray& body) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + headers +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

// Serves on its own event loop; the sockets go with the listening server
// when the loop ends.
class LoopbackHttpServer::Thread : public QThread {
  public:
    explicit Thread(LoopbackHttpServer* owner) : owner(owner) {}

    // The port once the loop serves, 0 when it cannot listen.
    quint16 waitForPort() {
        std::unique_lock<std::mutex> lock(startMutex);
        // The condition is tested before waiting too, so a thread that was ready earlier is not
        // missed.
        startCondition.wait_for(lock, std::chrono::minutes(1), [this] { return started; });
        return listeningPort;
    }

  protected:
    void run() override {
        QTcpServer server;
        // Port 0 lets the system pick a free one, so servers running side by side do not collide.
        server.listen(QHostAddress::LocalHost, 0);
        // The server and its sockets belong to this thread and are the context of the handlers, so
        // serve runs here and not on the test's thread.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { owner->serve(socket); });
        });
        // Told from within the loop: a quit that follows is not lost.
        QTimer::singleShot(0, &server, [this, &server] {
            std::lock_guard<std::mutex> lock(startMutex);
            listeningPort = server.serverPort();
            started = true;
            startCondition.notify_all();
        });
        exec();
    }

  private:
    LoopbackHttpServer* const owner;
    std::mutex startMutex;
    std::condition_variable startCondition;
    // Guarded by startMutex, as is listeningPort. It is set even when listening failed, so the
    // wait ends at once with port 0.
    bool started = false;
    quint16 listeningPort = 0;
};

// The thread is the last member declared, so the mutex and the tables it uses exist before it
// starts.
LoopbackHttpServer::LoopbackHttpServer() : thread(std::make_unique<Thread>(this)) {
    thread->start();
    port = thread->waitForPort();
}

LoopbackHttpServer::~LoopbackHttpServer() {
    thread->quit();
    // Going on would destroy members that the running thread still uses.
    if (!thread->wait(60000)) qFatal("the loopback HTTP server does not end");
    // The thread's last use of what it shares released this lock; taking it
    // orders that use before the members go (Qt's join is not seen by the
    // thread sanitizer).
    std::lock_guard<std::mutex> lock(mutex);
}

QString LoopbackHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

quint16 LoopbackHttpServer::refusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before the close, because a server that no longer listens reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void LoopbackHttpServer::setReply(const QString& path, const Reply& reply) {
    std::lock_guard<std::mutex> lock(mutex);
    replies[path] = reply;
}

void LoopbackHttpServer::answer(const QString& path, int status, const QByteArray& body) {
    setReply(path, {whole(status, status == 200 ? "OK" : "Not Found", "Content-Type: text/plain\r\n", body)});
}

void LoopbackHttpServer::keepSilent(const QString& path) {
    Reply silent;
    silent.silent = true;
    setReply(path, silent);
}

void LoopbackHttpServer::redirect(const QString& path, const QString& to) {
    setReply(path, {whole(302, "Found", "Location: " + to.toUtf8() + "\r\n", QByteArray())});
}

void LoopbackHttpServer::answerEndlessly(const QString& path, bool deflated) {
    // Built once, at the first call, and shared by the replies made from it. The count of -1 below
    // keeps the piece coming, so no tail is needed.
    static const QByteArray plain = plainChunk();
    static const QPair<QByteArray, QByteArray> zeros = deflatedZeros();
    if (deflated)
        setReply(path, {okHead + "Content-Encoding: deflate\r\n\r\n" + zeros.first, zeros.second, -1});
    else
        setReply(path, {okHead + "\r\n", plain, -1});
}

void LoopbackHttpServer::answerHostile(const QString& path, Hostile kind) {
    switch (kind) {
    case Hostile::HeaderLines:
        // A piece is 1,000 lines of 28 bytes, sent 400 times: 400,000 lines, 11.2 million bytes.
        // The tail then completes the header block.
        setReply(path, {okHead, QByteArray("X-Filler: 0123456789abcdef\r\n").repeated(1000), 400,
                        "Content-Length: 2\r\n\r\nok"});
        break;
    case Hostile::EndlessHeaderLine:
        setReply(path, {okHead + "X-Endless: ", QByteArray(1 << 16, 'x'), -1});
        break;
    case Hostile::SlowStatusLine: {
        // The answer is 59 bytes long: the first goes out at once, the last after 58 seconds.
        Reply slow{whole(200, "OK", QByteArray(), "ok")};
        slow.paced = true;
        setReply(path, slow);
        break;
    }
    case Hostile::Reset: {
        Reply reset;
        reset.reset = true;
        setReply(path, reset);
        break;
    }
    }
}

void LoopbackHttpServer::answerCutShort(const QString& path, const QByteArray& body, qint64 declared) {
    // The answer is short only if declared exceeds the body's size: 100 declared for a body of 10
    // leaves the client waiting for 90 bytes.
    if (declared > 0) {
        setReply(path, {okHead + "Content-Length: " + QByteArray::number(declared) + "\r\n\r\n" + body});
        return;
    }
    // A chunk for every 64 bytes, and no last chunk ("0") after them.
    QByteArray chunks;
    for (int at = 0; at < body.size(); at += 64) {
        const QByteArray chunk = body.mid(at, 64);
        // Chunk sizes are written in hexadecimal: a body of 100 bytes goes out as chunks "40" (64)
        // and "24" (36).
        chunks += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    setReply(path, {okHead + "Transfer-Encoding: chunked\r\n\r\n" + chunks});
}

void LoopbackHttpServer::answerRaw(const QString& path, const QByteArray& bytes) {
    setReply(path, {bytes});
}

int LoopbackHttpServer::requests(const QString& path) const {
    std::lock_guard<std::mutex> lock(mutex);
    // A path not asked for yet gives 0. Silent, reset and refused requests count as well.
    return counts.value(path);
}

void LoopbackHttpServer::requireProxyCredentials(const QByteArray& userAndPassword) {
    std::lock_guard<std::mutex> lock(mutex);
    proxyCredentials = userAndPassword;
}

QList<QByteArray> LoopbackHttpServer::headers() const {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

void LoopbackHttpServer::serve(QTcpSocket* socket) {
    // A request may arrive in several pieces, so what has come so far is kept on the socket until
    // the empty line is there.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    // The request is taken out of the buffer, or the next bytes to arrive would have it answered
    // again.
    socket->setProperty("buffer", buffer.mid(end + 4));
    const QByteArray head = buffer.left(end);
    const QList<QByteArray> request = head.left(head.indexOf("\r\n")).split(' ');
    QString path = request.size() > 1 ? QString::fromLatin1(request.at(1)) : QString();
    // A proxy is asked for the whole address.
    if (path.startsWith("http://")) path = path.mid(path.indexOf('/', 7));
    const Reply reply = replyFor(path, head);
    if (reply.reset) return resetConnection(socket);
    if (!reply.silent) send(socket, reply);
}

// Closed with no time to linger: the client gets a reset, not an end.
void LoopbackHttpServer::resetConnection(QTcpSocket* socket) {
    const linger none{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &none, sizeof none);
    // The linger option has to be set before this, since abort closes the socket at once and drops
    // what is unsent.
    socket->abort();
}

LoopbackHttpServer::Reply LoopbackHttpServer::replyFor(const QString& path, const QByteArray& head) {
    std::lock_guard<std::mutex> lock(mutex);
    // Recorded before the credentials are looked at, so a request refused with 407 shows in
    // requests() and headers() too.
    received << head;
    ++counts[path];
    // The credentials are "user:password" before encoding: "u:p" is expected as "dTpw".
    const QByteArray expected = "Proxy-Authorization: Basic " + proxyCredentials.toBase64();
    if (!proxyCredentials.isEmpty() && !head.contains(expected))
        return {whole(407, "Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"test\"\r\n",
                      QByteArray())};
    return replies.value(path, {whole(404, "Not Found", "Content-Type: text/plain\r\n", "not here")});
}

void LoopbackHttpServer::send(QTcpSocket* socket, const Reply& reply) {
    if (reply.paced) return sendPaced(socket, reply.head);
    socket->write(reply.head);
    if (reply.count == 0) {
        socket->write(reply.tail);
        // Closes only after the bytes already written have gone out.
        socket->disconnectFromHost();
        return;
    }
    // Shared, because the connection below holds a copy of the lambda and both copies must count
    // down the same number.
    auto left = std::make_shared<qint64>(reply.count);
    // Only as fast as the client takes it: what is unsent stays small.
    const auto more = [socket, reply, left] {
        // A new piece is written only while less than one is unsent, so fewer than two wait in
        // memory. At 0 the tail has been sent, and later signals do nothing; a negative count is
        // not lowered and so does not get there.
        if (*left == 0 || socket->bytesToWrite() >= reply.piece.size()) return;
        socket->write(reply.piece);
        if (*left > 0 && --*left == 0) {
            socket->write(reply.tail);
            socket->disconnectFromHost();
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    // Sends the first piece; the bytesWritten signals bring on the others.
    more();
}

void LoopbackHttpServer::sendPaced(QTcpSocket* socket, const QByteArray& bytes) {
    // Owned by the socket, so it goes when the socket does.
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<int>(0);
    const auto next = [socket, bytes, sent, timer] {
        // Reached one tick after the last byte, which closes the connection a second later.
        if (*sent == bytes.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(bytes.mid((*sent)++, 1));
    };
    QObject::connect(timer, &QTimer::timeout, socket, next);
    // Once the client has gone, no more bytes are written to the closed socket.
    QObject::connect(socket, &QTcpSocket::disconnected, timer, &QTimer::stop);
    timer->start(1000);
    next();
}
