#pragma once

#include "platform/incoming_call_ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>

class Preferences;
class PushMessaging;

// Handles the data messages of cloud push that arrive while the client is in
// the background: counts them for the unread badge, rings the native
// incoming-call screen for "incoming_call" and ends it for "call_hangup".
// It may run while no screen exists, and shares only the preferences.
class PushMessageHandler
{
public:
    PushMessageHandler(Preferences &preferences, IncomingCallUi &callUi, PushMessaging &push);

    QCoro::Task<void> handleBackgroundMessage(QJsonObject data);

    // The native call request for an "incoming_call" data message; a missing
    // "call_id" becomes a new random UUID.
    static IncomingCallRequest incomingCallRequest(const QJsonObject &data);

    // Sets the badge counter back to 0 (the application does this once at start).
    static void resetBadgeCount(Preferences &preferences);

private:
    void countForBadge();

    Preferences &m_preferences;
    IncomingCallUi &m_callUi;
    PushMessaging &m_push;
};

// The background entry point registered with cloud messaging: runs
// PushMessageHandler over the services of the current AppContext.
QCoro::Task<void> firebaseMessagingBackgroundHandler(QJsonObject data);
