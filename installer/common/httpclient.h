#pragma once
// Fetches a package information file over HTTP or HTTPS, through the proxy
// of the software file when that is enabled. Runs on any thread: the request
// is served by an event loop of its own.

#include "software.h"

#include <QByteArray>
#include <QString>

class THttpClient {
  public:
    // The body of a 2xx answer. Throws InstallerError: Address for anything
    // but an http or https address, HttpStatus when the server answers with
    // an error status, Connection when it cannot be reached or does not
    // answer within timeoutMs, General otherwise.
    QByteArray Get(const QString& address) const;

    bool proxyEnabled = false;
    TProxySettings proxy;
    int timeoutMs = 30000;
};
