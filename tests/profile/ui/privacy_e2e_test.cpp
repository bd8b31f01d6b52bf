// Two clients against the test server, through the real widgets: alice's
// privacy choices reach bob's home, and a block made from the chat menu is
// undone from the blocked list.
#include "conversation/ui/chat_header.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/widgets/material_switch.h"
#include "home/ui/home_screens.h"
#include "home/ui/users_list_screen.h"
#include "home/users_list_screen_view.h"
#include "profile/ui/blocked_users_screen.h"
#include "profile/ui/blocked_users_screen_view.h"
#include "profile/ui/privacy_settings_screen.h"
#include "profile/ui/privacy_settings_screen_view.h"
#include "server/test_chat_state.h"

#include "conversation/ui/chat_screen_fixture.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives both clients through one navigator: alice's pages, bob's home and the chat take turns on
// the same stack, each push clearing what was there. The test clicks a widget, waits until the
// server's own record has changed, and then opens a fresh page or home to see what was loaded from
// it. That wait has to come before the next page is built, or the page could load the old value.
// The server outlives the page changes and is the one state that links alice's actions to bob's
// view.
class PrivacyEndToEndTest : public ChatScreenFixture
{
protected:
    void SetUp() override
    {
        // The loop below reads both clients' contexts, so the base set-up runs before it.
        ChatScreenFixture::SetUp();
        for (AppContext *c : { alice->context.get(), bob->context.get() }) {
            registerCoreScreens(c->screens());
            registerHomeScreens(c->screens());
        }
    }

    void click(QWidget *widget)
    {
        // A failed ASSERT_ leaves this helper but not the calling test, which runs on with the
        // failure recorded.
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([widget] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    PrivacySettingsScreen *openPrivacy()
    {
        auto *page = new PrivacySettingsScreen(*alice->context);
        navigator()->pushAndRemoveAll(page, PageTransition::none());
        EXPECT_TRUE(QTest::qWaitFor([page] { return !page->view()->loading(); }));
        return page;
    }
    // Alice as bob's freshly loaded home lists her.
    QJsonObject aliceOnBobsHome()
    {
        // A new home for each call, so the list is loaded again and cannot show what an earlier
        // call saw.
        auto *home = new UsersListScreen(*bob->context, bob->id(), QStringLiteral("bob"), std::nullopt);
        navigator()->pushAndRemoveAll(home, PageTransition::none());
        EXPECT_TRUE(QTest::qWaitFor([home] { return !home->view().isLoading(); }, 10000));
        for (const QJsonValue &user : home->view().users()) {
            if (user.toObject().value("id").toInteger() == alice->id())
                return user.toObject();
        }
        // With alice missing from the list, value() on this empty object is undefined, which
        // equals neither true nor false, so the comparisons in the test fail instead of passing by
        // chance.
        return {};
    }
    QJsonObject &aliceProfile() { return server.accounts().find(alice->id())->profile; }
};

TEST_F(PrivacyEndToEndTest, AlicesChoicesReachBobAndABlockFromTheChatMenuIsUndoneFromTheBlockedList)
{
    ASSERT_TRUE(alice->connect());
    EXPECT_EQ(aliceOnBobsHome().value("is_online"), true) << "alice is connected and shows it";

    PrivacySettingsScreen *privacy = openPrivacy();
    click(privacy->findChild<QWidget *>(QStringLiteral("showOnline")));
    // A profile without the key gives an undefined value, which is not equal to false, so the wait
    // ends when the choice is really stored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return aliceProfile().value("show_online") == false; }));
    EXPECT_EQ(aliceOnBobsHome().value("is_online"), false);

    privacy = openPrivacy();
    EXPECT_FALSE(privacy->findChild<MaterialSwitch *>(QStringLiteral("showOnline"))->isChecked());
    click(privacy->findChild<QWidget *>(QStringLiteral("anonymous")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return aliceProfile().value("is_anonymous") == true; }));
    EXPECT_EQ(alice->context->preferences().getBool("is_anonymous"), true);
    EXPECT_EQ(aliceOnBobsHome().value("is_anonymous"), true);

    // The block, from the chat header's menu.
    navigator()->pushAndRemoveAll(new QWidget, PageTransition::none());
    ChatScreen *chat = openWithBob();
    QWidget *menuButton = nullptr;
    // More than one widget can carry this name, so the last visible one is taken. With none
    // visible the pointer stays null and click() reports it.
    for (QWidget *w : chat->header().findChildren<QWidget *>(QStringLiteral("chatMenuButton")))
        menuButton = w->isVisible() ? w : menuButton;
    click(menuButton);
    QWidget *menu = chat->header().menuPopup();
    ASSERT_NE(menu, nullptr);
    click(menu->findChild<QWidget *>(QStringLiteral("menu_toggle_block")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return TestChatState::of(server).blocks.value(alice->id()).contains(bob->id()); }));

    // Unblocked from the privacy page's blocked list, found by a search.
    privacy = openPrivacy();
    click(privacy->findChild<QWidget *>(QStringLiteral("blockedUsers")));
    BlockedUsersScreen *blocked = nullptr;
    // Until the list is on top the cast gives null, and the && keeps view() from being called on
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        blocked = qobject_cast<BlockedUsersScreen *>(navigator()->top());
        return blocked && !blocked->view()->loading();
    }));
    QLineEdit *search = blocked->searchField();
    search->setFocus();
    // Capitals on purpose: the search has to find bob whatever the case.
    QTest::keyClicks(search, QStringLiteral("BOB"));
    ASSERT_EQ(blocked->view()->filteredRows().size(), 1);
    // The rows of the search's rebuild, not those on their way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget *row = blocked->findChild<QWidget *>(QStringLiteral("blockedRow_%1").arg(bob->id()));
    ASSERT_NE(row, nullptr);
    click(row->findChild<QWidget *>(QStringLiteral("unblockButton")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return TestChatState::of(server).blocks.value(alice->id()).isEmpty(); }));
    const QJsonValue list = runTask(alice->api().get(QStringLiteral("/blocked_users")));
    EXPECT_EQ(list, QJsonArray());
    // The server's list is empty before the page need have heard of it, so the page's rows get a
    // wait of their own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return blocked->view()->allRows().isEmpty(); }));
}

} // namespace
