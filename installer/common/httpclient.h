#pragma once
// Fetches a package information file over HTTP or HTTPS, through the proxy
// of the software file when that is enabled, on the calling thread. Setup
// runs as root and anyone on the way of a plain http request can answer in
// the server's place: whatever comes back, a fetch ends within timeoutMs,
// holds no more than the bounds below and succeeds only on a whole answer.

#include "software.h"

#include <QByteArray>
#include <QString>

#include <functional>

class THttpClient {
  public:
    // Asked several times a second while a fetch waits: true ends it.
    using StopCheck = std::function<bool()>;

    // The body of a 2xx answer that arrived whole. Throws InstallerError:
    // Address for anything but an http or https address (or a proxy that is
    // no host or has no port), Stopped once stopped() says so, TooLarge
    // once more than MaxAnswer bytes of body have arrived or are declared,
    // HeaderTooLarge once the headers pass MaxHeader bytes or
    // MaxHeaderLines lines, AccessDenied when the server (401) or the proxy
    // (407) wants credentials, HttpStatus when the server answers with
    // another status, Connection when it cannot be reached (no answer
    // began) or the answer is not whole within timeoutMs, General otherwise
    // (an answer cut short or malformed among them). Errors about an answer
    // name the address that sent it, without user info; subject() gives
    // that address alone.
    QByteArray Get(const QString& address, const StopCheck& stopped = {}) const;

    // The most bytes of an answer's body that are held. The answer is
    // package information: text with a few short lines for each payload
    // file, the texts in each language and the menu entries, a few kB for a
    // package of this software. A MB is hundreds of times that, and the
    // answer, its text and its lines then take a few MB.
    static constexpr qint64 MaxAnswer = qint64(1) << 20;
    // The most bytes and lines of the headers of all answers a fetch meets,
    // redirects included. A server sends a few dozen short lines an answer.
    static constexpr qint64 MaxHeader = qint64(64) << 10;
    static constexpr int MaxHeaderLines = 1000;
    static constexpr long MaxRedirects = 10;

    // An address as messages name it: no user name or password in it.
    static QString ShownAddress(const QString& address);

    // The refusal of an answer too large, naming its address, in the form
    // given: the window passes it through its translator under TooLargeKey,
    // the log keeps the English TooLargeForm.
    static QString TooLargeText(const QString& address, const QString& form = TooLargeForm);
    static constexpr const char* TooLargeKey = "answerTooLarge";
    static constexpr const char* TooLargeForm = "The answer from %1 is too large: no answer of more than %2 "
                                                "bytes is read";
    // The same for headers too large.
    static QString HeaderTooLargeText(const QString& address, const QString& form = HeaderTooLargeForm);
    static constexpr const char* HeaderTooLargeKey = "headerTooLarge";
    static constexpr const char* HeaderTooLargeForm = "The header of the answer from %1 is too large: no "
                                                      "header of more than %2 bytes or %3 lines is read";

    bool proxyEnabled = false;
    TProxySettings proxy;
    int timeoutMs = 30000;
};
