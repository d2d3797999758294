#pragma once
// Fetches a package information file over HTTP or HTTPS, through the proxy
// of the software file when that is enabled. Runs on any thread: the request
// is served by an event loop of its own.

#include "software.h"

#include <QByteArray>
#include <QString>

class THttpClient {
  public:
    // The body of a 2xx answer, read as it arrives. Throws InstallerError:
    // Address for anything but an http or https address, TooLarge once more
    // than MaxAnswer bytes have arrived (the fetch stops there), HttpStatus
    // when the server answers with an error status, Connection when it
    // cannot be reached or does not answer within timeoutMs, General
    // otherwise.
    QByteArray Get(const QString& address) const;

    // The most bytes of an answer that are held. The answer is package
    // information: text with a few short lines for each payload file, the
    // texts in each language and the menu entries, a few kB for a package
    // of this software. A MB is hundreds of times that, and the answer, its
    // text and its lines then take a few MB. Over plain http anyone on the
    // way can answer in the server's place, with as much as they like.
    static constexpr qint64 MaxAnswer = qint64(1) << 20;
    // The refusal of an answer too large, naming its address, in the form
    // given: the window passes it through its translator under TooLargeKey,
    // the log keeps the English TooLargeForm.
    static QString TooLargeText(const QString& address, const QString& form = TooLargeForm);
    static constexpr const char* TooLargeKey = "answerTooLarge";
    static constexpr const char* TooLargeForm = "The answer from %1 is too large: no answer of more than %2 "
                                                "bytes is read";

    bool proxyEnabled = false;
    TProxySettings proxy;
    int timeoutMs = 30000;
};
