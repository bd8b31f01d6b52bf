/*
 * Puts two people in one group on a test server and lets tests work its chat and settings page
 * through the widgets. GroupOfTwoTest prepares the server, clients, windows and group; a test then
 * calls openChat() on a Person, and from there openSettings(), back() or send(). The accessors
 * look at the navigator's top page or last overlay at the moment of the call, so these steps
 * depend on the page the previous one left open. Helpers that change the page wait until the new
 * state can be seen. A failed ASSERT inside a helper ends that helper and not the test.
 */
#pragma once

// One person at a client window of the test server, driving the group's
// chat and settings page with real clicks and keys.
#include "conversation/chat_provider.h"
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/composer/message_composer.h"
#include "conversation/ui/composer/message_composer_view.h"
#include "conversation/ui/composer/send_button.h"
#include "conversation/ui/conversation_screens.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/cache/client_temp_folder.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/widgets/rich_text_editor.h"
#include "groups/ui/group_settings_screen.h"
#include "groups/ui/groups_screens.h"
#include "home/ui/home_screens.h"
#include "server/test_groups.h"
#include "support/default_theme.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

struct Person
{
    // Not owned: the fixture holds the client and destroys it after this person's window.
    TestClient *client = nullptr;
    std::unique_ptr<MainWindow> window;

    Navigator *navigator() const { return window->navigator(); }
    // Null when another kind of page is on top, so it also tells which page is showing.
    // composer(), send() and listed() use the result unchecked and need the chat on top.
    ChatScreen *chatScreen() const { return qobject_cast<ChatScreen *>(navigator()->top()); }
    GroupSettingsScreen *settings() const { return qobject_cast<GroupSettingsScreen *>(navigator()->top()); }
    MessageComposer *composer() const { return qobject_cast<MessageComposer *>(chatScreen()->composer()); }
    // The sheet or dialog on top, when it is a T.
    template <class T> T *sheet() const
    {
        const QList<QWidget *> overlays = navigator()->overlays();
        return overlays.isEmpty() ? nullptr : qobject_cast<T *>(overlays.last());
    }

    void click(QWidget *widget) const
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(waitUntil([widget] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Several children can share a name, some of them hidden; the first visible one is returned.
    // It does not wait, and a null result passed to click() fails the check there.
    QWidget *shownChild(QWidget *in, const char *name) const
    {
        for (QWidget *w : in->findChildren<QWidget *>(QLatin1String(name))) {
            if (w->isVisible())
                return w;
        }
        return nullptr;
    }

    QString snack() const
    {
        QWidget *bar = navigator()->currentSnackBar();
        return bar ? bar->accessibleName() : QString();
    }

    // The group's chat, pushed as the home would, and connected.
    void openChat(qint64 group)
    {
        ChatScreenArguments arguments;
        arguments.groupId = group;
        arguments.isGroup = true;
        arguments.title = QStringLiteral("Команда");
        navigator()->push(client->context->screens().create<ChatRoute>(arguments), PageTransition::none());
        ASSERT_NE(chatScreen(), nullptr);
        chatScreen()->setAnimationsEnabled(false);
        ASSERT_TRUE(client->connect());
    }

    // The settings page from a click on the chat header's title.
    void openSettings()
    {
        // The title is polled for because the header may not be visible yet right after the chat
        // is pushed.
        ASSERT_TRUE(waitUntil([&] { return shownChild(chatScreen(), "chatInfo") != nullptr; }));
        click(shownChild(chatScreen(), "chatInfo"));
        ASSERT_TRUE(waitUntil([&] { return settings() != nullptr; }));
        // The page has two loading flags, and both must be down before its rows and buttons are
        // used.
        ASSERT_TRUE(waitUntil([&] { return !settings()->view().isLoading() && !settings()->view().isLoadingAll(); }));
        ASSERT_TRUE(waitForPosted());
    }

    // Works from a page lying directly above the chat; from any other place the wait for
    // chatScreen() fails.
    void back()
    {
        click(shownChild(navigator()->top(), "backButton"));
        ASSERT_TRUE(waitUntil([&] { return chatScreen() != nullptr; }));
    }

    // Sends one key event for each UTF-16 unit and returns right after the click. The message may
    // arrive later, so poll listed() for it.
    void send(const QString &text)
    {
        QWidget *editor = composer()->editor();
        editor->setFocus();
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        click(composer()->sendButton());
    }

    // Matches the whole text, whoever sent it; two messages with the same text are not told apart.
    bool listed(const QString &text) const
    {
        for (const ChatMessage &m : chatScreen()->chat().messageList()) {
            if (m.text() == text)
                return true;
        }
        return false;
    }

    // A tap on the scrim above the sheet closes it, as a person would.
    void closeSheet() const
    {
        QWidget *scrim = navigator()->host()->findChild<QWidget *>(QStringLiteral("bottomSheetBarrier"));
        ASSERT_NE(scrim, nullptr);
        // Near the top edge the scrim is not covered by a sheet that rises from the bottom. On a
        // scrim 480 wide the click lands at (240, 10).
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(scrim->width() / 2, 10));
        ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
    }
};

// Alice, who made the group "Команда", and Bob, its member, each at a window
// whose root page stands where the home would.
class GroupOfTwoTest : public ::testing::Test
{
protected:
    // The server starts before the clients that are built on it, and the group comes last because
    // it needs both users' ids.
    void SetUp() override
    {
        server.start();
        applyDefaultTheme();
        aliceClient = std::make_unique<TestClient>(server, QStringLiteral("alice"));
        bobClient = std::make_unique<TestClient>(server, QStringLiteral("bob"));
        for (TestClient *client : { aliceClient.get(), bobClient.get() }) {
            registerCoreScreens(client->context->screens());
            registerHomeScreens(client->context->screens());
            registerConversationScreens(client->context->screens());
            registerGroupsScreens(client->context->screens());
            client->context->tempFolder().clear();
        }
        alice.client = aliceClient.get();
        bob.client = bobClient.get();
        for (Person *person : { &alice, &bob }) {
            person->window = std::make_unique<MainWindow>();
            person->window->resize(480, 900);
            person->window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(person->window.get()));
            // An empty page at the bottom of the stack, so that the navigator still has a page
            // when the chat above it is closed.
            person->navigator()->push(new QWidget, PageTransition::none());
        }
        group = TestGroups::of(server).create(alice.client->id(), QStringLiteral("Команда"), { bob.client->id() });
    }

    // Windows go first and pending deletions are run next, while the clients that their screens
    // use are still alive.
    void TearDown() override
    {
        alice.window.reset();
        bob.window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bobClient.reset();
        aliceClient.reset();
    }

    TestServer server;
    std::unique_ptr<TestClient> aliceClient, bobClient;
    Person alice, bob;
    qint64 group = 0;
};
