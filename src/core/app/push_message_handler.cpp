/*
 * Handles one push message received in the background. The free function at the end builds a
 * short-lived handler over the current context's services; the handler initialises push messaging,
 * counts the message, then shows or ends a call according to its type. The unread count lives in
 * the preferences, so it carries over although each message gets a new handler.
 */
#include "core/app/push_message_handler.h"

#include "core/app/app_context.h"
#include "core/core_log.h"
#include "core/net/json_util.h"
#include "platform/preferences.h"
#include "platform/push_messaging.h"

#include <QDebug>
#include <QUuid>

namespace {
const QString kBadgeKey = QStringLiteral("unread_notifications_count");

// The value as the message carried it; an absent key becomes null.
QJsonValue asReceived(const QJsonObject &data, const char *key)
{
    // QJsonObject drops a key whose value is undefined, so turning it into null keeps the key
    // present in the call's extra data.
    const QJsonValue v = data.value(QLatin1String(key));
    return v.isUndefined() ? QJsonValue() : v;
}
} // namespace

PushMessageHandler::PushMessageHandler(Preferences &preferences, IncomingCallUi &callUi, PushMessaging &push)
    : m_preferences(preferences)
    , m_callUi(callUi)
    , m_push(push)
{ }

void PushMessageHandler::countForBadge()
{
    // The exception stops here because a counter that cannot be stored must not keep an incoming
    // call from ringing.
    try {
        // A counter that was never stored counts as 0, so the first message stores 1.
        const qint64 count = m_preferences.getInt(kBadgeKey).value_or(0);
        m_preferences.setInt(kBadgeKey, count + 1);
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "PushMessageHandler: Ошибка обновления иконки Badge в фоновом потоке:"
                                    << e.what();
    }
}

// The data is taken by value: the coroutine keeps its own copy, which stays valid while
// initialize() is awaited even if the caller's object is gone.
QCoro::Task<void> PushMessageHandler::handleBackgroundMessage(QJsonObject data)
{
    co_await m_push.initialize();
    // Counted before the type is looked at, so call and hang-up messages raise the counter too.
    countForBadge();
    const QString type = json::textOr(data, QLatin1StringView("type"));
    if (type == QLatin1String("incoming_call"))
        co_await m_callUi.showIncomingCall(incomingCallRequest(data));
    else if (type == QLatin1String("call_hangup"))
        co_await m_callUi.endAllCalls();
}

IncomingCallRequest PushMessageHandler::incomingCallRequest(const QJsonObject &data)
{
    QString callId = json::textOr(data, QLatin1StringView("call_id"));
    // The generated id goes into both request.id and the "call_id" of the extra data, so the two
    // agree even when the message had none.
    if (callId.isEmpty())
        callId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // "True" or anything else is an audio call.
    const bool isVideo = json::isTrueText(data.value(QLatin1String("is_video")));

    IncomingCallRequest request;
    request.id = callId;
    // The fallback name is for display only; "sender_name" in the extra data keeps what was
    // received.
    request.callerName = json::textOr(data, QLatin1StringView("sender_name"), QStringLiteral("Неизвестный"));
    request.appName = QStringLiteral("Velmora");
    request.avatar = json::textOr(data, QLatin1StringView("sender_avatar"));
    request.handle = QStringLiteral("Входящий ")
        + (isVideo ? QStringLiteral("видео") : QStringLiteral("аудио")) + QStringLiteral(" звонок");
    request.type = isVideo ? 1 : 0;
    request.durationMs = 30000;
    request.textAccept = QStringLiteral("Принять");
    request.textDecline = QStringLiteral("Отклонить");
    // Absent values stay null here, as they were received.
    request.extra = QJsonObject {
        { QStringLiteral("sender_id"), asReceived(data, "sender_id") },
        { QStringLiteral("is_video"), isVideo },
        { QStringLiteral("sdp"), asReceived(data, "sdp") },
        { QStringLiteral("call_id"), callId },
        { QStringLiteral("sender_name"), asReceived(data, "sender_name") },
        { QStringLiteral("sender_avatar"), asReceived(data, "sender_avatar") },
    };
    request.showCustomNotification = false;
    request.showLogo = false;
    request.ringtone = QStringLiteral("system_ringtone_default");
    request.backgroundColor = QStringLiteral("#673AB7");
    request.actionColor = QStringLiteral("#4CAF50");
    request.channelName = QStringLiteral("Входящие вызовы");
    return request;
}

void PushMessageHandler::resetBadgeCount(Preferences &preferences)
{
    // A failed reset is only logged, and the old count stays stored.
    try {
        preferences.setInt(kBadgeKey, 0);
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "PushMessageHandler: Ошибка удаления Badge:" << e.what();
    }
}

QCoro::Task<void> firebaseMessagingBackgroundHandler(QJsonObject data)
{
    AppContext *context = AppContext::current();
    if (!context) {
        qCWarning(lcCore, "PushMessageHandler: no application context, background message dropped");
        co_return;
    }
    // The handler lives in this coroutine's frame and so lasts through the co_await. It holds
    // references, so the context's services must outlive the task.
    PushMessageHandler handler(context->preferences(), context->incomingCallUi(), context->pushMessaging());
    co_await handler.handleBackgroundMessage(std::move(data));
}
