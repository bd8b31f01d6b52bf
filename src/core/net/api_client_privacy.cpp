// Privacy choices the server keeps for the user: who sees them online, read
// receipts, who may call, and anonymous mode.
#include "core/net/api_client.h"

#include "core/core_log.h"

#include <QDebug>

namespace {

// A refusal's own words where the server gave some; the failure otherwise.
QString refusalText(const std::exception &failure)
{
    if (const auto *error = dynamic_cast<const ApiError *>(&failure)) {
        const QString text = error->serverError();
        if (!text.isEmpty())
            return text;
        return error->message();
    }
    return QString::fromUtf8(failure.what());
}

} // namespace

QCoro::Task<ApiClient::Outcome> ApiClient::updatePrivacy(
    QString allowCalls, bool showOnline, bool showReadReceipts)
{
    QJsonObject body;
    body.insert(QStringLiteral("show_online"), showOnline);
    body.insert(QStringLiteral("show_read_receipts"), showReadReceipts);
    body.insert(QStringLiteral("allow_calls"), allowCalls);
    Outcome outcome;
    try {
        co_await post(QStringLiteral("/update_privacy"), body);
        outcome.accepted = true;
    } catch (const std::exception &e) {
        outcome.error = refusalText(e);
        qCWarning(lcCore).noquote() << "Ошибка сохранения настроек приватности на сервере: " + outcome.error;
    }
    co_return outcome;
}

QCoro::Task<ApiClient::Outcome> ApiClient::toggleAnonymous(bool isAnonymous)
{
    QJsonObject body;
    body.insert(QStringLiteral("is_anonymous"), isAnonymous);
    Outcome outcome;
    try {
        co_await post(QStringLiteral("/toggle_anonymous"), body);
        outcome.accepted = true;
    } catch (const std::exception &e) {
        outcome.error = refusalText(e);
        qCWarning(lcCore).noquote() << "ApiClient: anonymous mode was not changed: " + outcome.error;
    }
    co_return outcome;
}
