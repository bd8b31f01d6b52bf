// Operations of the status screen.
#include "core/net/api_client.h"

QCoro::Task<void> ApiClient::appealBan(qint64 userId, QString text)
{
    // Built before the co_await: g++ 12 rejects braced lists inside one.
    QJsonObject body;
    body.insert(QStringLiteral("user_id"), userId);
    body.insert(QStringLiteral("appeal_text"), text);
    co_await post(QStringLiteral("/appeal_ban"), body);
}
