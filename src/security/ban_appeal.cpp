/*
 * Posts the appeal as compact JSON and suspends until the reply is in. A missing context, a failed
 * connection and a status outside 200 to 299 all reach the awaiting caller as std::runtime_error.
 */
#include "ban_appeal.h"

#include "app_context.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>
#include <stdexcept>

// A banned account has been signed out (its login token is gone), so the
// appeal goes without one.
QCoro::Task<void> requestBanAppeal(qint64 userId, QString text)
{
    AppContext *context = AppContext::current();
    if (!context)
        throw std::runtime_error("no application context");
    QNetworkRequest request(QUrl(context->server().apiBase() + QStringLiteral("/appeal_ban")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(15000);
    const QJsonObject body{{QStringLiteral("user_id"), userId}, {QStringLiteral("appeal_text"), text}};
    // Manager and reply live in the coroutine's frame and so outlast the suspension. The order
    // matters: the reply, declared later, is deleted first, whereas the manager, being its parent,
    // would otherwise delete it and leave the pointer dangling.
    auto network = std::make_unique<QNetworkAccessManager>();
    std::unique_ptr<QNetworkReply> reply(
        co_await network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt also reports HTTP error statuses as network errors. Its text is used only when no status
    // arrived; a 403 goes on to the next check and throws "HTTP 403".
    if (reply->error() != QNetworkReply::NoError && status == 0)
        throw std::runtime_error(reply->errorString().toStdString());
    if (status < 200 || status > 299)
        throw std::runtime_error("HTTP " + std::to_string(status));
}
