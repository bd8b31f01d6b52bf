#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Where the server lives. The built-in origin is a deployment setting;
// VELMORA_SERVER_URL overrides it for local runs and tests.
struct ServerConfig
{
    QUrl origin; // "https://host" (or "http://127.0.0.1:PORT" locally)
    QStringList legacyHttpAddresses; // old plain-http addresses media links may carry

    static ServerConfig fromEnvironment();
    static ServerConfig forOrigin(const QUrl &origin);

    QString originText() const; // origin without a trailing slash
    QString apiBase() const; // origin + "/api"
    QString host() const { return origin.host(); }
    // ws(s)://host/ws/<userId>?token=<token> — never log the result.
    QUrl socketUrl(qint64 userId, const QString &token) const;
};
