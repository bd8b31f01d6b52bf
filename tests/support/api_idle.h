#pragma once

#include "core/net/api_client.h"
#include "support/wait_until.h"

#include <QNetworkReply>

// Waits until every request of `api` has been answered and the step that
// awaited it has run on: the client lets a reply go only once that step
// has its answer, so no reply left means no answer still to be handled.
inline bool waitForApiIdle(const ApiClient &api, int timeoutMs = kWaitMs)
{
    return waitUntil([&api] { return api.findChildren<QNetworkReply *>().isEmpty(); }, timeoutMs);
}
