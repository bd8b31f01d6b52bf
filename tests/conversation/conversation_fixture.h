#pragma once

#include "conversation/chat_provider.h"
#include "conversation/chat_scroll_controller.h"
#include "core/net/frame_router.h"
#include "core/net/socket_provider.h"
#include "richtext/rich_text_controller.h"
#include "server/test_messages.h"
#include "support/fake_clock.h"
#include "support/test_client.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

// Two signed-in clients with published keys on the local test server, and
// helpers to open their chats and to put messages on the server directly.
class ConversationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        std::unique_ptr<FakeClock> fake;
        if (aliceOnFakeClock) {
            fake = std::make_unique<FakeClock>();
            clock = fake.get();
        }
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"), true, std::move(fake));
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"));
    }

    void TearDown() override
    {
        bob.reset();
        alice.reset();
    }

    // The chat of `client` with `peer` (or the group), once its first reload
    // is through.
    static std::unique_ptr<ChatProvider> openChat(
        TestClient &client, qint64 peer, ChatProviderOptions options = {})
    {
        const bool isGroup = options.groupId.has_value();
        auto chat = std::make_unique<ChatProvider>(*client.context, isGroup, client.id(), peer, options);
        QSignalSpy loaded(chat.get(), &ChatProvider::reloadFinished);
        EXPECT_TRUE(loaded.wait(10000));
        return chat;
    }

    // A one-to-one message stored on the server as if it had been sent
    // (texts as given: plain or sealed); returns its record with its id.
    QJsonObject putMessage(qint64 from, qint64 to, const QString &text, QJsonObject extra = {})
    {
        extra.insert(QStringLiteral("sender_id"), from);
        extra.insert(QStringLiteral("receiver_id"), to);
        extra.insert(QStringLiteral("group_id"), QJsonValue(QJsonValue::Null));
        extra.insert(QStringLiteral("text"), text);
        if (!extra.contains(QLatin1String("message_type")))
            extra.insert(QStringLiteral("message_type"), QStringLiteral("text"));
        extra.insert(QStringLiteral("time"), QStringLiteral("2026-01-01T10:00:00.000Z"));
        extra.insert(QStringLiteral("status"), QStringLiteral("sent"));
        return TestMessages::of(server).add(extra);
    }

    // Hands a frame to every subscriber of the client's socket, as if the
    // server had sent it. Handlers that need no answer are through on return.
    static void deliver(TestClient &client, const QJsonObject &frame) { client.socket().frames().route(frame); }

    // The same, and waits until the one-to-one `chat` has handled it: a chat
    // takes its frames one at a time, so a presence frame of its peer sent
    // after it shows once the frame before it is through.
    static bool deliverAndSettle(TestClient &client, ChatProvider &chat, const QJsonObject &frame)
    {
        deliver(client, frame);
        const bool online = !chat.peerOnline();
        deliver(client,
            QJsonObject { { QStringLiteral("type"), QStringLiteral("status") },
                { QStringLiteral("user_id"), chat.peerId() }, { QStringLiteral("is_online"), online } });
        return waitFor([&] { return chat.peerOnline() == online; });
    }

    static void type(ChatProvider &chat, const QString &text) { chat.composer().typeText(text); }

    static QStringList texts(const QList<ChatMessage> &messages)
    {
        QStringList out;
        for (const ChatMessage &message : messages)
            out.append(message.text());
        return out;
    }

    static int indexOf(const ChatProvider &chat, qint64 id)
    {
        for (int i = 0; i < chat.messageList().size(); ++i) {
            if (chat.messageList().at(i).id() == id)
                return i;
        }
        return -1;
    }

    static bool waitFor(const std::function<bool()> &condition, int ms = 5000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    TestServer server;
    // Set before SetUp: alice's context then runs on `clock`.
    bool aliceOnFakeClock = false;
    FakeClock *clock = nullptr;
    std::unique_ptr<TestClient> alice, bob;
};
