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
    // The public web address shareable links are built from; the origin
    // unless the deployment (or VELMORA_PUBLIC_LINK_BASE) sets another.
    QUrl publicLinkBase;

    static ServerConfig fromEnvironment();
    // The public link base is the origin unless `publicLinkBase` is given.
    static ServerConfig forOrigin(const QUrl &origin, const QUrl &publicLinkBase = {});

    QString originText() const; // origin without a trailing slash
    QString apiBase() const; // origin + "/api"
    // publicLinkBase without a trailing slash: "https://host" + "/group/team".
    QString publicLinkText() const;
    QString host() const { return origin.host(); }
    // ws(s)://host/ws/<userId>?token=<token> — never log the result.
    QUrl socketUrl(qint64 userId, const QString &token) const;
};
