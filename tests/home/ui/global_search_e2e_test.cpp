// Two clients of one test server, through their real screens with real keys
// and clicks only: alice finds bob from her home's search, opens the chat
// with the keyboard and writes to him; bob's open chat shows it live; back
// and Escape lead alice home again.
#include "conversation/chat_provider.h"
#include "conversation/message_list_model.h"
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/composer/message_composer.h"
#include "conversation/ui/conversation_screens.h"
#include "conversation/ui/message_list.h"
#include "core/app/screen_registry.h"
#include "core/cache/client_temp_folder.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/page_transition.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/widgets/rich_text_editor.h"
#include "home/global_search_screen_view.h"
#include "home/ui/global_search_screen.h"
#include "home/ui/home_screens.h"
#include "home/ui/users_list_screen.h"
#include "home/users_list_screen_view.h"
#include "server/test_messages.h"
#include "server/test_search.h"
#include "support/default_theme.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Joins one test server with two clients of it, each with its own screen registry and its own
// shown window, so that what is typed in one window travels through the server to the other. SetUp
// starts the server before it makes the clients, registers the screens before any route is opened,
// and shows both windows. TearDown goes the other way round: windows first, then the clients whose
// contexts their pages were built from.
class GlobalSearchEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        applyDefaultTheme();
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"));
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"));
        // A second account whose name begins like bob's gives the search two hits, so the test
        // also depends on their order.
        server.createUser(QStringLiteral("bobcat"));
        for (TestClient *client : { alice.get(), bob.get() }) {
            registerCoreScreens(client->context->screens());
            registerHomeScreens(client->context->screens());
            registerConversationScreens(client->context->screens());
            client->context->tempFolder().clear();
        }
        for (auto *w : { &aliceWindow, &bobWindow }) {
            *w = std::make_unique<MainWindow>();
            (*w)->resize(480, 820);
            (*w)->show();
            // A fatal failure here ends SetUp and gtest skips the test body, yet TearDown still
            // runs; reset() on a window that was never made does nothing.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w->get()));
        }
    }

    void TearDown() override
    {
        aliceWindow.reset();
        bobWindow.reset();
        // Widgets given to deleteLater() would otherwise wait for an event loop and could be
        // destroyed after the clients; this destroys them while both contexts still live.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bob.reset();
        alice.reset();
    }

    Navigator *aliceNav() const { return aliceWindow->navigator(); }

    void click(QWidget *widget)
    {
        // A null widget ends this helper and marks the test failed, but the calling test goes on
        // with its next line.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Declared first and so destroyed last, after the clients that were made with it.
    TestServer server;
    std::unique_ptr<TestClient> alice, bob;
    std::unique_ptr<MainWindow> aliceWindow, bobWindow;
};

TEST_F(GlobalSearchEndToEndTest, AliceFindsBobByHandleOpensTheChatByKeyboardAndBobReadsHerLive)
{
    // Bob's chat with alice is open and connected, as a peer waiting.
    ChatScreenArguments toAlice;
    toAlice.peerId = alice->id();
    toAlice.title = QStringLiteral("alice");
    bobWindow->navigator()->push(bob->context->screens().create<ChatRoute>(toAlice), PageTransition::none());
    auto *bobChat = qobject_cast<ChatScreen *>(bobWindow->navigator()->top());
    ASSERT_NE(bobChat, nullptr);
    // Bob has to be connected before alice writes, since his chat is neither reopened nor reloaded
    // before the new row is awaited in it.
    ASSERT_TRUE(bob->connect());

    // The pointer is kept to the end: later pages go on top of this one, and the last Escape must
    // uncover this same object.
    auto *home = new UsersListScreen(*alice->context, alice->id(), QStringLiteral("alice"), std::nullopt);
    aliceNav()->pushAndRemoveAll(home, PageTransition::none());
    ASSERT_TRUE(waitUntil([&] { return !home->view().isLoading(); }));

    // The home's search entry opens the page; the field takes the keys of
    // alice's window.
    aliceWindow->activateWindow();
    // hasFocus() is true only in the active window, and two windows are shown here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(aliceWindow.get()));
    click(home->findChild<QWidget *>(QStringLiteral("searchEntry")));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<GlobalSearchScreen *>(aliceNav()->top()) != nullptr; }));
    auto *search = qobject_cast<GlobalSearchScreen *>(aliceNav()->top());
    QLineEdit *field = search->searchField();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    const QString handle = bob->user.username.toLower();
    for (const QChar ch : handle)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    // A search that still waits for its debounce is not loading yet, so isLoading() alone would
    // let the test pass on too early.
    ASSERT_TRUE(waitUntil([&] {
        return !search->view().debouncePending() && !search->view().isLoading()
            && !search->view().combined().isEmpty();
    }));
    // Bob and bobcat, none of them yet a contact: bob first.
    EXPECT_EQ(TestSearchLog::of(server).texts(QStringLiteral("/search_global")).last(), handle);
    ASSERT_EQ(search->view().combined().size(), 2);

    // From no selection, Down takes index 0 of the two hits and Return opens it. Both keys go to
    // the field, not to the list.
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatScreen *>(aliceNav()->top()) != nullptr; }));
    auto *aliceChat = qobject_cast<ChatScreen *>(aliceNav()->top());
    EXPECT_EQ(aliceChat->chat().peerId(), bob->id());
    // Opening a hit also puts it first among the recent searches. The check comes before first(),
    // which must not be called on an empty list.
    ASSERT_FALSE(search->view().recentSearches().isEmpty());
    EXPECT_EQ(search->view().recentSearches().first().value(QLatin1String("id")).toInteger(), bob->id());

    // Alice writes; bob's open chat shows it as it comes.
    ASSERT_TRUE(alice->connect());
    auto *composer = qobject_cast<MessageComposer *>(aliceChat->composer());
    ASSERT_NE(composer, nullptr);
    RichTextEditor *editor = composer->editor();
    click(editor);
    // QTest::keyClicks() passes its text on as Latin-1 characters, which would lose these letters,
    // so each event carries its own text instead.
    for (const QChar ch : QStringLiteral("Нашла тебя"))
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] { return TestMessages::of(server).between(alice->id(), bob->id()).size() == 1; }, 15000));
    // The server's id for the message names the row awaited in bob's list, so no other row there
    // can satisfy the wait.
    const qint64 id = TestMessages::of(server).between(alice->id(), bob->id()).first().value(QLatin1String("id")).toInteger();
    ASSERT_TRUE(waitUntil([&] { return bobChat->messageList().model().rowOfId(id) >= 0; }, 15000));

    // Back from the chat: the page as it was left.
    click(aliceChat->findChild<QWidget *>(QStringLiteral("chatBack")));
    // Compared by pointer, as it has to be the page left beneath the chat and not a new one with
    // an empty field.
    ASSERT_TRUE(waitUntil([&] { return aliceNav()->top() == search; }));
    EXPECT_EQ(field->text(), handle);
    EXPECT_EQ(search->view().combined().size(), 2);
    EXPECT_EQ(search->currentBody()->objectName(), QStringLiteral("results"));

    // Escape empties the field, a second one closes the page; the home reloads.
    const int loads = home->view().loadsStarted();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(aliceNav()->top(), search);
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return aliceNav()->top() == home; }));
    // Loads begun are counted, because a quick reload could start and end between two looks at
    // isLoading().
    EXPECT_TRUE(waitUntil([&] { return home->view().loadsStarted() > loads; }));
}

} // namespace
