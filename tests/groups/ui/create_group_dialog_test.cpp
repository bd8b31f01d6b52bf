// The create dialog and the join-by-code dialog offscreen, with real keys and
// clicks, against the test server: what the server receives, what the user
// is told, and what happens to an answer that comes after the dialog closed.
#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/session/session.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/snack_bar.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/material_switch.h"
#include "groups/create_group_dialog_view.h"
#include "groups/ui/create_group_dialog.h"
#include "groups/ui/dialog_input.h"
#include "groups/ui/group_dialog_fixture.h"
#include "groups/ui/groups_screens.h"
#include "groups/ui/join_by_code_dialog.h"
#include "home/home_routes.h"
#include "server/test_groups.h"
#include "server/test_server.h"
#include "support/api_idle.h"
#include "support/screen_fixture.h"
#include "support/wait_until.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using dialog_input::click;
using dialog_input::type;

// Wraps the awaited showDialog in a Task<void>, the form in which detachDialog passes it to
// detach. The frame holds both pointers, not the objects, and ends only when showDialog does.
QCoro::Task<void> showOn(Navigator *navigator, QWidget *dialog)
{
    co_await navigator->showDialog(dialog);
}

// Each opener builds its dialog through the screen registry from route arguments, shows it on the
// fixture's navigator and hands back the typed pointer. The callbacks in those arguments only
// raise the counters below, so a test reads from them whether a dialog reported success.
class CreateAndJoinDialogTest : public GroupDialogFixture
{
protected:
    // The base set-up comes first: it provides the server that makes carol and the window that is
    // resized here.
    void SetUp() override
    {
        GroupDialogFixture::SetUp();
        carol = server.createUser(QStringLiteral("carol"));
        window->resize(520, 760);
    }

    // The contacts of the home: bob by number, carol by decimal text, the
    // user, an anonymous user and two bots.
    QJsonArray contacts() const
    {
        // The two id forms must both be understood, as carol's text id is later expected back as a
        // number. Entry 777 has no is_bot flag, yet the list test expects it to be marked as a
        // bot, just like 9002.
        return QJsonArray {
            QJsonObject { { "id", bob.id }, { "username", "bob" } },
            QJsonObject { { "id", QString::number(carol.id) }, { "username", "carol" } },
            QJsonObject { { "id", alice.id }, { "username", "alice" } },
            QJsonObject { { "id", 9001 }, { "username", "ghost" }, { "is_anonymous", true } },
            QJsonObject { { "id", 777 }, { "username", "Ассистент" } },
            QJsonObject { { "id", 9002 }, { "username", "helper" }, { "is_bot", true } },
        };
    }

    // Gives null when the registry builds something other than a CreateGroupDialog, which the
    // first test asserts against before using the pointer.
    CreateGroupDialog *openCreate(const QJsonArray &users)
    {
        CreateGroupDialogArguments arguments;
        arguments.users = users;
        arguments.onCompleted = [this] { ++completed; };
        arguments.onJoinByCode = [this] {
            // Called once the create dialog has gone.
            joinByCodeOverCreate = !navigator()->overlays().isEmpty();
            ++joinByCode;
        };
        QWidget *dialog = context->screens().create<CreateGroupDialogRoute>(arguments);
        detachDialog(dialog);
        return qobject_cast<CreateGroupDialog *>(dialog);
    }

    // The inner braces are the route's arguments, holding just the callback that counts a finished
    // join or a filed request.
    JoinByCodeDialog *openJoinByCode()
    {
        QWidget *dialog = context->screens().create<JoinByCodeDialogRoute>({ [this] { ++joined; } });
        detachDialog(dialog);
        return qobject_cast<JoinByCodeDialog *>(dialog);
    }

    // The dialog is detached rather than awaited, so the test can go on to type and click while it
    // is open. The wait for visibility comes before the pointer is returned, because the keys and
    // clicks that follow are meant for a shown widget.
    void detachDialog(QWidget *dialog)
    {
        detach(showOn(navigator(), dialog), QStringLiteral("test: a dialog"));
        EXPECT_TRUE(waitUntil([dialog] { return dialog->isVisible(); }));
    }



    // Picks a join method from the drop-down with the keyboard.
    static void chooseMethod(CreateGroupDialog *dialog, const QString &value)
    {
        // The value must be the data of one of the box's items, since the loops end only when the
        // current index meets the target. At most one of them runs: from index 0 to target 2 it
        // presses Down twice, and for the method already chosen it presses nothing. Keys make
        // QComboBox report a user's choice, which setCurrentIndex would not do in full, as it does
        // not emit activated.
        QComboBox *box = dialog->methodBox();
        box->setFocus();
        const int target = box->findData(value);
        while (box->currentIndex() < target)
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > target)
            QTest::keyClick(box, Qt::Key_Up);
    }

    // Returns nothing because ASSERT_TRUE needs a void function. When the id has no row, the
    // failure ends only this helper and the calling test runs on.
    void tick(CreateGroupDialog *dialog, qint64 id)
    {
        auto *model = static_cast<GroupCandidateModel *>(dialog->memberList()->model());
        const QModelIndex index = model->index(model->rowOf(id));
        ASSERT_TRUE(index.isValid()) << id;
        // The row has to be scrolled into view first: visualRect is in viewport coordinates, and
        // for a row outside the visible part its centre would be a point that a click cannot
        // sensibly hit.
        dialog->memberList()->scrollTo(index);
        // Item views take their mouse events on the viewport, not on the view itself.
        QTest::mouseClick(dialog->memberList()->viewport(), Qt::LeftButton, {},
            dialog->memberList()->visualRect(index).center());
    }

    QString snack() const { return dialog_input::snack(navigator()); }

    QColor snackColor() const { return dialog_input::snackColor(navigator()); }

    // The bodies the server got on `path`, oldest first.
    QList<QJsonObject> bodiesOf(const QString &path) const
    {
        // A body that is not a JSON object still adds an entry, an empty object, so the size of
        // the list is the number of requests on that path.
        QList<QJsonObject> bodies;
        for (const TestServer::RecordedRequest &request : server.requests()) {
            if (request.path == path)
                bodies.append(QJsonDocument::fromJson(request.body).object());
        }
        return bodies;
    }

    // A picture of what `show` opens, in each language and brightness.
    void screenshots(const QString &name, const std::function<void()> &show)
    {
        // The show function must open its dialog anew on each call, as each look starts from a
        // fresh window, and the size from SetUp is applied again to that window. The look becomes
        // part of the file name, so the pictures do not overwrite each other.
        forEachLook([&](const QString &look) {
            freshWindow();
            window->resize(520, 760);
            show();
            EXPECT_TRUE(screenshot(name + u'_' + look + QStringLiteral(".png")));
        });
    }

    TestServer::CreatedUser carol;
    // The counters are never reset within a test. Tests that loop over cases compare with the
    // value taken before the case.
    int completed = 0;
    int joinByCode = 0;
    // Starts as true, the failing value, so only a callback that really ran with no overlay left
    // can turn it to false.
    bool joinByCodeOverCreate = true;
    int joined = 0;
};

// Nine entries go in and four must come out, in the order given: alice, the anonymous ghost and
// the three junk entries are dropped.
TEST_F(CreateAndJoinDialogTest, TheMemberListOffersContactsButNeitherTheUserNorAnonymousOnesAndMarksBots)
{
    QJsonArray users = contacts();
    // Junk ids are left out: the server would refuse the whole group for them.
    users.append(QJsonObject { { "id", "abc" }, { "username", "junk" } });
    users.append(QJsonObject { { "id", QJsonObject() }, { "username", 5 } });
    users.append(QStringLiteral("no object"));
    CreateGroupDialog *dialog = openCreate(users);
    ASSERT_NE(dialog, nullptr);
    const QAbstractItemModel *model = dialog->memberList()->model();
    QStringList listed;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // The number fills %1 first, then the two-string arg fills %2 and %3 in one pass, so a
        // name containing a percent sign and a digit would not be filled in again. Row 777 gives
        // "777:Ассистент BOT"; bob's row ends after his name.
        listed << QStringLiteral("%1:%2%3")
                      .arg(index.data(GroupCandidateModel::IdRole).toLongLong())
                      .arg(index.data().toString(),
                          index.data(GroupCandidateModel::BotRole).toBool() ? QStringLiteral(" BOT") : QString());
    }
    EXPECT_EQ(listed,
        QStringList({ QStringLiteral("%1:bob").arg(bob.id), QStringLiteral("%1:carol").arg(carol.id),
            QStringLiteral("777:Ассистент BOT"), QStringLiteral("9002:helper BOT") }));
    EXPECT_EQ(dialog->nameField()->editor()->placeholderText(), QStringLiteral("Например, Моя команда"));
    // The password field stays hidden until the password method is chosen.
    EXPECT_FALSE(dialog->passwordField()->isVisible());
    screenshots(QStringLiteral("create_group_dialog_empty"), [&] { openCreate(contacts()); });
}

TEST_F(CreateAndJoinDialogTest, TheCreateButtonWaitsForANameThatIsNotBlank)
{
    CreateGroupDialog *dialog = openCreate(contacts());
    type(dialog->nameField()->editor(), QStringLiteral("   "));
    EXPECT_FALSE(dialog->createButton()->isEnabled());
    // Return and a click are both tried, since either could submit the form. The request count at
    // the end covers both: the later "x" enables the button, but nothing presses it after that.
    QTest::keyClick(dialog->nameField()->editor(), Qt::Key_Return);
    click(dialog->createButton());
    type(dialog->nameField()->editor(), QStringLiteral("x"));
    EXPECT_TRUE(dialog->createButton()->isEnabled());
    EXPECT_EQ(server.requestCount(QStringLiteral("/groups/create")), 0);
}

TEST_F(CreateAndJoinDialogTest, TheServerReceivesTheTrimmedNameTheTicksAndThePasswordOnlyForThePasswordMethod)
{
    struct Case
    {
        const char *name;
        bool channel;
        const char *method; // as finally chosen
        // Null and "" differ: null never visits the password method, while "" chooses it and
        // leaves the field empty.
        const char *typedBefore; // a password typed while "password" was chosen, or null
        QList<qint64> ticks;
        QJsonValue password; // what "join_password" must be
        const char *success;
    };
    // An empty password under the password method goes out as an empty string, not as null; "
    // s3cret " loses its outer spaces; "typed" is dropped once the method changes to open. The
    // rows share one server and run in order, so the closing check on group 2 looks at the second
    // row, the one that ticks both carol and bob.
    const QList<Case> cases {
        { "  Команда  ", false, "password", "", {}, QJsonValue(QString()), "Группа успешно создана!" },
        { "Тайная", false, "password", " s3cret ", { carol.id, bob.id }, QJsonValue(QStringLiteral("s3cret")),
            "Группа успешно создана!" },
        { "Без пароля", false, "open", "typed", { bob.id }, QJsonValue(QJsonValue::Null), "Группа успешно создана!" },
        { "Новости", true, "by_request", nullptr, { bob.id }, QJsonValue(QJsonValue::Null), "Канал успешно создан!" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        // Without this the requests of earlier rows would still be counted, and the check for
        // exactly one body would fail from the second row on.
        server.clearRequests();
        const int before = completed;
        CreateGroupDialog *dialog = openCreate(contacts());
        type(dialog->nameField()->editor(), QString::fromUtf8(c.name));
        if (c.channel)
            click(dialog->channelSwitch());
        if (c.typedBefore) {
            chooseMethod(dialog, QStringLiteral("password"));
            ASSERT_TRUE(waitUntil([&] { return dialog->passwordField()->isVisible(); }));
            type(dialog->passwordField()->editor(), QString::fromUtf8(c.typedBefore));
        }
        // For the two password rows the method is already chosen, so no key is pressed here and
        // the field must still be visible. For "open" the field must have gone again, although
        // text was typed into it.
        chooseMethod(dialog, QLatin1String(c.method));
        EXPECT_EQ(dialog->passwordField()->isVisible(), QLatin1String(c.method) == QLatin1String("password"));
        for (const qint64 id : c.ticks)
            tick(dialog, id);
        click(dialog->createButton());
        // The checks after this do not wait again: once the callback has been counted, the dialog
        // must already be closed and the message shown.
        ASSERT_TRUE(waitUntil([&] { return completed == before + 1; }));
        EXPECT_TRUE(navigator()->overlays().isEmpty());
        EXPECT_EQ(snack(), QString::fromUtf8(c.success));
        EXPECT_EQ(snackColor(), QColor::fromRgba(0xFF2E7D32));

        const QList<QJsonObject> bodies = bodiesOf(QStringLiteral("/groups/create"));
        ASSERT_EQ(bodies.size(), 1);
        const QJsonObject body = bodies.first();
        EXPECT_EQ(body.value("name"), QString::fromUtf8(c.name).trimmed());
        QJsonArray ticks;
        for (const qint64 id : c.ticks)
            ticks.append(id);
        // Numbers, the text id of carol's entry included, in the order ticked.
        EXPECT_EQ(body.value("members"), QJsonValue(ticks));
        EXPECT_EQ(body.value("is_channel"), QJsonValue(c.channel));
        EXPECT_EQ(body.value("join_method"), QLatin1String(c.method));
        // The key must be sent in each case, with null for the other methods; leaving it out is
        // not accepted.
        EXPECT_TRUE(body.contains("join_password"));
        EXPECT_EQ(body.value("join_password"), c.password);
    }
    // The server made them: the creator and the ticked members see each.
    EXPECT_EQ(TestGroups::of(server).memberIds(2), QList<qint64>({ alice.id, bob.id, carol.id }));
}

TEST_F(CreateAndJoinDialogTest, ARefusalIsShownWithItsErrorAndKeepsTheInput)
{
    server.answerWithJson(QStringLiteral("/groups/create"), 400, QJsonObject { { "error", "name_taken" } }, 1);
    CreateGroupDialog *dialog = openCreate(contacts());
    type(dialog->nameField()->editor(), QStringLiteral("Команда"));
    tick(dialog, bob.id);
    click(dialog->createButton());
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Ошибка при создании: "))) << snack().toStdString();
    // The wording after the prefix is left open, but there must be some, so that the user learns
    // more than that creating failed.
    EXPECT_GT(snack().size(), QStringLiteral("Ошибка при создании: ").size());
    // Compares pointers: the same dialog must still be the only overlay, not a new one opened in
    // its place.
    EXPECT_EQ(navigator()->overlays(), QList<QWidget *>({ dialog }));
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Команда"));
    EXPECT_EQ(dialog->view().pickedIds(), QList<qint64>({ bob.id }));
    // The button leaves its busy state after the refusal, so the user can change the name and try
    // again.
    EXPECT_TRUE(dialog->createButton()->isEnabled());
    EXPECT_EQ(completed, 0);
}

TEST_F(CreateAndJoinDialogTest, ACreateThatEndsAfterTheDialogClosedTellsNobody)
{
    // Held until the dialog has gone; then answered (a success), or the
    // server goes away with the request still open (a failure).
    server.hold(QStringLiteral("/groups/create"));
    // Success has to come first, because the failing round stops the server. The hold is set once
    // for both rounds, and releasing it in the first brings the held count back to 0, so a count
    // of 1 again means the second request has arrived.
    for (const bool fails : { false, true }) {
        SCOPED_TRACE(fails ? "failure" : "success");
        CreateGroupDialog *dialog = openCreate(contacts());
        type(dialog->nameField()->editor(), QStringLiteral("Поздно"));
        click(dialog->createButton());
        // Checked without a wait: the click itself must make the button busy and disabled, which
        // shuts out a second request.
        EXPECT_TRUE(dialog->createButton()->isBusy());
        EXPECT_FALSE(dialog->createButton()->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
        click(dialog->findChild<QWidget *>(QStringLiteral("cancel")));
        ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
        if (fails) {
            server.stop();
        } else {
            server.releaseHeld();
            // Group 1 existing proves that the server carried out the held request, so the silence
            // checked below is not due to a create that never happened.
            ASSERT_TRUE(waitUntil([&] { return TestGroups::of(server).find(1) != nullptr; }));
        }
        // An absence can be checked only after everything that could break it has run: first the
        // API call has to end, then the events it posted have to be handled. In the other order a
        // late message could still be on its way.
        ASSERT_TRUE(waitForApiIdle(context->api()));
        ASSERT_TRUE(waitForPosted());
        EXPECT_EQ(snack(), QString());
        EXPECT_EQ(completed, 0);
    }
}

TEST_F(CreateAndJoinDialogTest, BothDialogsShowARingWhileTheirRequestRuns)
{
    // With both paths stalled, the requests are still running when the pictures are taken, so the
    // ring is there to be seen in each look.
    server.stall(QStringLiteral("/groups/create"));
    server.stall(QStringLiteral("/groups/join_by_code"));
    screenshots(QStringLiteral("create_group_dialog_busy"), [&] {
        CreateGroupDialog *dialog = openCreate(contacts());
        type(dialog->nameField()->editor(), QStringLiteral("Команда"));
        tick(dialog, bob.id);
        click(dialog->createButton());
        EXPECT_TRUE(dialog->createButton()->isBusy());
        // A busy button has no label; the ring takes its place.
        EXPECT_TRUE(dialog->createButton()->text().isEmpty());
    });
    screenshots(QStringLiteral("join_by_code_dialog_busy"), [&] {
        JoinByCodeDialog *dialog = openJoinByCode();
        type(dialog->codeField()->editor(), QStringLiteral("inv0123456789abcdef"));
        click(dialog->joinButton());
        EXPECT_TRUE(dialog->joinButton()->isBusy());
    });
    screenshots(QStringLiteral("join_by_code_dialog_idle"), [&] { openJoinByCode(); });
    screenshots(QStringLiteral("create_group_dialog_password"), [&] {
        CreateGroupDialog *dialog = openCreate(contacts());
        type(dialog->nameField()->editor(), QStringLiteral("Команда"));
        chooseMethod(dialog, QStringLiteral("password"));
        type(dialog->passwordField()->editor(), QStringLiteral("secret"));
        // One ordinary contact and one marked as a bot are ticked, so the picture shows both kinds
        // of row as chosen.
        tick(dialog, bob.id);
        tick(dialog, 777);
    });
}

TEST_F(CreateAndJoinDialogTest, JoinByCodeClosesTheCreateDialogFirst)
{
    CreateGroupDialog *dialog = openCreate(contacts());
    click(dialog->findChild<QWidget *>(QStringLiteral("joinByCode")));
    ASSERT_TRUE(waitUntil([&] { return joinByCode == 1; }));
    // The overlay list was empty at the moment of the callback, so a code dialog opened from there
    // would not lie on top of this one.
    EXPECT_FALSE(joinByCodeOverCreate);
    // Leaving for the other dialog does not count as a created group.
    EXPECT_EQ(completed, 0);
}

TEST_F(CreateAndJoinDialogTest, TheCodeDialogSaysWhatTheAnswerMeansAndKeepsTheCodeOnAFailure)
{
    struct Case
    {
        const char *what;
        int status;
        QJsonValue answer;
        const char *shown;
        bool fails;
    };
    // A text message from the server replaces the wording for the status and is shown as it
    // stands, tags included. Status 200 alone is no success: an array, or a message that is the
    // number 5, is a failure even when the status says "joined".
    const QList<Case> cases {
        { "joined", 200, QJsonObject { { "status", "joined" } }, "Успешное вступление!", false },
        // A filed request is no join.
        { "request", 200, QJsonObject { { "status", "request_sent" } }, "Заявка отправлена", false },
        { "pending", 200, QJsonObject { { "status", "pending_request" } }, "Заявка на рассмотрении", false },
        { "message", 200, QJsonObject { { "status", "request_sent" }, { "message", "<b>Ждите</b>" } },
            "<b>Ждите</b>", false },
        { "refused", 400, QJsonObject { { "error", "invalid_code" } }, "Ошибка при вступлении по коду", true },
        { "no object", 200, QJsonArray { 1, 2 }, "Ошибка при вступлении по коду", true },
        { "message no text", 200, QJsonObject { { "status", "joined" }, { "message", 5 } },
            "Ошибка при вступлении по коду", true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        freshWindow();
        // Has to come before the new answer is set, as it clears what earlier rows configured on
        // the server and would clear this row's answer too.
        server.clearControls();
        server.answerWithJson(QStringLiteral("/groups/join_by_code"), c.status, c.answer, 1);
        const int before = joined;
        JoinByCodeDialog *dialog = openJoinByCode();
        // The dialog must put the focus into the code field by itself; the test does nothing to
        // set it.
        ASSERT_TRUE(waitUntil([&] { return dialog->codeField()->editor()->hasFocus(); }));
        type(dialog->codeField()->editor(), QStringLiteral("AbC123"));
        click(dialog->joinButton());
        ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
        EXPECT_EQ(snack(), QString::fromUtf8(c.shown));
        if (c.fails) {
            EXPECT_EQ(snackColor(), QColor::fromRgba(0xFFFF5252));
            EXPECT_EQ(navigator()->overlays(), QList<QWidget *>({ dialog }));
            EXPECT_EQ(dialog->codeField()->text(), QStringLiteral("AbC123"));
            EXPECT_FALSE(dialog->joinButton()->isBusy());
            EXPECT_EQ(joined, before);
        } else {
            EXPECT_EQ(snackColor(), QColor::fromRgba(0xFF2E7D32));
            EXPECT_TRUE(navigator()->overlays().isEmpty());
            // The callback runs for a filed or pending request as well as for a real join; only
            // the message tells them apart.
            EXPECT_EQ(joined, before + 1);
        }
    }
}

TEST_F(CreateAndJoinDialogTest, TheCodeIsSentTrimmedWithItsCaseAndABlankOneSendsNothing)
{
    const qint64 group = TestGroups::of(server).create(bob.id, QStringLiteral("Клуб"));
    // Bob owns the group, so alice starts outside it. The upper-case form tells a code sent as
    // typed from one the dialog had put into lower case, as the latter would let her in.
    const QString code = TestGroups::of(server).find(group)->inviteCode.toUpper();
    JoinByCodeDialog *dialog = openJoinByCode();
    type(dialog->codeField()->editor(), QStringLiteral("   "));
    click(dialog->joinButton());
    QTest::keyClick(dialog->codeField()->editor(), Qt::Key_Return);
    // A request makes the button busy as soon as it is clicked, so an idle button here, along with
    // the count of 0, shows that neither the click nor Return started one.
    EXPECT_FALSE(dialog->joinButton()->isBusy());
    EXPECT_EQ(server.requestCount(QStringLiteral("/groups/join_by_code")), 0);

    // The server's codes are case-sensitive: the upper-case form is unknown.
    type(dialog->codeField()->editor(), code + QStringLiteral("  "));
    click(dialog->joinButton());
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    // The whole object is compared: the code without its two trailing spaces and with its case
    // kept, and no other key.
    EXPECT_EQ(bodiesOf(QStringLiteral("/groups/join_by_code")).last(), QJsonObject({ { "invite_code", code } }));
    EXPECT_EQ(snack(), QStringLiteral("Ошибка при вступлении по коду"));
    EXPECT_FALSE(TestGroups::of(server).isMember(group, alice.id));
}

TEST_F(CreateAndJoinDialogTest, ClosingTheCodeDialogDuringARequestDropsItsResult)
{
    const qint64 group = TestGroups::of(server).create(bob.id, QStringLiteral("Клуб"));
    server.hold(QStringLiteral("/groups/join_by_code"));
    JoinByCodeDialog *dialog = openJoinByCode();
    // A valid code is needed, so that the server really lets alice in after the dialog has closed.
    type(dialog->codeField()->editor(), TestGroups::of(server).find(group)->inviteCode);
    click(dialog->joinButton());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(dialog->joinButton()->isBusy());
    click(dialog->findChild<QWidget *>(QStringLiteral("cancel")));
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
    server.releaseHeld();
    // The join took effect on the server although the user cancelled: closing the dialog drops the
    // answer, not the request.
    ASSERT_TRUE(waitUntil([&] { return TestGroups::of(server).isMember(group, alice.id); }));
    // The call and then its posted events must finish before the empty message and the count of 0
    // mean anything.
    ASSERT_TRUE(waitForApiIdle(context->api()));
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(snack(), QString());
    EXPECT_EQ(joined, 0);
}

} // namespace
