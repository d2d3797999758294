#include "httpclient.h"

#include "installererror.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// How soon a stop is seen while nothing arrives.
constexpr int pollMs = 100;

struct EasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiFree {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;

[[noreturn]] void failWith(const QString& why) {
    throw InstallerError(InstallerError::Kind::General, why);
}

// libcurl's memory comes through these, which count the allocations that
// fail: libcurl (before 8.6) ends a header line past its own buffer as out
// of memory too, and only a failed allocation tells a true shortage apart.
// One count for the process: setup fetches one thing at a time.
std::atomic<long> failedAllocations{0};

void* counted(void* memory, size_t size) {
    if (!memory && size != 0) ++failedAllocations;
    return memory;
}
void* curlMalloc(size_t size) {
    return counted(std::malloc(size), size);
}
void* curlRealloc(void* memory, size_t size) {
    return counted(std::realloc(memory, size), size);
}
void* curlCalloc(size_t count, size_t size) {
    return counted(std::calloc(count, size), count * size);
}
char* curlStrdup(const char* text) {
    return static_cast<char*>(counted(::strdup(text), 1));
}
void curlFree(void* memory) {
    std::free(memory);
}

// Once per process, whichever thread fetches first.
void initialiseLibrary() {
    static const CURLcode initialised =
        curl_global_init_mem(CURL_GLOBAL_DEFAULT, curlMalloc, curlFree, curlRealloc, curlStrdup, curlCalloc);
    if (initialised != CURLE_OK)
        failWith(QStringLiteral("the HTTP library cannot start: %1").arg(curl_easy_strerror(initialised)));
}

template <typename Value> void setOption(CURL* easy, CURLoption option, Value value) {
    const CURLcode result = curl_easy_setopt(easy, option, value);
    if (result != CURLE_OK)
        failWith(QStringLiteral("the HTTP library refuses option %1: %2")
                     .arg(int(option))
                     .arg(curl_easy_strerror(result)));
}

// What has arrived, counted against the bounds as libcurl hands it over.
struct Arrived {
    QByteArray body;
    qint64 headerBytes = 0;
    int headerLines = 0;
    bool headerTooLarge = false;
    bool bodyTooLarge = false;
    // The status line of an answer to the request last sent has come: the
    // server was reached.
    bool answerBegun = false;
    // The header of the answer now arriving (trailers after its body are
    // none of it) and the length it declares, -1 while it declares none.
    bool inHeader = false;
    qint64 declaredLength = -1;
    bool lengthsDiffer = false;
};

// Before each request, redirects and the request through a proxy's tunnel
// included.
int requestGoes(void* context, char*, char*, int, int) {
    static_cast<Arrived*>(context)->answerBegun = false;
    return CURL_PREREQFUNC_OK;
}

// A Content-Length line of an answer's header, checked against one before
// it: two different lengths leave no way to tell where the answer ends, and
// HTTP/1.1 has a recipient refuse it. The same length again is harmless.
void noteDeclaredLength(const QByteArray& line, Arrived* arrived) {
    const int colon = line.indexOf(':');
    if (colon < 0 || line.left(colon).compare("content-length", Qt::CaseInsensitive) != 0) return;
    bool number = false;
    const qint64 length = line.mid(colon + 1).trimmed().toLongLong(&number);
    // What is no length is libcurl's to refuse.
    if (!number || length < 0) return;
    if (arrived->declaredLength >= 0 && arrived->declaredLength != length) arrived->lengthsDiffer = true;
    arrived->declaredLength = length;
}

// libcurl ends the transfer when a callback takes less than it was given.
size_t takeHeaderLine(char* data, size_t size, size_t count, void* context) {
    auto* arrived = static_cast<Arrived*>(context);
    const size_t bytes = size * count;
    arrived->headerBytes += qint64(bytes);
    ++arrived->headerLines;
    arrived->headerTooLarge =
        arrived->headerBytes > THttpClient::MaxHeader || arrived->headerLines > THttpClient::MaxHeaderLines;
    if (arrived->headerTooLarge) return 0;
    const QByteArray line = QByteArray::fromRawData(data, int(bytes));
    if (line.startsWith("HTTP/")) {
        arrived->answerBegun = true;
        arrived->inHeader = true;
        arrived->declaredLength = -1;
    } else if (line.trimmed().isEmpty()) {
        arrived->inHeader = false;
    } else if (arrived->inHeader) {
        noteDeclaredLength(line, arrived);
    }
    return arrived->lengthsDiffer ? 0 : bytes;
}

size_t takeBody(char* data, size_t size, size_t count, void* context) {
    auto* arrived = static_cast<Arrived*>(context);
    const size_t bytes = size * count;
    if (arrived->body.size() + qint64(bytes) > THttpClient::MaxAnswer) {
        arrived->bodyTooLarge = true;
        return 0;
    }
    // A declared length within the bound is held from the start: grown by
    // doubling, a body just under the bound passes through every size below.
    if (arrived->body.isEmpty() && arrived->declaredLength > 0 &&
        arrived->declaredLength <= THttpClient::MaxAnswer)
        arrived->body.reserve(int(arrived->declaredLength));
    arrived->body.append(data, int(bytes));
    return bytes;
}

// A proxy text as messages quote it: what stands before an "@" (a user
// name and password written into it) left out.
QString quotedProxy(const QString& server) {
    const int at = server.lastIndexOf(QLatin1Char('@'));
    return QLatin1Char('"') + (at < 0 ? server : server.mid(at)) + QLatin1Char('"');
}

// Letters, digits and inner hyphens, 1 to 63 of them.
bool isHostLabel(const QString& label) {
    if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) ||
        label.endsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : label)
        if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == QLatin1Char('-'))) return false;
    return true;
}

// A part of a name that the system or a URL reads as a number: decimal
// digits, or hexadecimal ones after "0x", of any length.
bool isNumberPart(const QString& label) {
    const bool hexadecimal = label.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QStringRef digits = label.midRef(hexadecimal ? 2 : 0);
    return !label.isEmpty() && std::all_of(digits.cbegin(), digits.cend(), [hexadecimal](QChar c) {
        return c.unicode() < 128 && (hexadecimal ? std::isxdigit(c.unicode()) : std::isdigit(c.unicode()));
    });
}

// An address in the one form the system writes it in: four decimal parts
// for IPv4, the standard text for IPv6.
bool isAddress(int family, const QByteArray& text) {
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(family, text.constData(), address) == 1;
}

// A proxy server text as setup takes it: a host name, an IPv4 address in
// four decimal parts, or an IPv6 address. What else a URL's host
// may be is refused: a zone id ("%25...") takes any text, a user name and
// password among it, and libcurl refuses that quoting it whole; an
// address in another form (one number, hexadecimal or octal parts, fewer
// parts: 0x7f000001, 127.0.0.0x1, 127.1) means what the system makes of it,
// and a URL turns it into an address that no one wrote.
bool isProxyHost(const QString& server) {
    // Printable ASCII alone: a NUL would end the text the system reads.
    for (const QChar c : server)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f) return false;
    const QByteArray text = server.toLatin1();
    const bool bracketed = server.startsWith(QLatin1Char('['));
    // An IPv6 address written without its brackets, as it worked before, is
    // taken too: QUrl brackets it.
    if (bracketed || server.contains(QLatin1Char(':'))) {
        if (bracketed && !server.endsWith(QLatin1Char(']'))) return false;
        return isAddress(AF_INET6, bracketed ? text.mid(1, text.size() - 2) : text);
    }
    if (isAddress(AF_INET, text)) return true;
    in_addr number;
    if (::inet_aton(text.constData(), &number) != 0) return false;
    if (server.size() > 253) return false;
    const QStringList labels = server.split(QLatin1Char('.'));
    // A name whose last part is a number is an address, and none of the form
    // (beyond 32 bits too: 4294967296).
    return !isNumberPart(labels.last()) && std::all_of(labels.cbegin(), labels.cend(), isHostLabel);
}

// A name as it is used: a URL writes a host name in its own form (an
// "xn--" part decoded and encoded again), which may be another name.
bool isKeptAsWritten(const QString& server, const QUrl& url) {
    const bool address = server.startsWith(QLatin1Char('[')) || server.contains(QLatin1Char(':'));
    return address || url.host(QUrl::FullyEncoded).compare(server, Qt::CaseInsensitive) == 0;
}

// The proxy as libcurl takes it, built from its parts: a server text that
// is no host is refused, not read as more, and so is the port 0 the
// software file has when it names none.
QByteArray proxyAddress(const TProxySettings& proxy) {
    const bool host = isProxyHost(proxy.server);
    if (host && proxy.port == 0)
        throw InstallerError(InstallerError::Kind::Address,
                             QStringLiteral("the proxy %1 has no port").arg(quotedProxy(proxy.server)));
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(proxy.server, QUrl::StrictMode);
    url.setPort(proxy.port);
    // -1 would be taken as no port at all.
    if (!host || !url.isValid() || url.host().isEmpty() || proxy.port < 0)
        throw InstallerError(InstallerError::Kind::Address,
                             QStringLiteral("the proxy %1 port %2 is no host and port")
                                 .arg(quotedProxy(proxy.server), QString::number(proxy.port)));
    if (!isKeptAsWritten(proxy.server, url))
        throw InstallerError(
            InstallerError::Kind::Address,
            QStringLiteral("the proxy %1 is no host name as written: it would be used as \"%2\"")
                .arg(quotedProxy(proxy.server), url.host(QUrl::FullyEncoded)));
    return url.toEncoded();
}

// Runs the transfer in polls of at most pollMs, asking stopped between
// them. False when stopped first; else result is libcurl's.
bool perform(CURL* easy, const THttpClient::StopCheck& stopped, CURLcode* result) {
    const std::unique_ptr<CURLM, MultiFree> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
        failWith(QStringLiteral("the HTTP library cannot start a transfer"));
    // The transfer leaves the multi handle before that is freed.
    struct Attached {
        CURLM* multi;
        CURL* easy;
        ~Attached() { curl_multi_remove_handle(multi, easy); }
    } const attached{multi.get(), easy};
    int active = 1;
    for (;;) {
        if (stopped && stopped()) return false;
        if (curl_multi_perform(multi.get(), &active) != CURLM_OK) break;
        if (active == 0) break;
        if (curl_multi_poll(multi.get(), nullptr, 0, pollMs, nullptr) != CURLM_OK) break;
    }
    // Unless libcurl says how the transfer ended, it counts as a failed receive.
    *result = CURLE_RECV_ERROR;
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left))
        if (message->msg == CURLMSG_DONE) *result = message->data.result;
    return true;
}

bool isUnreachable(CURLcode result, const Arrived& arrived) {
    switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return true;
    // Once an answer has begun, a failed receive is an answer that cannot
    // be read (a malformed chunk size among them), not a server out of reach.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return !arrived.answerBegun;
    default:
        return false;
    }
}

// The server (401) or the proxy (407, to a request or to its tunnel) wants
// credentials it was not given or does not accept.
void refuseAccessDenied(CURL* handle, CURLcode result, long status, const QString& from) {
    long tunnelStatus = 0;
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
    const bool answered = result == CURLE_HTTP_RETURNED_ERROR;
    if ((answered && status == 407) || tunnelStatus == 407)
        throw InstallerError(
            InstallerError::Kind::AccessDenied,
            QStringLiteral("the proxy refuses to fetch %1 without credentials it accepts (HTTP status 407)")
                .arg(from),
            from);
    if (answered && status == 401)
        throw InstallerError(
            InstallerError::Kind::AccessDenied,
            QStringLiteral("%1 is refused without credentials the server accepts (HTTP status 401)")
                .arg(from),
            from);
}

// A header line longer than libcurl's own buffer (100 kB) never reaches
// takeHeaderLine: libcurl ends the transfer as out of memory (from 8.6 on
// as too large) before any of the body came, with no allocation failed.
bool isHeaderLineTooLong(CURLcode result, const Arrived& arrived, bool allocationFailed) {
#if LIBCURL_VERSION_NUM >= 0x080600
    if (result == CURLE_TOO_LARGE) return arrived.body.isEmpty();
#endif
    return result == CURLE_OUT_OF_MEMORY && arrived.body.isEmpty() && !allocationFailed;
}
} // namespace

QString THttpClient::ShownAddress(const QString& address) {
    return QUrl(address).toDisplayString(QUrl::RemoveUserInfo);
}

QString THttpClient::TooLargeText(const QString& address, const QString& form) {
    return form.arg(ShownAddress(address), QString::number(MaxAnswer));
}

QString THttpClient::HeaderTooLargeText(const QString& address, const QString& form) {
    return form.arg(ShownAddress(address), QString::number(MaxHeader), QString::number(MaxHeaderLines));
}

QByteArray THttpClient::Get(const QString& address, const StopCheck& stopped) const {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && !secure))
        throw InstallerError(
            InstallerError::Kind::Address,
            QStringLiteral("only http and https addresses are fetched, not \"%1\"").arg(address));

    initialiseLibrary();
    const Easy easy(curl_easy_init());
    if (!easy) failWith(QStringLiteral("the HTTP library cannot start a transfer"));
    CURL* const handle = easy.get();
    Arrived arrived;
    char errorText[CURL_ERROR_SIZE] = "";
    setOption(handle, CURLOPT_ERRORBUFFER, errorText);
    setOption(handle, CURLOPT_URL, url.toEncoded().constData());
    setOption(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never leaves https for plain http.
    setOption(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    setOption(handle, CURLOPT_FOLLOWLOCATION, 1L);
    setOption(handle, CURLOPT_MAXREDIRS, MaxRedirects);
    setOption(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Taken as it arrives: a compressed answer would be unpacked in memory,
    // a small one into far more than the bound.
    setOption(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    setOption(handle, CURLOPT_FAILONERROR, 1L);
    setOption(handle, CURLOPT_NOSIGNAL, 1L);
    setOption(handle, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    setOption(handle, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
    // A name lookup still going at the deadline finishes on its own thread
    // instead of being waited for.
    setOption(handle, CURLOPT_QUICK_EXIT, 1L);
    setOption(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(MaxAnswer));
    setOption(handle, CURLOPT_PREREQFUNCTION, requestGoes);
    setOption(handle, CURLOPT_PREREQDATA, &arrived);
    setOption(handle, CURLOPT_HEADERFUNCTION, takeHeaderLine);
    setOption(handle, CURLOPT_HEADERDATA, &arrived);
    setOption(handle, CURLOPT_WRITEFUNCTION, takeBody);
    setOption(handle, CURLOPT_WRITEDATA, &arrived);
    // Without the software file's proxy none at all, with it the proxy for
    // every address: root's environment (http_proxy, no_proxy and the like)
    // does not divert the fetch.
    setOption(handle, CURLOPT_PROXY, proxyEnabled ? proxyAddress(proxy).constData() : "");
    setOption(handle, CURLOPT_NOPROXY, "");
    if (proxyEnabled && !proxy.username.isEmpty()) {
        setOption(handle, CURLOPT_PROXYUSERNAME, proxy.username.toUtf8().constData());
        setOption(handle, CURLOPT_PROXYPASSWORD, proxy.password.toUtf8().constData());
    }

    CURLcode result = CURLE_OK;
    const long failedBefore = failedAllocations;
    if (!perform(handle, stopped, &result))
        throw InstallerError(InstallerError::Kind::Stopped, QStringLiteral("the fetch was stopped"));
    const bool allocationFailed = failedAllocations != failedBefore;
    char* effective = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
    const QString from = ShownAddress(effective ? QString::fromUtf8(effective) : address);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);

    if (arrived.lengthsDiffer)
        throw InstallerError(InstallerError::Kind::General,
                             QStringLiteral("the answer from %1 declares two different lengths").arg(from),
                             from);
    if (arrived.headerTooLarge || isHeaderLineTooLong(result, arrived, allocationFailed))
        throw InstallerError(InstallerError::Kind::HeaderTooLarge, HeaderTooLargeText(from), from);
    if (result == CURLE_OUT_OF_MEMORY)
        throw InstallerError(InstallerError::Kind::General,
                             QStringLiteral("there was not memory enough to fetch %1").arg(from), from);
    if (arrived.bodyTooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw InstallerError(InstallerError::Kind::TooLarge, TooLargeText(from), from);
    if (result == CURLE_OPERATION_TIMEDOUT)
        throw InstallerError(InstallerError::Kind::Connection,
                             QStringLiteral("no whole answer from %1 within %2 s")
                                 .arg(from, QString::number(timeoutMs / 1000.0)),
                             from);
    refuseAccessDenied(handle, result, status, from);
    if (result == CURLE_HTTP_RETURNED_ERROR || (result == CURLE_OK && (status < 200 || status > 299)))
        throw InstallerError(InstallerError::Kind::HttpStatus,
                             QStringLiteral("HTTP status %1 from %2").arg(QString::number(status), from),
                             from);
    // libcurl's own text may quote the proxy as it was given: through a
    // proxy only the fixed text of the code is told, and the proxy as setup
    // quotes it.
    const QString why = proxyEnabled ? QStringLiteral("%1 (through the proxy %2 port %3)")
                                           .arg(QString::fromUtf8(curl_easy_strerror(result)),
                                                quotedProxy(proxy.server), QString::number(proxy.port))
                        : errorText[0] ? QString::fromUtf8(errorText)
                                       : QString::fromUtf8(curl_easy_strerror(result));
    if (result == CURLE_PARTIAL_FILE)
        throw InstallerError(
            InstallerError::Kind::General,
            QStringLiteral("the answer from %1 ended before it was whole: %2").arg(from, why), from);
    if (result != CURLE_OK) {
        if (isUnreachable(result, arrived))
            throw InstallerError(InstallerError::Kind::Connection, QStringLiteral("%1: %2").arg(from, why),
                                 from);
        if (arrived.answerBegun)
            throw InstallerError(InstallerError::Kind::General,
                                 QStringLiteral("the answer from %1 could not be read: %2").arg(from, why),
                                 from);
        throw InstallerError(InstallerError::Kind::General, QStringLiteral("%1: %2").arg(from, why), from);
    }
    return arrived.body;
}
