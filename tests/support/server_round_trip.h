#pragma once

#include "support/wait_until.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

// Waits until a request of its own to the server has been answered. What
// the client sent before the call was on its way first, so a check after
// this that the server saw no such request needs no guessed sleep. The
// path is one that no test asks the server about.
inline bool serverRoundTrip(const QUrl &origin, int timeoutMs = kWaitMs)
{
    QNetworkAccessManager network;
    QNetworkReply *reply
        = network.get(QNetworkRequest(origin.resolved(QUrl(QStringLiteral("/api/round_trip")))));
    return QTest::qWaitFor([reply] { return reply->isFinished(); }, timeoutMs);
}
