// The settings page offscreen with real clicks: opened from the home screen,
// its entries, and signing out.
#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/store/chat_message.h"
#include "core/store/message_store_service.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/settings/desktop_settings_screen.h"
#include "db/box_cipher.h"
#include "db/qelt_engine.h"
#include "home/ui/home_screens.h"
#include "home/ui/users_list_screen.h"
#include "profile/ui/profile_screens.h"
#include "profile/ui/settings_screen.h"
#include "security/e2ee_manager.h"
#include "security/security_services.h"
#include "security/ui/login_screen.h"
#include "security/ui/security_screens.h"
#include "support/screen_fixture.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every test starts signed in as user 5, with a key entry in the secure store, one stored message
// and the home screen on the navigator. The logout tests depend on these being there first: an
// emptied store proves something only when it held something.
class SettingsScreenTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        installSecurityServices(*context);
        registerCoreScreens(context->screens());
        registerSecurityScreens(context->screens());
        registerHomeScreens(context->screens());
        registerProfileScreens(context->screens());
        // The engine gets its folder before the box is opened, and the box is open before the
        // message below is saved into it. The folder is temporary, so what one test stores is gone
        // for the next.
        context->qelt().init(folder.path().toStdString());
        context->qelt().openBox(MessageStoreService::kBoxName, BoxCipher(std::vector<std::uint8_t>(32, 7)));
        prefs->setInt(QStringLiteral("myId"), 5);
        prefs->setString(QStringLiteral("myName"), QStringLiteral("Анна"));
        secure->put(QString::fromLatin1(E2eeManager::kPrivateKeyEntry), QStringLiteral("a2V5"));
        // User 5 sent this to user 6, so the conversation with 6 has one entry that sign-out has
        // to remove.
        context->messageStore().save(ChatMessage(
            QJsonObject { { "id", 11 }, { "sender_id", 5 }, { "receiver_id", 6 }, { "message", "hi" } }));
        home = context->screens().create<UsersListRoute>();
        navigator()->push(home);
    }

    // The assertions end only this helper, not the test that called it. The wait matters because a
    // freshly pushed page may not be visible yet when its button is clicked.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([widget] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // The part of that name once it shows: the page's entries come when its
    // profile load has ended.
    void clickPart(QWidget *root, const char *name)
    {
        // The search runs again on each poll, since the part may not exist on the first one; the
        // last result found is the one clicked.
        QWidget *part = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            part = root->findChild<QWidget *>(QLatin1String(name));
            return part && part->isVisible();
        })) << name;
        click(part);
    }

    // Pushes the settings page with the home screen's button.
    SettingsScreen *openSettings()
    {
        // The button is the narrow home's; a wide home opens the page beside its list.
        const QSize size = window->size();
        // 780 is narrow enough for the home's own button to show; the old size returns after the
        // click, before the page is looked at.
        window->resize(780, size.height());
        click(home->findChild<QWidget *>(QStringLiteral("openSettingsButton")));
        window->resize(size);
        // If the click failed, the top is still the home screen and the cast gives null, which the
        // callers check before going on.
        return qobject_cast<SettingsScreen *>(navigator()->top());
    }

    QTemporaryDir folder;
    QWidget *home = nullptr;
};

TEST_F(SettingsScreenTest, HomeButtonPushesThePageWhoseEntriesOpenTheirPages)
{
    SettingsScreen *settings = openSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->objectName(), QStringLiteral("settings"));
    EXPECT_EQ(navigator()->pages().size(), 2);

    clickPart(settings, "desktop_header");
    EXPECT_NE(qobject_cast<DesktopSettingsScreen *>(navigator()->top()), nullptr);
    navigator()->pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->top() == settings; }));

    clickPart(settings, "backButton");
    EXPECT_TRUE(QTest::qWaitFor([&] { return navigator()->top() == home; }));
}

TEST_F(SettingsScreenTest, LogoutClearsThisDeviceKeepsTheKeyStoreAndLeavesOneLoginScreen)
{
    SettingsScreen *settings = openSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(screenshot(QStringLiteral("settings_ru.png")));
    clickPart(settings, "logout");

    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->pages().size() == 1; }));
    EXPECT_NE(qobject_cast<LoginScreen *>(navigator()->top()), nullptr);
    EXPECT_TRUE(prefs->keys().isEmpty());
    EXPECT_TRUE(context->messageStore().loadConversation(6, std::nullopt).isEmpty());
    // The preferences and messages are emptied, but the private key entry from SetUp() keeps its
    // value.
    EXPECT_EQ(secure->peek(QString::fromLatin1(E2eeManager::kPrivateKeyEntry)), QStringLiteral("a2V5"));
}

TEST_F(SettingsScreenTest, LogoutStartsTheHomeScreensOwnSignOut)
{
    int calls = 0;
    auto *settings = new SettingsScreen(*context, 5, QStringLiteral("Анна"), [&calls] { ++calls; });
    navigator()->push(settings);
    clickPart(settings, "logout");
    // Checked with no wait after the click, so the callback has to run during it. The login screen
    // must still follow, though the callback itself does nothing but count.
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->pages().size() == 1; }));
    EXPECT_NE(qobject_cast<LoginScreen *>(navigator()->top()), nullptr);
}

} // namespace
