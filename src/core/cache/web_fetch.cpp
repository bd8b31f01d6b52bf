#include "core/cache/web_fetch.h"

#include "core/async/clock.h"
#include "core/async/clock_timer.h"

#include <QCoro/QCoroNetworkReply>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace webfetch {

QCoro::Task<Result> get(QNetworkAccessManager &network, Clock &clock, QUrl url, Options options)
{
    Result result;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty()) {
        result.error = QStringLiteral("not a web address");
        co_return result;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    for (const auto &[name, value] : options.headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = network.get(request);
    QPointer<QNetworkReply> guard(reply);

    QString stopped; // why the transfer was cut short, when it was
    QByteArray body;
    qint64 received = 0;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        if (!stopped.isEmpty())
            return; // aborted already
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (options.maxBytes > 0 && received > options.maxBytes) {
            stopped = QStringLiteral("larger than %1 bytes").arg(options.maxBytes);
            reply->abort();
            return;
        }
        if (options.sink) {
            if (options.sink->write(chunk) != chunk.size()) {
                stopped = QStringLiteral("cannot write: ") + options.sink->errorString();
                reply->abort();
            }
        } else {
            body.append(chunk);
        }
    });
    // A declared length over the limit ends it before a byte is read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (stopped.isEmpty() && options.maxBytes > 0 && length.isValid()
            && length.toLongLong() > options.maxBytes) {
            stopped = QStringLiteral("larger than %1 bytes").arg(options.maxBytes);
            reply->abort();
        }
    });

    ClockTimer *whole = nullptr;
    if (options.timeLimitMs > 0) {
        whole = clock.createTimer(reply);
        whole->setSingleShot(true);
        QObject::connect(whole, &ClockTimer::timeout, reply, [&] {
            if (!stopped.isEmpty())
                return;
            stopped = QStringLiteral("no answer within %1 ms").arg(options.timeLimitMs);
            reply->abort();
        });
        whole->start(options.timeLimitMs);
    }
    if (options.idleLimitMs > 0) {
        ClockTimer *idle = clock.createTimer(reply);
        idle->setSingleShot(true);
        QObject::connect(idle, &ClockTimer::timeout, reply, [&] {
            if (!stopped.isEmpty())
                return;
            stopped = QStringLiteral("stood still for %1 ms").arg(options.idleLimitMs);
            reply->abort();
        });
        const int idleMs = options.idleLimitMs;
        auto restart = [idle, idleMs] { idle->start(idleMs); };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, restart);
        QObject::connect(reply, &QNetworkReply::downloadProgress, idle, restart);
        idle->start(idleMs);
    }

    co_await reply;
    if (!guard) {
        result.error = QStringLiteral("the transfer was dropped");
        co_return result;
    }
    // Stop the timers before the lambdas' captures leave with this frame.
    reply->disconnect();
    for (ClockTimer *timer : reply->findChildren<ClockTimer *>())
        timer->stop();
    if (reply->bytesAvailable() > 0 && stopped.isEmpty()) {
        const QByteArray rest = reply->readAll();
        received += rest.size();
        if (options.maxBytes > 0 && received > options.maxBytes)
            stopped = QStringLiteral("larger than %1 bytes").arg(options.maxBytes);
        else if (options.sink)
            options.sink->write(rest);
        else
            body.append(rest);
    }

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.finalUrl = reply->url();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (!stopped.isEmpty())
        result.error = stopped;
    else if (reply->error() != QNetworkReply::NoError)
        result.error = reply->errorString();
    else if (result.status < 200 || result.status > 299)
        result.error = QStringLiteral("HTTP %1").arg(result.status);
    else
        result.ok = true;
    result.body = std::move(body);
    reply->deleteLater();
    co_return result;
}

void abortAll(QNetworkAccessManager &network)
{
    for (QNetworkReply *reply : network.findChildren<QNetworkReply *>()) {
        if (reply->isRunning())
            reply->abort();
    }
}

} // namespace webfetch
