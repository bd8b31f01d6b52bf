// The blocked list against the test server, with real clicks and keys.
#include "core/app/app_context.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "profile/ui/blocked_users_screen.h"
#include "profile/ui/blocked_users_screen_view.h"
#include "server/test_chat_state.h"
#include "server/test_server.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/screen_fixture.h"

#include <QGraphicsEffect>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the blocked list page against a test server whose state the tests change and read directly.
// A test usually fills the server's block set through block(), then calls open(), which puts a
// fresh page on the navigator and waits for its loading to end. After that it acts through key and
// mouse events and checks both the widgets and what the server received. The lookup helpers search
// the widget tree anew at each call, because a rebuild can replace the rows, so a widget pointer
// should not be kept across a search or an answer.
class BlockedUsersTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        // The server runs and the account exists before the base set-up, so serverOrigin() names a
        // running server whenever the base asks for it.
        server.start();
        me = server.createUser(QStringLiteral("me"));
        ScreenFixture::SetUp();
        // Signs the client in as the same account whose id keys the block set in block(); with
        // another id the page would not list those entries.
        secure->put(QStringLiteral("jwt_token"), me.token);
        prefs->setInt(QStringLiteral("myId"), me.id);
        registerCoreScreens(context->screens());
    }

    void TearDown() override
    {
        // Pages taken off the stack go before the context they use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreenFixture::TearDown();
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // Writes into the server's state without a request, so a page already open does not learn of
    // it: call it before open(). The returned id is what row() and unblockButton() look up.
    qint64 block(const QString &name, const QString &handle = {})
    {
        const qint64 id = server.createUser(name).id;
        if (!handle.isEmpty())
            server.accounts().find(id)->profile.insert("handle", handle);
        TestChatState::of(server).blocks[me.id].insert(id);
        return id;
    }
    // May be called again within a test: the new page replaces the whole stack, and the helpers
    // then look only at the new one.
    void open()
    {
        page = new BlockedUsersScreen(*context);
        navigator()->pushAndRemoveAll(page, PageTransition::none());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !page->view()->loading(); }));
    }
    // The rows on screen once the last rebuild has settled.
    QStringList shownNames() const
    {
        // processEvents() does not deliver deferred deletes, so they are sent by hand; otherwise
        // rows dropped by a rebuild would still be found below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QStringList names;
        for (QLabel *label : page->findChildren<QLabel *>(QStringLiteral("name"))) {
            if (label->isVisibleTo(page))
                names << label->text();
        }
        // The sort is case-sensitive, capitals first, so expected lists read "Bob", "anna",
        // "carl". The order on screen is not checked.
        names.sort();
        return names;
    }
    // Tests that the title exists with this text, not that it is visible, so a title waiting for
    // deletion has to go first.
    bool emptyShown() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *title = page->findChild<QLabel *>(QStringLiteral("emptyTitle"));
        return title && title->text() == "Черный список пуст";
    }
    // Adds to the text already in the field: "ann" followed by "z" searches for "annz". Clear the
    // field first to start a new search.
    void typeSearch(const QString &text)
    {
        QLineEdit *field = page->searchField();
        field->setFocus();
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QWidget *row(qint64 id) const
    {
        return page->findChild<QWidget *>(QStringLiteral("blockedRow_%1").arg(id));
    }
    // Null in two cases: the row is gone, or the row is there but shows its spinner in place of
    // the button.
    QWidget *unblockButton(qint64 id) const
    {
        QWidget *r = row(id);
        return r ? r->findChild<QWidget *>(QStringLiteral("unblockButton")) : nullptr;
    }
    QString snack() const
    {
        QWidget *bar = navigator()->currentSnackBar();
        return bar ? bar->accessibleName() : QString();
    }

    TestServer server;
    TestServer::CreatedUser me;
    BlockedUsersScreen *page = nullptr;
};

TEST_F(BlockedUsersTest, TheSearchMatchesNamesAndHandlesAndANoMatchShowsTheEmptyStateBesideTheSearch)
{
    block("anna");
    block("Bob", "hannah_b");
    block("carl", "carl");
    open();
    EXPECT_EQ(shownNames(), (QStringList { "Bob", "anna", "carl" }));
    struct Case
    {
        const char *text;
        QStringList names;
    };
    // "ANNA " finds anna despite the capitals and the trailing space, and Bob through his handle
    // "hannah_b". For the empty text no key is sent, so clear() alone must bring all rows back.
    for (const Case &c : { Case { "ANNA ", { "Bob", "anna" } }, Case { "carl", { "carl" } },
             Case { "zzz", {} }, Case { "", { "Bob", "anna", "carl" } } }) {
        page->searchField()->clear();
        typeSearch(QString::fromUtf8(c.text));
        EXPECT_EQ(shownNames(), c.names) << c.text;
        EXPECT_EQ(emptyShown(), c.names.isEmpty()) << c.text;
        EXPECT_TRUE(page->searchField()->isVisible()) << "the search box stays";
    }
}

TEST_F(BlockedUsersTest, RowsAndTheEmptyStateFadeInWhenTheyAppearButNotOnEveryRebuild)
{
    const qint64 anna = block("anna");
    const qint64 bob = block("bob");
    open();
    // Looks at direct children only, so a fade belonging to a nested widget is not taken for the
    // row's own.
    const auto fadeOf = [](QWidget *widget) {
        return widget
            ? widget->findChild<QPropertyAnimation *>(QStringLiteral("fadeIn"), Qt::FindDirectChildrenOnly)
            : nullptr;
    };
    for (const qint64 id : { anna, bob }) {
        QPropertyAnimation *fade = fadeOf(row(id));
        ASSERT_NE(fade, nullptr) << id;
        EXPECT_EQ(fade->duration(), 200);
        EXPECT_EQ(fade->endValue().toReal(), 1.0);
        // The animation is read again after it stops, so it must not delete itself at its end.
        ASSERT_TRUE(QTest::qWaitFor([fade] { return fade->state() == QAbstractAnimation::Stopped; }));
        EXPECT_EQ(fade->currentValue().toReal(), 1.0);
        EXPECT_FALSE(row(id)->graphicsEffect()->isEnabled()) << "nothing left drawn through the effect";
    }

    typeSearch(QStringLiteral("ann"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownNames() == QStringList { "anna" }; }));
    EXPECT_EQ(fadeOf(row(anna)), nullptr) << "a row already on screen does not fade in again";

    typeSearch(QStringLiteral("z"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return emptyShown(); }));
    QPropertyAnimation *emptyFade = fadeOf(page->findChild<QWidget *>(QStringLiteral("emptyState")));
    ASSERT_NE(emptyFade, nullptr);
    EXPECT_EQ(emptyFade->duration(), 350);
    EXPECT_EQ(emptyFade->endValue().toReal(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isAnimating(); }));
}

TEST_F(BlockedUsersTest, AnEntryWithoutAUsernameShowsUserAndAnEmptyListShowsTheEmptyState)
{
    open();
    EXPECT_TRUE(emptyShown());
    EXPECT_FALSE(page->searchField()->isVisible());

    // The entry has a handle but no username: the name shown falls back to "User", not to "ghost".
    server.answerWithJson(
        "/blocked_users", 200, QJsonArray { QJsonObject { { "id", 77 }, { "handle", "ghost" } } });
    open();
    EXPECT_EQ(shownNames(), QStringList { "User" });
    const BlockedUserEntry entry = page->view()->allRows().value(0);
    EXPECT_EQ(entry.name(), "User");
}

TEST_F(BlockedUsersTest, UnblockingRemovesTheRowAndTwoQuickPressesSendOneRequest)
{
    const qint64 bob = block("Bob");
    open();
    // Holding the answer keeps the row in its busy state long enough to check the spinner and try
    // a second unblock.
    server.hold("/unblock_user");
    QWidget *button = unblockButton(bob);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return row(bob) && row(bob)->findChild<QWidget *>("unblockSpinner"); }));
    EXPECT_EQ(unblockButton(bob), nullptr) << "the button became a spinner without action";
    // A second press through the view finds the id busy.
    runTask(page->view()->unblock(bob, "Bob"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.heldCount() == 1; }));
    server.clearControls();
    server.releaseHeld(0);
    // The row goes only after the server's answer is released; the single counted request shows
    // that the second call sent nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(bob) == nullptr; }));
    EXPECT_EQ(snack(), "Пользователь Bob успешно разблокирован");
    EXPECT_EQ(server.requestCount("/unblock_user"), 1);
    EXPECT_TRUE(TestChatState::of(server).blocks.value(me.id).isEmpty());
    EXPECT_TRUE(emptyShown());
}

TEST_F(BlockedUsersTest, ARefusedUnblockKeepsTheRowAndSaysSoInRed)
{
    const qint64 bob = block("Bob");
    open();
    TestChatState::of(server).unblockRefused = true;
    LogCapture log;
    QTest::mouseClick(unblockButton(bob), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return snack() == "Не удалось выполнить разблокировку контакта"; }));
    // After the refusal the button takes the spinner's place again, so the user can retry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return unblockButton(bob) != nullptr; }));
    EXPECT_TRUE(log.contains("Ошибка разблокировки: "));
}

TEST_F(BlockedUsersTest, BackFromAProfileReloadsTheListWithoutApplyingTheTypedSearch)
{
    block("anna");
    const qint64 bob = block("Bob");
    open();
    typeSearch("anna");
    EXPECT_EQ(shownNames(), QStringList { "anna" });
    page->searchField()->clear();
    typeSearch("bob");
    QWidget *avatar = row(bob)->findChild<QWidget *>(QStringLiteral("avatar"));
    ASSERT_NE(avatar, nullptr);
    QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return navigator()->top()->objectName() == "UserProfileScreen"; }));
    // Changed on the server while the profile covers the list, so only a reload can make Bob's row
    // disappear.
    TestChatState::of(server).blocks[me.id].remove(bob);
    const int loads = server.requestCount("/blocked_users");
    navigator()->pop();
    // The request count is checked too, because loading() is already false before the reload
    // begins.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.requestCount("/blocked_users") == loads + 1 && !page->view()->loading(); }));
    EXPECT_EQ(page->searchField()->text(), "bob");
    // "anna" does not match the typed "bob", so her row shows that the reload left the filter
    // unapplied.
    EXPECT_EQ(shownNames(), QStringList { "anna" }) << "all rows until the search changes";
}

TEST_F(BlockedUsersTest, JunkAnswersNeverCrashTheList)
{
    // Two of the six items become rows, those with the numeric ids 5 and 6. A text id, a null id,
    // a bare null and a bare number are dropped, while a wrong type in the other fields does not
    // cost the row.
    QJsonArray junk {
        QJsonObject { { "id", "12" }, { "username", "text id" } },
        QJsonObject { { "id", QJsonValue::Null } },
        QJsonValue::Null,
        42,
        QJsonObject {
            { "id", 5 }, { "username", QJsonValue::Null }, { "handle", 7 }, { "avatar_url", false } },
        QJsonObject { { "id", 6 }, { "username", QString(10000, QChar(0x202E)) + QString(10000, u'x') },
            { "handle", QString(10000, QChar(0x200F)) } },
    };
    struct Case
    {
        const char *name;
        QJsonValue answer;
        int rows;
        bool logged;
    };
    // An answer that is not an array gives no rows and is logged; bad items inside an array are
    // skipped without that log line.
    for (const Case &c : { Case { "an object", QJsonObject { { "id", 1 } }, 0, true },
             Case { "a text", QJsonValue("list"), 0, true }, Case { "junk items", junk, 2, false } }) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        server.clearControls();
        server.answerWithJson("/blocked_users", 200, c.answer);
        open();
        EXPECT_EQ(page->view()->allRows().size(), c.rows);
        EXPECT_EQ(log.contains("Исключение при получении заблокированных контактов с сервера: "), c.logged);
    }
    server.clearControls();
    // A failed load ends in the empty state too, not in endless loading.
    server.answerWithJson("/blocked_users", 500, QJsonObject { { "error", "down" } });
    open();
    EXPECT_TRUE(emptyShown());
}

} // namespace
