/*
 * Checks what a background push message does to the unread count and to the incoming call screen,
 * using in-memory services whose state the tests read back afterwards. A message enters through
 * `handleBackgroundMessage`, which stores the raised count before it acts on the "type" field to
 * open or end a call. Building the call request is also tested by itself, without touching the
 * count or the screen. The last test sends a message the same way through a whole `AppContext`,
 * where the handler has to be registered before anything is delivered.
 */
#include "core/app/push_message_handler.h"

#include "core/app/app_context.h"
#include "core/net/api_client.h"
#include "core/net/socket_provider.h"
#include "platform/connectivity.h"
#include "platform/preferences.h"
#include "platform/push_messaging.h"
#include "platform/secure_store.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Preferences whose writes fail, as a full disk would make them.
class FailingPreferences final : public Preferences
{
public:
    // Reading succeeds and finds nothing, so the error can only come from a write.
    std::optional<Value> value(const QString &) const override { return std::nullopt; }
    void setValue(const QString &, const Value &) override { throw PreferencesError("disk full"); }
    void remove(const QString &) override { throw PreferencesError("disk full"); }
    void clear() override { throw PreferencesError("disk full"); }
    QStringList keys() const override { return {}; }
};

// GoogleTest builds a new fixture for each test, so counts and active calls start afresh. Members
// are constructed in declaration order, so `handler` has to stay below the three objects it is
// given.
class PushMessageHandlerTest : public ::testing::Test
{
protected:
    // An exception thrown while the message is handled comes out of this call, which the failing
    // screen test relies on.
    void handle(const QJsonObject &data) { runTask(handler.handleBackgroundMessage(data)); }

    MemoryPreferences prefs;
    MemoryIncomingCallUi calls;
    LocalPushMessaging push;
    PushMessageHandler handler { prefs, calls, push };
};

TEST_F(PushMessageHandlerTest, EveryBackgroundMessageCountsForTheBadgeUntilTheReset)
{
    handle(QJsonObject { { "type", "message" } });
    handle(QJsonObject { { "type", "call_hangup" } });
    handle(QJsonObject {});
    EXPECT_EQ(prefs.getInt(QStringLiteral("unread_notifications_count")), 3);
    // Push messaging is initialised again for each message, not once per handler: three messages,
    // three calls.
    EXPECT_EQ(push.initializeCount(), 3);
    PushMessageHandler::resetBadgeCount(prefs);
    EXPECT_EQ(prefs.getInt(QStringLiteral("unread_notifications_count")), 0);
}

TEST_F(PushMessageHandlerTest, AnIncomingCallRingsTheNativeScreen)
{
    // The flag arrives as the string "true" but leaves as a JSON boolean in `extra`; "type" is not
    // carried over.
    handle(QJsonObject { { "type", "incoming_call" }, { "call_id", "c-17" }, { "is_video", "true" },
        { "sender_name", "Bob" }, { "sender_avatar", "https://x/a.png" }, { "sender_id", "5" },
        { "sdp", "v=0" } });
    // ASSERT rather than EXPECT, because `first()` on an empty list is invalid.
    ASSERT_EQ(calls.activeCalls().size(), 1);
    const IncomingCallRequest call = calls.activeCalls().first();
    EXPECT_EQ(call.id, QString("c-17"));
    EXPECT_EQ(call.callerName, QString("Bob"));
    EXPECT_EQ(call.appName, QString("Velmora"));
    EXPECT_EQ(call.avatar, QString("https://x/a.png"));
    EXPECT_EQ(call.handle, QString("Входящий видео звонок"));
    EXPECT_EQ(call.type, 1);
    EXPECT_EQ(call.durationMs, 30000);
    EXPECT_EQ(call.textAccept, QString("Принять"));
    EXPECT_EQ(call.textDecline, QString("Отклонить"));
    EXPECT_EQ(call.extra,
        (QJsonObject { { "sender_id", "5" }, { "is_video", true }, { "sdp", "v=0" }, { "call_id", "c-17" },
            { "sender_name", "Bob" }, { "sender_avatar", "https://x/a.png" } }));
    EXPECT_EQ(call.ringtone, QString("system_ringtone_default"));
    EXPECT_EQ(call.backgroundColor, QString("#673AB7"));
    EXPECT_EQ(call.actionColor, QString("#4CAF50"));
    EXPECT_EQ(call.channelName, QString("Входящие вызовы"));
    EXPECT_FALSE(call.showCustomNotification);
    EXPECT_FALSE(call.showLogo);
}

TEST_F(PushMessageHandlerTest, MissingCallFieldsTakeTheirDefaults)
{
    const IncomingCallRequest call = PushMessageHandler::incomingCallRequest(
        QJsonObject { { "type", "incoming_call" }, { "is_video", "True" } });
    // `fromString` gives a null id for malformed text, so the next check also proves that the
    // generated id is a well-formed UUID.
    const QUuid id = QUuid::fromString(call.id);
    EXPECT_FALSE(id.isNull());
    EXPECT_EQ(id.version(), QUuid::Random);
    // The generated id has to appear in both places, or the screen and the carried data would name
    // different calls.
    EXPECT_EQ(call.extra.value("call_id").toString(), call.id);
    // "True" is not "true": an audio call.
    EXPECT_EQ(call.type, 0);
    EXPECT_EQ(call.handle, QString("Входящий аудио звонок"));
    EXPECT_FALSE(call.extra.value("is_video").toBool());
    EXPECT_EQ(call.callerName, QString("Неизвестный"));
    EXPECT_EQ(call.avatar, QString(""));
    // The extra carries the values as received: absent ones are null.
    EXPECT_TRUE(call.extra.value("sender_name").isNull());
    // `isNull()` is false for an absent key, which reads as undefined, so these keys must be
    // present and hold null.
    EXPECT_TRUE(call.extra.value("sender_avatar").isNull());
    EXPECT_TRUE(call.extra.value("sender_id").isNull());
    EXPECT_TRUE(call.extra.value("sdp").isNull());

    // Two messages without a "call_id" must not end up sharing one.
    const IncomingCallRequest other = PushMessageHandler::incomingCallRequest(QJsonObject {});
    EXPECT_NE(other.id, call.id);
}

TEST_F(PushMessageHandlerTest, AHangupEndsTheRingingScreen)
{
    handle(QJsonObject { { "type", "incoming_call" }, { "call_id", "c-1" } });
    ASSERT_EQ(calls.activeCalls().size(), 1);
    handle(QJsonObject { { "type", "call_hangup" }, { "call_id", "c-1" } });
    EXPECT_TRUE(calls.activeCalls().isEmpty());
    EXPECT_EQ(calls.endAllCount(), 1);
    // Only a hangup ends calls: another message leaves the count of end requests at 1.
    handle(QJsonObject { { "type", "message" } });
    EXPECT_EQ(calls.endAllCount(), 1);
}

TEST_F(PushMessageHandlerTest, ABadgeThatCannotBeSavedDoesNotStopTheCall)
{
    FailingPreferences failing;
    PushMessageHandler onFullDisk(failing, calls, push);
    // Has to exist before the handler runs to catch what it logs.
    LogCapture log;
    runTask(onFullDisk.handleBackgroundMessage(
        QJsonObject { { "type", "incoming_call" }, { "call_id", "c-2" } }));
    EXPECT_EQ(calls.activeCalls().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Ошибка обновления иконки Badge в фоновом потоке")));
    PushMessageHandler::resetBadgeCount(failing); // logged, not thrown
    EXPECT_TRUE(log.contains(QStringLiteral("Ошибка удаления Badge")));
}

TEST_F(PushMessageHandlerTest, AFailingCallScreenEndsTheHandlerWithItsError)
{
    calls.setFailing(true);
    EXPECT_THROW(handle(QJsonObject { { "type", "incoming_call" } }), std::runtime_error);
    // The badge is saved before the screen is tried, and the failure does not take it back.
    EXPECT_EQ(prefs.getInt(QStringLiteral("unread_notifications_count")), 1);
}

TEST(AppContext, OwnsTheServicesAndRunsTheBackgroundHandlerOverThem)
{
    auto prefs = std::make_unique<MemoryPreferences>();
    // Taken before the move below: moving the `unique_ptr` passes on ownership but leaves the
    // object in place, so the reference holds as long as the context keeps it.
    MemoryPreferences &prefsRef = *prefs;
    AppContext context(ServerConfig::forOrigin(QUrl(QStringLiteral("http://127.0.0.1:9"))), std::move(prefs),
        std::make_unique<MemorySecureStore>());
    EXPECT_EQ(AppContext::current(), &context);
    EXPECT_EQ(context.api().baseAddress(), QString("http://127.0.0.1:9/api"));
    EXPECT_TRUE(Connectivity::isOnline(context.connectivity().kinds()));

    // The socket exists from the start but stays idle until started; once
    // started, with no one signed in, it waits.
    EXPECT_FALSE(context.socket().isStarted());
    context.startSocket();
    EXPECT_TRUE(context.socket().isStarted());
    EXPECT_EQ(context.socket().state(), SocketConnectionState::disconnected);

    // The stand-in push messaging delivers to the registered handler.
    auto &push = static_cast<LocalPushMessaging &>(context.pushMessaging());
    // No token is available here, yet delivery below still works.
    EXPECT_FALSE(runTask(push.token()).has_value());
    push.setBackgroundHandler(&firebaseMessagingBackgroundHandler);
    runTask(push.deliver(QJsonObject { { "type", "incoming_call" }, { "sender_name", "Eve" } }));
    EXPECT_EQ(prefsRef.getInt(QStringLiteral("unread_notifications_count")), 1);
    const auto &calls = static_cast<MemoryIncomingCallUi &>(context.incomingCallUi());
    ASSERT_EQ(calls.activeCalls().size(), 1);
    EXPECT_EQ(calls.activeCalls().first().callerName, QString("Eve"));
}

} // namespace
