#include "platform/webrtc/rtc_configuration.h"

#include "platform/platform_log.h"
#include "platform/webrtc/webrtc_types.h"

#include <QJsonArray>
#include <QUrl>

namespace {

struct ServerAddress
{
    QString scheme;
    QString host; // IPv6 hosts keep their brackets
    int port = 0;
    QString query; // with its "?", or empty
};

// "stun:host[:port]", "turn:host[:port][?transport=udp]" (RFC 7064/7065).
std::optional<ServerAddress> parseAddress(const QString &url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    ServerAddress address;
    address.scheme = url.left(colon).toLower();
    QString rest = url.mid(colon + 1);
    if (const qsizetype question = rest.indexOf(QLatin1Char('?')); question >= 0) {
        address.query = rest.mid(question);
        rest.truncate(question);
    }
    QString portText;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        address.host = rest.left(close + 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(QLatin1Char(':')))
            return std::nullopt;
        portText = after.mid(1);
    } else {
        const qsizetype portColon = rest.indexOf(QLatin1Char(':'));
        address.host = portColon < 0 ? rest : rest.left(portColon);
        if (portColon >= 0)
            portText = rest.mid(portColon + 1);
    }
    static const QString forbidden = QStringLiteral("/@ ");
    if (address.host.isEmpty() || std::any_of(address.host.cbegin(), address.host.cend(),
                                      [](QChar c) { return forbidden.contains(c); }))
        return std::nullopt;
    if (portText.isEmpty()) {
        address.port = address.scheme == QLatin1String("turns") ? 5349 : 3478;
    } else {
        bool ok = false;
        address.port = portText.toInt(&ok);
        if (!ok || address.port < 1 || address.port > 65535)
            return std::nullopt;
    }
    return address;
}

QString escaped(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QStringList urlsOf(const QJsonObject &server)
{
    const QJsonValue urls = server.value(QLatin1String("urls"));
    if (urls.isString())
        return {urls.toString()};
    QStringList list;
    for (const QJsonValue &url : urls.toArray()) {
        if (url.isString())
            list.append(url.toString());
    }
    return list;
}

} // namespace

RtcConfiguration RtcConfiguration::parse(const QJsonObject &configuration)
{
    const QJsonValue semantics = configuration.value(QLatin1String("sdpSemantics"));
    if (!semantics.isUndefined() && semantics != QJsonValue(QStringLiteral("unified-plan")))
        throw WebRtcError(QStringLiteral("sdpSemantics must be \"unified-plan\""));

    RtcConfiguration parsed;
    const QJsonValue policy = configuration.value(QLatin1String("iceTransportPolicy"));
    if (policy == QJsonValue(QStringLiteral("relay")))
        parsed.relayOnly = true;
    else if (!policy.isUndefined() && policy != QJsonValue(QStringLiteral("all")))
        throw WebRtcError(QStringLiteral("iceTransportPolicy must be \"all\" or \"relay\""));

    for (const QJsonValue &entry : configuration.value(QLatin1String("iceServers")).toArray()) {
        const QJsonObject server = entry.toObject();
        const QStringList urls = urlsOf(server);
        if (urls.isEmpty()) {
            qCInfo(lcPlatform) << "WebRtcEngine: an ICE server without urls is skipped";
            continue;
        }
        for (const QString &url : urls) {
            const std::optional<ServerAddress> address = parseAddress(url);
            const QString scheme = address ? address->scheme : QString();
            if (scheme == QLatin1String("stun")) {
                if (!parsed.stunServer.isEmpty()) {
                    qCInfo(lcPlatform) << "WebRtcEngine: only the first STUN server is used; skipped" << url;
                    continue;
                }
                parsed.stunServer
                    = QStringLiteral("stun://%1:%2").arg(address->host).arg(address->port);
            } else if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns")) {
                const QJsonValue username = server.value(QLatin1String("username"));
                const QJsonValue credential = server.value(QLatin1String("credential"));
                if (!username.isString() || !credential.isString()) {
                    qCInfo(lcPlatform) << "WebRtcEngine: a TURN server without username and credential is skipped:"
                                       << url;
                    continue;
                }
                // Joined, not formatted: the escaped credentials hold "%40"
                // and the like, which QString::arg would take for its own.
                parsed.turnServers.append(scheme + QLatin1String("://") + escaped(username.toString())
                    + QLatin1Char(':') + escaped(credential.toString()) + QLatin1Char('@') + address->host
                    + QLatin1Char(':') + QString::number(address->port) + address->query);
            } else {
                qCInfo(lcPlatform) << "WebRtcEngine: an ICE server address it cannot use is skipped:" << url;
            }
        }
    }
    return parsed;
}
