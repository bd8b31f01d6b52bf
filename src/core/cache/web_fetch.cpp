/*
 * Runs one GET as a coroutine and turns each outcome into a Result. While get() is suspended,
 * signal handlers collect the body and enforce the size and time limits. They share the locals of
 * its frame, above all `stopped`: the first limit broken records its reason there and aborts the
 * reply, which ends the wait. After resuming, get() detaches the handlers, takes any bytes left
 * and settles the result.
 */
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

// The address and options are copies held by the coroutine's frame, but the manager, the clock and
// the sink are only referred to and must outlive the transfer.
QCoro::Task<Result> get(QNetworkAccessManager &network, Clock &clock, QUrl url, Options options)
{
    Result result;
    const QString scheme = url.scheme().toLower();
    // QNetworkAccessManager also opens other schemes, such as "file", so these are refused before
    // any request is made.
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
    // The reply can be deleted while the coroutine is suspended; this pointer then turns null,
    // where `reply` would dangle.
    QPointer<QNetworkReply> guard(reply);

    QString stopped; // why the transfer was cut short, when it was
    QByteArray body;
    qint64 received = 0;
    // Holds this frame's connections and timers, which touch the locals
    // above: they end with it. The reply's own connections stay: Qt tells
    // the transfer's thread through one of them to let go of an aborted or
    // finished transfer, and a transfer never told keeps its connection to
    // the host busy for good.
    QObject scope;
    // Counts bytes before storing them. With a limit of 1000, chunks of 600 and 500 reach 1100:
    // the second is dropped and the transfer aborted, while exactly 1000 passes. `stopped` is set
    // before abort(), because abort() can emit signals that run these handlers again.
    QObject::connect(reply, &QNetworkReply::readyRead, &scope, [&] {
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
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &scope, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // An answer may declare no length; then only the count of received bytes enforces the
        // limit.
        if (stopped.isEmpty() && options.maxBytes > 0 && length.isValid()
            && length.toLongLong() > options.maxBytes) {
            stopped = QStringLiteral("larger than %1 bytes").arg(options.maxBytes);
            reply->abort();
        }
    });

    ClockTimer *whole = nullptr;
    if (options.timeLimitMs > 0) {
        whole = clock.createTimer(&scope);
        whole->setSingleShot(true);
        QObject::connect(whole, &ClockTimer::timeout, &scope, [&] {
            if (!stopped.isEmpty())
                return;
            stopped = QStringLiteral("no answer within %1 ms").arg(options.timeLimitMs);
            reply->abort();
        });
        // Started once and never restarted, so steady progress does not extend it.
        whole->start(options.timeLimitMs);
    }
    if (options.idleLimitMs > 0) {
        ClockTimer *idle = clock.createTimer(&scope);
        idle->setSingleShot(true);
        QObject::connect(idle, &ClockTimer::timeout, &scope, [&] {
            if (!stopped.isEmpty())
                return;
            stopped = QStringLiteral("stood still for %1 ms").arg(options.idleLimitMs);
            reply->abort();
        });
        const int idleMs = options.idleLimitMs;
        // Captures by value, since the connections outlive this block and its locals.
        auto restart = [idle, idleMs] { idle->start(idleMs); };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, restart);
        QObject::connect(reply, &QNetworkReply::downloadProgress, idle, restart);
        // Started at once, so that the wait for the first sign of an answer counts as well.
        idle->start(idleMs);
    }

    co_await reply;
    if (!guard) {
        result.error = QStringLiteral("the transfer was dropped");
        co_return result;
    }
    // Nothing more of the transfer reaches the code above.
    QObject::disconnect(reply, nullptr, &scope, nullptr);
    for (ClockTimer *timer : scope.findChildren<ClockTimer *>(Qt::FindDirectChildrenOnly))
        timer->stop();
    // Bytes can still be buffered when the transfer ends; they count towards the same limit.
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
    // Our own reason comes first: after an abort the reply reports just a cancelled operation. An
    // answer without a network error still needs a 2xx status, so 304 gives "HTTP 304".
    if (!stopped.isEmpty())
        result.error = stopped;
    else if (reply->error() != QNetworkReply::NoError)
        result.error = reply->errorString();
    else if (result.status < 200 || result.status > 299)
        result.error = QStringLiteral("HTTP %1").arg(result.status);
    else
        result.ok = true;
    // After an error this may hold the part received so far, so `ok` has to be checked first.
    result.body = std::move(body);
    // Deferred, because the coroutine may have been resumed from within one of the reply's own
    // signals.
    reply->deleteLater();
    co_return result;
}

void abortAll(QNetworkAccessManager &network)
{
    // The list is a snapshot, and get() deletes its reply only through deleteLater(), so a get()
    // that resumes during abort() leaves the remaining pointers valid.
    for (QNetworkReply *reply : network.findChildren<QNetworkReply *>()) {
        if (reply->isRunning())
            reply->abort();
    }
}

} // namespace webfetch
