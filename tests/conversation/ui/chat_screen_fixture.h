#pragma once

#include "conversation/ui/chat_screen.h"
#include "conversation/ui/two_client_screen_fixture.h"
#include "core/app/core_routes.h"
#include "core/ui/navigation/navigator.h"
#include "server/test_messages.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

// The chat screen opened as alice on the fixture's navigator, with bob to
// talk to.
class ChatScreenFixture : public TwoClientScreenFixture
{
protected:
    // A read one-to-one text sent now; its server id.
    qint64 put(qint64 from, qint64 to, const QString &text)
    {
        return TestMessages::of(server)
            .add({ { "sender_id", from }, { "receiver_id", to }, { "group_id", QJsonValue::Null },
                { "text", text }, { "message_type", "text" },
                { "time", QDateTime::currentDateTimeUtc().toString(Qt::ISODate) }, { "is_read", 1 } })
            .value(QLatin1String("id"))
            .toInteger();
    }

    // Pushed without animations, once its first history load has finished.
    ChatScreen *open(ChatScreenArguments arguments)
    {
        auto *screen = new ChatScreen(*alice->context, arguments);
        screen->setAnimationsEnabled(false);
        QSignalSpy loaded(&screen->chat(), &ChatProvider::reloadFinished);
        navigator()->push(screen);
        EXPECT_TRUE(loaded.wait(10000));
        EXPECT_TRUE(waitForPosted() && waitForAnimations());
        return screen;
    }

    ChatScreen *openWithBob(const QString &title = QStringLiteral("bob"))
    {
        return open({ .peerId = bob->id(), .title = title });
    }

    ChatScreen *openGroup(qint64 group, const QString &role, bool channel = false)
    {
        return open({ .groupId = group,
            .title = QStringLiteral("команда"),
            .isGroup = true,
            .isChannel = channel,
            .role = role });
    }
};
