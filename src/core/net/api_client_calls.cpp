// Operations of calls.
#include "core/net/api_client.h"

#include "core/core_log.h"
#include "core/net/json_util.h"

#include <QDebug>

// Asks the server for a running call and returns its "call_data" object, provided that "has_call"
// is true as well; an incomplete answer or a failed request, which is logged, gives std::nullopt.
QCoro::Task<std::optional<QJsonObject>> ApiClient::getActiveCall()
{
    try {
        const QJsonObject answer = (co_await get(QStringLiteral("/active_call"))).toObject();
        const QJsonValue callData = answer.value(QLatin1String("call_data"));
        if (json::isTrue(answer.value(QLatin1String("has_call"))) && callData.isObject())
            co_return callData.toObject();
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: Ошибка получения активного звонка:" << e.what();
    }
    co_return std::nullopt;
}
