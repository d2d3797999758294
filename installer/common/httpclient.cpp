#include "httpclient.h"

#include "installererror.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {
// Qt holds no more of the answer than this before it is taken.
constexpr qint64 chunkSize = qint64(64) << 10;

// Takes what has arrived into body, never more than MaxAnswer + 1 bytes in
// all: true once more than MaxAnswer have arrived.
bool takeArrived(QNetworkReply* reply, QByteArray* body) {
    const qint64 bound = THttpClient::MaxAnswer + 1;
    while (reply->bytesAvailable() > 0 && body->size() < bound)
        body->append(reply->read(std::min(reply->bytesAvailable(), bound - body->size())));
    return body->size() > THttpClient::MaxAnswer;
}
} // namespace

QString THttpClient::TooLargeText(const QString& address, const QString& form) {
    return form.arg(QUrl(address).toDisplayString(QUrl::RemoveUserInfo)).arg(MaxAnswer);
}

QByteArray THttpClient::Get(const QString& address) const {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw InstallerError(
            InstallerError::Kind::Address,
            QStringLiteral("only http and https addresses are fetched, not \"%1\"").arg(address));

    QNetworkAccessManager manager;
    if (proxyEnabled)
        manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.server,
                                       static_cast<quint16>(proxy.port), proxy.username, proxy.password));
    else
        manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Asked for as it is: a compressed answer would be unpacked in memory,
    // a small one into far more than the bound.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = manager.get(request);
    reply->setReadBufferSize(chunkSize);

    QEventLoop loop;
    QByteArray body;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (tooLarge || !takeArrived(reply, &body)) return;
        tooLarge = true;
        reply->abort();
    });
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (!reply->isFinished()) loop.exec();
    timer.stop();

    if (tooLarge || takeArrived(reply, &body))
        throw InstallerError(InstallerError::Kind::TooLarge, TooLargeText(address));
    if (timedOut)
        throw InstallerError(
            InstallerError::Kind::Connection,
            QStringLiteral("no answer from %1 within %2 s").arg(url.host()).arg(timeoutMs / 1000.0));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        throw InstallerError(InstallerError::Kind::HttpStatus,
                             error != QNetworkReply::NoError
                                 ? reply->errorString()
                                 : QStringLiteral("HTTP status %1").arg(status.toInt()));
    if (error != QNetworkReply::NoError) {
        // Below 200 Qt counts network and proxy failures.
        const bool unreachable = error < QNetworkReply::ContentAccessDenied;
        throw InstallerError(unreachable ? InstallerError::Kind::Connection : InstallerError::Kind::General,
                             reply->errorString());
    }
    return body;
}
