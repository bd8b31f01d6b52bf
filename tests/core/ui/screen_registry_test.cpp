#include "core/app/app_context.h"
#include "core/app/chat_screen_arguments.h"
#include "core/app/join_group_dialog_arguments.h"
#include "core/app/screen_registry.h"
#include "core/app/users_list_screen_arguments.h"
#include "core/ui/navigation/status_screen_route.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<AppContext> makeContext()
{
    return std::make_unique<AppContext>(ServerConfig::forOrigin(QUrl("http://127.0.0.1:1")),
        std::make_unique<MemoryPreferences>(), std::make_unique<MemorySecureStore>());
}

TEST(ScreenRegistry, EachContextCreatesItsOwnScreensByNameWithTheContextAndArguments)
{
    auto context = makeContext();
    auto other = makeContext();
    ScreenRegistry &screens = context->screens();
    QVariantMap seen;
    AppContext *seenContext = nullptr;
    int made = 0;
    screens.add("ProbeScreen", [&](AppContext &c, const QVariantMap &arguments) -> QWidget * {
        seenContext = &c;
        seen = arguments;
        ++made;
        return nullptr;
    });
    EXPECT_TRUE(screens.contains("ProbeScreen"));
    EXPECT_FALSE(other->screens().contains("ProbeScreen")) << "no registry shared between contexts";
    screens.create("ProbeScreen", { { "id", 7 } });
    EXPECT_EQ(made, 1);
    EXPECT_EQ(seenContext, context.get());
    EXPECT_EQ(seen.value("id").toInt(), 7);

    // A placeholder never replaces what is there; add does.
    screens.addIfMissing("ProbeScreen", [&](AppContext &, const QVariantMap &) -> QWidget * {
        made += 100;
        return nullptr;
    });
    screens.create("ProbeScreen");
    EXPECT_EQ(made, 2);

    screens.remove("ProbeScreen");
    EXPECT_FALSE(screens.contains("ProbeScreen"));
    EXPECT_THROW(screens.create("ProbeScreen"), std::out_of_range);
}

TEST(ScreenArguments, TravelAsAMapAndBackWithAbsentValuesAsNull)
{
    const UsersListScreenArguments users { 5, QStringLiteral("Ann"), std::nullopt };
    const QVariantMap usersMap = users.toMap();
    EXPECT_TRUE(usersMap.contains("myAvatarUrl"));
    EXPECT_TRUE(usersMap.value("myAvatarUrl").isNull());
    const UsersListScreenArguments usersBack = UsersListScreenArguments::fromMap(usersMap);
    EXPECT_EQ(usersBack.myId, 5);
    EXPECT_EQ(usersBack.myName, QString("Ann"));
    EXPECT_FALSE(usersBack.myAvatarUrl.has_value());
    EXPECT_EQ(UsersListScreenArguments::fromMap({ { "myAvatarUrl", "" } }).myAvatarUrl, QString())
        << "an empty address is an address";

    ChatScreenArguments chat;
    chat.myId = 1;
    chat.groupId = 9;
    chat.title = QStringLiteral("Team");
    chat.isGroup = true;
    chat.isChannel = true;
    const QVariantMap chatMap = chat.toMap();
    EXPECT_EQ(chatMap.value("peerId").toLongLong(), 0);
    EXPECT_EQ(chatMap.value("role").toString(), QString("member"));
    EXPECT_TRUE(chatMap.value("avatarUrl").isNull());
    const ChatScreenArguments chatBack = ChatScreenArguments::fromMap(chatMap);
    EXPECT_EQ(chatBack.groupId, 9);
    EXPECT_EQ(chatBack.title, QString("Team"));
    EXPECT_TRUE(chatBack.isGroup);
    EXPECT_TRUE(chatBack.isChannel);
    EXPECT_FALSE(chatBack.avatarUrl.has_value());
    EXPECT_FALSE(ChatScreenArguments::fromMap({ { "peerId", 3 } }).groupId.has_value());

    // The group record keeps every key the server sent.
    const JoinGroupDialogArguments join { QJsonObject { { "id", 9 }, { "name", "Team" }, { "extra", true } },
        4 };
    const JoinGroupDialogArguments joinBack = JoinGroupDialogArguments::fromMap(join.toMap());
    EXPECT_EQ(joinBack.group, join.group);
    EXPECT_EQ(joinBack.myId, 4);
}

TEST(StatusScreenArguments, TravelAsAMapAndBack)
{
    const StatusScreenArguments banned { StatusType::banned, QStringLiteral("spam"), QStringLiteral("None"),
        std::nullopt };
    const QVariantMap map = banned.toMap();
    EXPECT_EQ(map.value("type").toString(), QString("StatusType.banned"));
    EXPECT_FALSE(map.contains("updateUrl"));
    const StatusScreenArguments back = StatusScreenArguments::fromMap(map);
    EXPECT_EQ(back.type, StatusType::banned);
    EXPECT_EQ(back.reason, QString("spam"));
    EXPECT_EQ(back.until, QString("None"));
    EXPECT_FALSE(back.updateUrl.has_value());

    EXPECT_EQ(statusTypeFromText("StatusType.updateRequired"), StatusType::updateRequired);
    EXPECT_EQ(statusTypeFromText("StatusType.maintenance"), StatusType::maintenance);
    EXPECT_FALSE(statusTypeFromText("maintenance").has_value());
    EXPECT_THROW(StatusScreenArguments::fromMap({ { "type", "StatusType.closed" } }), std::invalid_argument);
}

} // namespace
