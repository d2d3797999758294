// The HTTP fetch against a hostile loopback server: every fetch ends within
// its deadline, holds no more than its bounds, succeeds only on a whole
// answer, stops when asked and names the address that sent what it refuses.

#include "httpclient.h"
#include "httpserver.h"
#include "installererror.h"
#include "sandbox.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <optional>

Q_DECLARE_METATYPE(LoopbackHttpServer::Hostile)
Q_DECLARE_METATYPE(InstallerError::Kind)

namespace {
constexpr int deadlineMs = 3000;

// The error a fetch ended with and how long it took; no error when it
// succeeded.
struct Fetched {
    std::optional<InstallerError> error;
    QByteArray body;
    qint64 elapsedMs = 0;
};

Fetched fetch(const THttpClient& client, const QString& address, const THttpClient::StopCheck& stopped = {}) {
    Fetched fetched;
    QElapsedTimer clock;
    clock.start();
    try {
        fetched.body = client.Get(address, stopped);
    } catch (const InstallerError& error) {
        fetched.error = error;
    }
    fetched.elapsedMs = clock.elapsed();
    return fetched;
}

THttpClient clientWithDeadline() {
    THttpClient client;
    client.timeoutMs = deadlineMs;
    return client;
}

// The same through a proxy at server text and port, as a software file names it.
THttpClient clientThrough(const QString& server, int port) {
    THttpClient client = clientWithDeadline();
    client.proxyEnabled = true;
    client.proxy.server = server;
    client.proxy.port = port;
    return client;
}

int portOf(const LoopbackHttpServer& server) {
    return QUrl(server.url("/")).port();
}
} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT

    InstallerSandbox sandbox;

  private slots:
    void hostileAnswersEndWithinTheDeadline_data() {
        using Hostile = LoopbackHttpServer::Hostile;
        using Kind = InstallerError::Kind;
        QTest::addColumn<Hostile>("hostile");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("400,000 header lines") << Hostile::HeaderLines << Kind::HeaderTooLarge;
        QTest::newRow("one endless header line") << Hostile::EndlessHeaderLine << Kind::HeaderTooLarge;
        QTest::newRow("status line at a byte a second") << Hostile::SlowStatusLine << Kind::Connection;
    }
    void hostileAnswersEndWithinTheDeadline() {
        QFETCH(LoopbackHttpServer::Hostile, hostile);
        QFETCH(InstallerError::Kind, kind);
        LoopbackHttpServer server;
        QVERIFY(server.isListening());
        server.answerHostile("/info.ini", hostile);
        const Fetched fetched = fetch(clientWithDeadline(), server.url("/info.ini"));
        // Past the deadline only a fetch that runs on after it would be.
        QVERIFY2(fetched.elapsedMs < 10 * deadlineMs, qPrintable(QString::number(fetched.elapsedMs)));
        QVERIFY(fetched.error);
        QCOMPARE(fetched.error->kind(), kind);
        QVERIFY2(fetched.error->message().contains(server.url("/info.ini")),
                 qPrintable(fetched.error->message()));
    }

    // A failure is named for what happened: the server out of reach only
    // when no answer began, an answer that came and could not be read, a
    // server or proxy that wants credentials. %1 in the message: the
    // address fetched.
    void failuresSayWhatHappened_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("redirected");
        QTest::addColumn<bool>("throughProxy");
        QTest::addColumn<QString>("address"); // a path on the server, or through the proxy an address
        QTest::addColumn<InstallerError::Kind>("kind");
        QTest::addColumn<QString>("message"); // what the message begins with
        using Kind = InstallerError::Kind;
        const QByteArray badChunk =
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
            "zz\r\nabc\r\n0\r\n\r\n";
        QTest::newRow("malformed chunk size") << badChunk << false << false << "/info.ini" << Kind::General
                                              << "the answer from %1 could not be read: ";
        QTest::newRow("closed before answering")
            << QByteArray() << false << false << "/info.ini" << Kind::Connection << "%1: ";
        QTest::newRow("reset before answering")
            << QByteArray("reset") << false << false << "/info.ini" << Kind::Connection << "%1: ";
        QTest::newRow("reset before answering, after a redirect")
            << QByteArray("reset") << true << false << "/info.ini" << Kind::Connection << "%1: ";
        QTest::newRow("401") << QByteArray(
                                    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
                                    "Content-Length: 0\r\nConnection: close\r\n\r\n")
                             << false << false << "/info.ini" << Kind::AccessDenied
                             << "%1 is refused without credentials the server accepts (HTTP status 401)";
        QTest::newRow("407 from the proxy")
            << QByteArray() << false << true << "http://packages.invalid/info.ini" << Kind::AccessDenied
            << "the proxy refuses to fetch %1 without credentials it accepts (HTTP status 407)";
        QTest::newRow("407 to the proxy's tunnel")
            << QByteArray() << false << true << "https://packages.invalid/info.ini" << Kind::AccessDenied
            << "the proxy refuses to fetch %1 without credentials it accepts (HTTP status 407)";
    }
    void failuresSayWhatHappened() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, redirected);
        QFETCH(bool, throughProxy);
        QFETCH(QString, address);
        QFETCH(InstallerError::Kind, kind);
        QFETCH(QString, message);
        LoopbackHttpServer server;
        const QString answered = redirected ? "/moved.ini" : address;
        if (answer == "reset")
            server.answerHostile(answered, LoopbackHttpServer::Hostile::Reset);
        else
            server.answerRaw(answered, answer);
        if (redirected) server.redirect(address, server.url(answered));
        THttpClient client = throughProxy ? clientThrough("127.0.0.1", portOf(server)) : clientWithDeadline();
        if (throughProxy)
            server.requireProxyCredentials("operator:s3cret");
        else
            address = server.url(address);
        const Fetched fetched = fetch(client, address);
        QVERIFY(fetched.error);
        const QString expected = message.arg(redirected ? server.url(answered) : address);
        QVERIFY2(fetched.error->message().startsWith(expected), qPrintable(fetched.error->message()));
        QCOMPARE(fetched.error->kind(), kind);
    }

    // An answer that declares two different lengths is refused: where it
    // ends cannot be told. The same length twice is taken.
    void declaredLengths_data() {
        QTest::addColumn<QByteArray>("lengths");
        QTest::addColumn<bool>("taken");
        QTest::newRow("one") << QByteArray("Content-Length: 5\r\n") << true;
        QTest::newRow("the same twice") << QByteArray("Content-Length: 5\r\ncontent-length:5\r\n") << true;
        QTest::newRow("5, then 3") << QByteArray("Content-Length: 5\r\nContent-Length: 3\r\n") << false;
        QTest::newRow("3, then 5") << QByteArray("Content-Length: 3\r\nContent-Length: 5\r\n") << false;
    }
    void declaredLengths() {
        QFETCH(QByteArray, lengths);
        QFETCH(bool, taken);
        LoopbackHttpServer server;
        server.answerRaw("/info.ini", "HTTP/1.1 200 OK\r\n" + lengths + "Connection: close\r\n\r\nabcde");
        const Fetched fetched = fetch(clientWithDeadline(), server.url("/info.ini"));
        if (taken) {
            QVERIFY2(!fetched.error, qPrintable(fetched.error ? fetched.error->message() : QString()));
            QCOMPARE(fetched.body, QByteArray("abcde"));
            return;
        }
        QVERIFY2(fetched.error, fetched.body.constData());
        QCOMPARE(fetched.error->kind(), InstallerError::Kind::General);
        QCOMPARE(fetched.error->message(),
                 "the answer from " + server.url("/info.ini") + " declares two different lengths");
    }

    // The header's byte bound alone: a few long lines, far fewer than the
    // line bound, are taken up to 64 KiB with the status line and the blank
    // line that ends them, and refused one byte past it.
    void headerByteBound_data() {
        QTest::addColumn<int>("headerBytes");
        QTest::addColumn<bool>("taken");
        QTest::newRow("64 KiB") << 65536 << true;
        QTest::newRow("64 KiB and a byte") << 65537 << false;
    }
    void headerByteBound() {
        QFETCH(int, headerBytes);
        QFETCH(bool, taken);
        const QByteArray status = "HTTP/1.1 200 OK\r\n";
        const QByteArray fixed = "Content-Length: 2\r\nConnection: close\r\n";
        QByteArray fillers;
        for (int left = headerBytes - status.size() - fixed.size() - 2; left > 0;) {
            const QByteArray name = "X-Filler-" + QByteArray::number(fillers.count('\n')) + ": ";
            const int line = qMin(left, 30000);
            fillers += name + QByteArray(line - name.size() - 2, 'x') + "\r\n";
            left -= line;
        }
        const QByteArray header = status + fixed + fillers + "\r\n";
        QCOMPARE(header.size(), headerBytes);
        QVERIFY(header.count('\n') < 10);
        LoopbackHttpServer server;
        server.answerRaw("/info.ini", header + "ok");
        const Fetched fetched = fetch(clientWithDeadline(), server.url("/info.ini"));
        if (taken) {
            QVERIFY2(!fetched.error, qPrintable(fetched.error ? fetched.error->message() : QString()));
            QCOMPARE(fetched.body, QByteArray("ok"));
            return;
        }
        QVERIFY(fetched.error);
        QCOMPARE(fetched.error->kind(), InstallerError::Kind::HeaderTooLarge);
    }

    // Memory that runs out in the middle of a fetch is named as such, not
    // as a header too large: the header here, a line of 40 kB, is within its
    // bound and is taken where memory is left.
    void memoryShortageIsNamed() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("a sanitizer's allocator does not run in an address space held this short");
#endif
        LoopbackHttpServer server;
        server.answerRaw("/info.ini", "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(40000, 'x') +
                                          "\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        QCOMPARE(fetch(clientWithDeadline(), server.url("/info.ini")).body, QByteArray("ok"));
        QProcess fetcher;
        fetcher.start(FETCH_IN_SHORT_MEMORY_PROGRAM, {server.url("/first"), server.url("/info.ini")});
        QVERIFY(fetcher.waitForFinished(120000));
        QCOMPARE(fetcher.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(fetcher.readAllStandardOutput()).trimmed(),
                 "InstallerError: there was not memory enough to fetch " + server.url("/info.ini"));
    }

    // Fewer bytes than declared, or chunks without the last one: what came
    // is not taken for the whole answer.
    void answerCutShortFails_data() {
        QTest::addColumn<qint64>("declared");
        QTest::newRow("declaring 300,000 bytes, closed after 100") << qint64(300000);
        QTest::newRow("chunked, closed before the last chunk") << qint64(0);
    }
    void answerCutShortFails() {
        QFETCH(qint64, declared);
        LoopbackHttpServer server;
        server.answerCutShort("/info.ini", QByteArray(100, 'a'), declared);
        // A fetch that waited for the rest would end at the deadline, not
        // on the closed connection.
        THttpClient client;
        client.timeoutMs = 60000;
        const Fetched fetched = fetch(client, server.url("/info.ini"));
        QVERIFY2(fetched.error, fetched.body.constData());
        QCOMPARE(fetched.error->kind(), InstallerError::Kind::General);
        QVERIFY2(fetched.error->message().startsWith("the answer from " + server.url("/info.ini") + " ended"),
                 qPrintable(fetched.error->message()));
        QVERIFY(fetched.elapsedMs < client.timeoutMs / 2);
    }

    // The address named is the one that sent the answer, the user's name and
    // password left out; the fetch goes only to http and https addresses,
    // redirects included.
    void redirects_data() {
        QTest::addColumn<QString>("to");
        QTest::addColumn<InstallerError::Kind>("kind");
        QTest::newRow("to an endless answer") << "/endless" << InstallerError::Kind::TooLarge;
        QTest::newRow("to an endless header line")
            << "/endless-header" << InstallerError::Kind::HeaderTooLarge;
        QTest::newRow("to a file") << "file:///etc/hostname" << InstallerError::Kind::General;
    }
    void redirects() {
        QFETCH(QString, to);
        QFETCH(InstallerError::Kind, kind);
        LoopbackHttpServer server;
        server.answerEndlessly("/endless");
        server.answerHostile("/endless-header", LoopbackHttpServer::Hostile::EndlessHeaderLine);
        QString target = to.startsWith('/') ? server.url(to) : to;
        server.redirect("/info.ini", target.replace("127.0.0.1", "operator:s3cret@127.0.0.1"));
        const Fetched fetched = fetch(clientWithDeadline(), server.url("/info.ini"));
        QVERIFY(fetched.error);
        QCOMPARE(fetched.error->kind(), kind);
        if (to.startsWith('/')) {
            QCOMPARE(fetched.error->subject(), server.url(to));
            QVERIFY2(fetched.error->message().contains(server.url(to)), qPrintable(fetched.error->message()));
        }
        QVERIFY2(!fetched.error->message().contains("s3cret"), qPrintable(fetched.error->message()));
        QCOMPARE(server.requests("/info.ini"), 1);
    }

    // Asked while nothing arrives, the fetch ends at once.
    void stopEndsTheFetch() {
        LoopbackHttpServer server;
        server.answerHostile("/info.ini", LoopbackHttpServer::Hostile::SlowStatusLine);
        THttpClient client;
        QElapsedTimer sinceStart;
        sinceStart.start();
        const Fetched fetched =
            fetch(client, server.url("/info.ini"), [&] { return sinceStart.elapsed() > 1000; });
        QVERIFY(fetched.error);
        QCOMPARE(fetched.error->kind(), InstallerError::Kind::Stopped);
        // Unheard, the stop would leave the fetch to its deadline.
        QVERIFY2(fetched.elapsedMs < client.timeoutMs / 2, qPrintable(QString::number(fetched.elapsedMs)));
    }

    // Root's environment does not divert the fetch to a proxy of its own:
    // without the software file's proxy there is none.
    void noProxyButTheSoftwareFiles_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::newRow("http_proxy") << QByteArray("http_proxy");
        QTest::newRow("all_proxy") << QByteArray("all_proxy");
        QTest::newRow("ALL_PROXY") << QByteArray("ALL_PROXY");
    }
    void noProxyButTheSoftwareFiles() {
        QFETCH(QByteArray, variable);
        LoopbackHttpServer server;
        server.answer("/info.ini", 200, "[general]\n");
        LoopbackHttpServer elsewhere;
        const ScopedVariable proxy(variable.constData(), elsewhere.url("").toUtf8());
        const Fetched fetched = fetch(clientWithDeadline(), server.url("/info.ini"));
        QVERIFY(!fetched.error);
        QCOMPARE(fetched.body, QByteArray("[general]\n"));
        QCOMPARE(elsewhere.headers().size(), 0);
    }

    // A proxy server text that is a host name, an IPv4 address or an IPv6
    // address (in brackets or not) is taken: the fetch goes to that proxy. Where it
    // cannot be reached, the error names the proxy as setup quotes it, not
    // as libcurl would.
    void acceptedProxyText_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("listening");
        QTest::newRow("IPv4 address") << "127.0.0.1" << true;
        QTest::newRow("host name") << "localhost" << true;
        QTest::newRow("host name in capitals") << "LOCALHOST" << true;
        QTest::newRow("IPv4 address, nothing there") << "127.0.0.1" << false;
        QTest::newRow("IPv6 address, nothing there") << "[::1]" << false;
        QTest::newRow("IPv6 address without brackets, nothing there") << "::1" << false;
    }
    void acceptedProxyText() {
        QFETCH(QString, server);
        QFETCH(bool, listening);
        LoopbackHttpServer proxy;
        proxy.answer("/info.ini", 200, "through the proxy");
        const int port = listening ? portOf(proxy) : LoopbackHttpServer::refusedPort();
        const QString address = "http://packages.invalid/info.ini";
        const Fetched fetched = fetch(clientThrough(server, port), address);
        if (listening) {
            QVERIFY2(!fetched.error, qPrintable(fetched.error ? fetched.error->message() : QString()));
            QCOMPARE(fetched.body, QByteArray("through the proxy"));
            return;
        }
        QVERIFY(fetched.error);
        QCOMPARE(fetched.error->kind(), InstallerError::Kind::Connection);
        QCOMPARE(fetched.error->message(), QStringLiteral("%1: Couldn't connect to server (through the proxy "
                                                          "\"%2\" port %3)")
                                               .arg(address, server)
                                               .arg(port));
    }

    // A proxy text that is no host, or a proxy without a port, is refused
    // before anything is sent; the text is quoted as it is, but for what
    // stands before an "@" (a password written into it).
    void refusedProxyText_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("%00") << "%00" << 3128 << "the proxy \"%00\" port 3128 is no host and port";
        // A zone id takes any text, libcurl would refuse it quoting it whole.
        QTest::newRow("IPv6 address with a zone id and a password")
            << "[::1%25u:s3cret@h]" << 3128 << "the proxy \"@h]\" port 3128 is no host and port";
        QTest::newRow("IPv6 address with a zone id")
            << "[fe80::1%25eth0]" << 3128 << "the proxy \"[fe80::1%25eth0]\" port 3128 is no host and port";
        QTest::newRow("IPv6 address with a zone id, no brackets")
            << "fe80::1%eth0" << 3128 << "the proxy \"fe80::1%eth0\" port 3128 is no host and port";
        QTest::newRow("no IPv6 address in brackets")
            << "[v1.x]" << 3128 << "the proxy \"[v1.x]\" port 3128 is no host and port";
        QTest::newRow("IPv4 address of three parts")
            << "127.1.1" << 3128 << "the proxy \"127.1.1\" port 3128 is no host and port";
        QTest::newRow("IPv4 address with a leading zero")
            << "127.0.0.010" << 3128 << "the proxy \"127.0.0.010\" port 3128 is no host and port";
        QTest::newRow("IPv4 address beyond 255")
            << "127.0.0.256" << 3128 << "the proxy \"127.0.0.256\" port 3128 is no host and port";
        // Forms the system reads as an address, which a URL turns into 127.0.0.1.
        QTest::newRow("IPv4 address as one hexadecimal number")
            << "0x7f000001" << 3128 << "the proxy \"0x7f000001\" port 3128 is no host and port";
        QTest::newRow("IPv4 address with a hexadecimal last part")
            << "127.0.0.0x1" << 3128 << "the proxy \"127.0.0.0x1\" port 3128 is no host and port";
        QTest::newRow("IPv4 address of two parts, the last hexadecimal")
            << "127.0x1" << 3128 << "the proxy \"127.0x1\" port 3128 is no host and port";
        QTest::newRow("one number beyond 32 bits")
            << "4294967296" << 3128 << "the proxy \"4294967296\" port 3128 is no host and port";
        QTest::newRow("one number of eleven digits")
            << "99999999999" << 3128 << "the proxy \"99999999999\" port 3128 is no host and port";
        QTest::newRow("one hexadecimal number beyond 32 bits")
            << "0x100000000" << 3128 << "the proxy \"0x100000000\" port 3128 is no host and port";
        QTest::newRow("a name ending in a number beyond 32 bits")
            << "proxy.4294967296" << 3128 << "the proxy \"proxy.4294967296\" port 3128 is no host and port";
        QTest::newRow("a name ending in a hexadecimal number")
            << "proxy.0x1" << 3128 << "the proxy \"proxy.0x1\" port 3128 is no host and port";
        // A URL decodes the part and encodes it again, as another name.
        QTest::newRow("a name a URL rewrites")
            << "xn---1127.example.com" << 3128
            << "the proxy \"xn---1127.example.com\" is no host name as written: it would be used as "
               "\"xn--b21b.example.com\"";
        QTest::newRow("host name with an underscore")
            << "proxy_1.lan" << 3128 << "the proxy \"proxy_1.lan\" port 3128 is no host and port";
        QTest::newRow("%1%2") << "%1%2" << 3128 << "the proxy \"%1%2\" port 3128 is no host and port";
        QTest::newRow("user and password") << "operator:s3cret@proxy.lan" << 3128
                                           << "the proxy \"@proxy.lan\" port 3128 is no host and port";
        QTest::newRow("an address with an @ in its password")
            << "http://operator:s3@cret@proxy.lan:3128/" << 3128
            << "the proxy \"@proxy.lan:3128/\" port 3128 is no host and port";
        QTest::newRow("port 0") << "proxy.lan" << 0 << "the proxy \"proxy.lan\" has no port";
        QTest::newRow("port 0, user and password")
            << "operator:s3cret@proxy.lan" << 0 << "the proxy \"@proxy.lan\" port 0 is no host and port";
        QTest::newRow("port -1") << "proxy.lan" << -1
                                 << "the proxy \"proxy.lan\" port -1 is no host and port";
        QTest::newRow("port 65536") << "proxy.lan" << 65536
                                    << "the proxy \"proxy.lan\" port 65536 is no host and port";
    }
    void refusedProxyText() {
        QFETCH(QString, server);
        QFETCH(int, port);
        QFETCH(QString, message);
        LoopbackHttpServer target;
        const Fetched fetched = fetch(clientThrough(server, port), target.url("/info.ini"));
        QVERIFY(fetched.error);
        QCOMPARE(fetched.error->kind(), InstallerError::Kind::Address);
        QCOMPARE(fetched.error->message(), message);
        QCOMPARE(target.headers().size(), 0);
    }

    // With the software file's proxy enabled, every address goes through
    // it: root's no_proxy does not send the fetch past it.
    void theSoftwareFilesProxyForEveryAddress_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("no_proxy=127.0.0.1") << QByteArray("no_proxy") << QByteArray("127.0.0.1");
        QTest::newRow("NO_PROXY=*") << QByteArray("NO_PROXY") << QByteArray("*");
        QTest::newRow("no_proxy=*") << QByteArray("no_proxy") << QByteArray("*");
    }
    void theSoftwareFilesProxyForEveryAddress() {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        LoopbackHttpServer server;
        server.answer("/info.ini", 200, "direct");
        LoopbackHttpServer proxy;
        proxy.answer("/info.ini", 200, "through the proxy");
        const ScopedVariable noProxy(variable.constData(), value);
        const Fetched fetched = fetch(clientThrough("127.0.0.1", portOf(proxy)), server.url("/info.ini"));
        QVERIFY2(!fetched.error, qPrintable(fetched.error ? fetched.error->message() : QString()));
        QCOMPARE(fetched.body, QByteArray("through the proxy"));
        QCOMPARE(proxy.headers().size(), 1);
        QVERIFY(proxy.headers().first().startsWith("GET " + server.url("/info.ini").toUtf8() + " "));
        QCOMPARE(server.headers().size(), 0);
    }
};

PELVORA_TEST_MAIN_CORE(TestHttpClient)
#include "tst_httpclient.moc"
