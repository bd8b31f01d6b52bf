// Operations of the client core and the clean-up of media addresses.
#include "core/net/api_client.h"

#include "core/core_log.h"
#include "core/net/json_util.h"

#include <QDebug>

namespace {

bool isAddressEnd(const QString &text, qsizetype pos)
{
    if (pos >= text.size())
        return true;
    const QChar c = text.at(pos);
    return c == u'/' || c == u'?' || c == u'#' || c == u':';
}

// Drops the port 3000 from every address in the text; only a port counts
// (":30001", a path "/a:3000/" or a query "?p=:3000" stay as they are).
QString removePort3000(QString text)
{
    const QLatin1String port(":3000");
    qsizetype from = 0;
    while (true) {
        const qsizetype scheme = text.indexOf(QLatin1String("://"), from);
        if (scheme < 0)
            break;
        const qsizetype hostStart = scheme + 3;
        qsizetype hostEnd = hostStart;
        while (hostEnd < text.size() && text.at(hostEnd) != u'/' && text.at(hostEnd) != u'?'
            && text.at(hostEnd) != u'#')
            ++hostEnd;
        if (hostEnd - hostStart > port.size()
            && QStringView(text).mid(hostStart, hostEnd - hostStart).endsWith(port)) {
            text.remove(hostEnd - port.size(), port.size());
            hostEnd -= port.size();
        }
        from = hostEnd;
    }
    return text;
}

// Replaces the address `from` by `to` wherever it stands as a whole address
// ("http://192.0.2.10" is not the start of "http://192.0.2.100").
QString replaceAddress(QString text, const QString &from, const QString &to)
{
    if (from.isEmpty())
        return text;
    qsizetype pos = 0;
    while ((pos = text.indexOf(from, pos)) >= 0) {
        // The target may itself begin with `from` (a local http origin);
        // an address that already is the target stays.
        if (QStringView(text).mid(pos).startsWith(to)) {
            pos += to.size();
            continue;
        }
        if (!isAddressEnd(text, pos + from.size())) {
            pos += from.size();
            continue;
        }
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

} // namespace

namespace {

// The server's addresses as texts, made once for a whole list: building them
// from the URLs for every item cost more than the rewriting itself.
struct MediaAddresses
{
    explicit MediaAddresses(const ServerConfig &server)
        : origin(server.originText())
        , api(origin + QStringLiteral("/api"))
        , uploads(origin + QStringLiteral("/uploads/"))
        , apiUploads(origin + QStringLiteral("/api/uploads/"))
        , legacy(server.legacyHttpAddresses)
    {
        if (!server.host().isEmpty())
            host = QStringLiteral("http://") + server.host();
    }

    QString rewrite(const QString &url) const
    {
        if (url.isEmpty())
            return QStringLiteral("");
        QString result = removePort3000(url);
        for (const QString &address : legacy)
            result = replaceAddress(result, address.trimmed(), origin);
        result = replaceAddress(result, host, origin);

        if (result.startsWith(QLatin1String("/uploads/")))
            return api + result;
        if (result.contains(uploads))
            result.replace(uploads, apiUploads);
        return result;
    }

    QString origin, api, uploads, apiUploads, host;
    QStringList legacy;
};

} // namespace

QString ApiClient::normalizeMediaUrl(const QString &url) const
{
    return normalizeMediaUrl(m_server, url);
}

QString ApiClient::normalizeMediaUrl(const ServerConfig &server, const QString &url)
{
    return MediaAddresses(server).rewrite(url);
}

QJsonArray ApiClient::normalizeMediaList(const QJsonValue &answer, QLatin1StringView field) const
{
    const MediaAddresses addresses(m_server);
    QJsonArray items = answer.toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject())
            continue;
        QJsonObject item = items.at(i).toObject();
        item.insert(field, addresses.rewrite(json::toText(item.value(field))));
        items.replace(i, item);
    }
    return items;
}

QCoro::Task<void> ApiClient::updatePushToken(QString token)
{
    // Built before the co_await: g++ 12 rejects braced lists inside one.
    QJsonObject body;
    body.insert(QStringLiteral("token"), token);
    co_await post(QStringLiteral("/update_fcm_token"), body);
}

QCoro::Task<QJsonObject> ApiClient::appInit()
{
    try {
        const QJsonValue answer = co_await get(QStringLiteral("/app_init"));
        co_return answer.toObject();
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: app_init failed:" << e.what();
    }
    co_return QJsonObject();
}

QCoro::Task<QJsonObject> ApiClient::getProfile(qint64 userId)
{
    try {
        const QJsonValue answer = co_await get(QStringLiteral("/profile/") + QString::number(userId));
        if (!answer.isObject())
            co_return QJsonObject();
        QJsonObject profile = answer.toObject();
        for (const char *key : { "avatar_url", "banner_url" }) {
            const QLatin1String field(key);
            profile.insert(field, normalizeMediaUrl(json::toText(profile.value(field))));
        }
        co_return profile;
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: profile" << userId << "could not be loaded:" << e.what();
    }
    co_return QJsonObject();
}
