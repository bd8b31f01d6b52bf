// The dialog a group link opens for someone outside the group, offscreen
// with real clicks and keys, against the test server's join methods: what it
// offers, what it sends, and what each answer leads to.
#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/net/api_client.h"
#include "core/net/api_error.h"
#include "core/session/session.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/snack_bar.h"
#include "core/ui/shell/messenger_app_view.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/material_button.h"
#include "groups/ui/dialog_input.h"
#include "groups/ui/group_dialog_fixture.h"
#include "groups/ui/groups_screens.h"
#include "groups/ui/join_group_dialog.h"
#include "server/test_groups.h"
#include "server/test_server.h"
#include "support/api_idle.h"
#include "support/default_theme.h"
#include "support/route_probe.h"
#include "support/run_task.h"
#include "support/screen_fixture.h"
#include "support/thrown.h"
#include "support/wait_until.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using dialog_input::click;
using dialog_input::type;

// These are 0xAARRGGBB values, so the leading FF means fully opaque. QColor::fromRgba() keeps that
// alpha, and the comparisons with snackColor() therefore check opacity as well as hue.
constexpr QRgb kPurple = 0xFF9C27B0;
constexpr QRgb kOrange = 0xFFFF9800;
constexpr QRgb kRed = 0xFFFF5252;
// One text covers a refusal, an answer that is no JSON object and a message that is no string, so
// the tests tell those cases apart by whether the dialog is still there. It is a UTF-8 literal and
// has to go through QString::fromUtf8() before it is compared.
const char *const kFailed = "Ошибка при вступлении. Проверьте пароль или параметры доступа.";

// Runs the real app view over the base fixture's context and window, with the chat route replaced
// by a probe. Joining therefore ends in an entry in `opened`, whose arguments the tests read, and
// no real chat screen has to load.
class JoinGroupDialogTest : public GroupDialogFixture
{
protected:
    void SetUp() override
    {
        GroupDialogFixture::SetUp();
        // Registered before the view is built, so no chat can be opened ahead of the probe.
        probeRoute<ChatRoute>(context->screens(), opened);
        window->resize(480, 720);
        root = std::make_unique<MessengerAppView>(*context, window.get(), nullptr);
    }

    void TearDown() override
    {
        // The order matters: overlays are closed while the view that showed them still exists, and
        // the view goes before the base class tears down the context and window it was built on.
        closeOverlays();
        root.reset();
        GroupDialogFixture::TearDown();
    }

    // A group of bob's with this join method (and password).
    qint64 groupOf(const QString &name, const QString &method, const QString &password = {})
    {
        TestGroups &groups = TestGroups::of(server);
        const qint64 id = groups.create(bob.id, name);
        // The description is set for every method, so a dialog opened from such a group never
        // falls back to the default description.
        groups.setFields(id, QJsonObject { { "join_method", method }, { "description", "Про всё" } });
        groups.setJoinPassword(id, password);
        return id;
    }

    // The dialog as the link handler opens it, with the record the server
    // gives for the group.
    JoinGroupDialog *open(const QJsonObject &group)
    {
        root->showJoinGroupDialog(navigator()->host(), group);
        JoinGroupDialog *dialog = nullptr;
        // Only the topmost overlay counts, and the cast gives null for any other type, so the wait
        // goes on until a join dialog is on top and visible. EXPECT is used because gtest's ASSERT
        // macros need a function returning void; after a timeout the result may be null.
        EXPECT_TRUE(waitUntil([&] {
            const QList<QWidget *> overlays = navigator()->overlays();
            dialog = overlays.isEmpty() ? nullptr : qobject_cast<JoinGroupDialog *>(overlays.last());
            return dialog && dialog->isVisible();
        }));
        return dialog;
    }

    // The group must already exist on the test server, since the record is dereferenced unchecked.
    // The record is read at this moment: fields changed afterwards don't reach the dialog.
    JoinGroupDialog *open(qint64 groupId) { return open(*TestGroups::of(server).publicRecord(groupId)); }



    static QString labelText(QWidget *dialog, const char *name)
    {
        auto *label = dialog->findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<none>");
    }

    QString snack() const { return dialog_input::snack(navigator()); }

    QColor snackColor() const { return dialog_input::snackColor(navigator()); }

    // Bodies come in the order the server recorded them, so last() is the newest attempt and
    // size() the number of attempts. A body that is no JSON object shows up as an empty one.
    QList<QJsonObject> joinBodies() const
    {
        QList<QJsonObject> bodies;
        for (const TestServer::RecordedRequest &request : server.requests()) {
            if (request.path == QLatin1String("/groups/join_by_code"))
                bodies.append(QJsonDocument::fromJson(request.body).object());
        }
        return bodies;
    }

    // Waits for the snack bar of this text to be the one on screen.
    bool snackShows(const QString &text)
    {
        return waitUntil([&] { return snack() == text; });
    }

    std::unique_ptr<MessengerAppView> root;
    // Filled by the probe with one entry for each chat opened, so its size is also the check that
    // none was opened, or not more than one.
    QList<OpenedScreen> opened;
};

TEST_F(JoinGroupDialogTest, TheDialogShowsTheGroupAsTextAndOffersWhatItsJoinMethodAllows)
{
    struct Case
    {
        QJsonValue method; // undefined: no "join_method" at all
        const char *text; // nullptr: no text under the description
        bool password;
        const char *button; // nullptr: no join button
    };
    // A missing method is treated as "open", but an unknown one isn't quite: it keeps the join
    // button and loses the explaining text. Only "invite_only" takes the button away.
    const QList<Case> cases {
        { QJsonValue(QJsonValue::Undefined), "Эта группа открыта для свободного вступления.", false, "Вступить" },
        { "open", "Эта группа открыта для свободного вступления.", false, "Вступить" },
        { "by_request", "Вступление в эту группу возможно только после одобрения заявки администратором.", false,
            "Подать заявку" },
        { "password", "Для вступления необходимо ввести пароль:", true, "Вступить" },
        { "invite_only", "Вступление в эту группу ограничено.", false, nullptr },
        { "secret_handshake", nullptr, false, "Вступить" },
    };
    for (const Case &c : cases) {
        const QString method = c.method.isUndefined() ? QStringLiteral("(absent)") : c.method.toString();
        SCOPED_TRACE(method.toStdString());
        // The record is made by hand and not fetched, which lets a case leave out the method or
        // use one the server has no group for. It has no description either, so the default one is
        // expected below.
        QJsonObject group { { "id", 5 }, { "name", "<b>Клуб</b>" } };
        if (!c.method.isUndefined())
            group.insert("join_method", c.method);
        JoinGroupDialog *dialog = open(group);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(labelText(dialog, "groupTitle"), QStringLiteral("<b>Клуб</b>"));
        // text() returns the same string whether or not the label renders it as markup, so the
        // format has to be checked too: QLabel's default, Qt::AutoText, would show this name in
        // bold.
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("groupTitle"))->textFormat(), Qt::PlainText);
        EXPECT_EQ(labelText(dialog, "groupDescription"), QStringLiteral("Публичный ресурс мессенджера Velmora"));
        EXPECT_EQ(labelText(dialog, "joinMethodText"), c.text ? QString::fromUtf8(c.text) : QStringLiteral("<none>"));
        EXPECT_EQ(dialog->passwordField() != nullptr, c.password);
        if (c.button) {
            ASSERT_NE(dialog->joinButton(), nullptr);
            EXPECT_EQ(dialog->joinButton()->text(), QString::fromUtf8(c.button));
        } else {
            EXPECT_EQ(dialog->joinButton(), nullptr);
            // Without a join button exactly one button is left, so no second way to join remains
            // on the dialog.
            EXPECT_EQ(dialog->findChildren<MaterialButton *>().size(), 1);
        }
        navigator()->pop();
        // The overlay must be gone before the next case: open() takes the last overlay, and could
        // otherwise return this dialog and test the old record again.
        ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
    }
    // A record of junk types: numbers as texts, no crash.
    JoinGroupDialog *dialog = open(QJsonObject { { "id", "x" }, { "name", 5 }, { "description", QJsonArray() } });
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(labelText(dialog, "groupTitle"), QStringLiteral("5"));
    navigator()->pop();

    forEachLook([&](const QString &look) {
        for (const char *method : { "open", "by_request", "password", "invite_only" }) {
            freshWindow();
            // The size is set again after each freshWindow(), so all pictures are taken at 480 by
            // 720. Each look gives four files, one for each join method.
            window->resize(480, 720);
            open(QJsonObject { { "id", 5 }, { "name", "Команда" }, { "description", "Про всё на свете" },
                { "join_method", method } });
            EXPECT_TRUE(
                screenshot(QStringLiteral("join_group_dialog_%1_%2.png").arg(QLatin1String(method), look)));
        }
    });
    // Puts back the default theme and Russian after the looks, as the texts compared in these
    // tests are Russian.
    applyDefaultTheme();
    context->locale().setLanguage(QStringLiteral("ru"));
}

TEST_F(JoinGroupDialogTest, JoiningAnOpenGroupClosesTheDialogAndOpensItsChatAsAMember)
{
    const qint64 group = groupOf(QStringLiteral("Клуб"), QStringLiteral("open"));
    // Has to come before open(), which hands the dialog the record as it stands then; the chat's
    // avatar is expected to come from it.
    TestGroups::of(server).setFields(group, QJsonObject { { "avatar_url", "/uploads/club.png" } });
    JoinGroupDialog *dialog = open(group);
    click(dialog->joinButton());
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    // Checked without waiting: by the time the chat opens, the dialog must already be closed.
    EXPECT_TRUE(navigator()->overlays().isEmpty());
    const auto &chat = opened[0].as<ChatScreenArguments>();
    EXPECT_EQ(chat.groupId, group);
    EXPECT_EQ(chat.peerId, 0);
    EXPECT_EQ(chat.title, QStringLiteral("Клуб"));
    EXPECT_EQ(chat.avatarUrl, QStringLiteral("/uploads/club.png"));
    EXPECT_TRUE(chat.isGroup);
    EXPECT_FALSE(chat.isChannel);
    EXPECT_EQ(chat.role, QStringLiteral("member"));
    EXPECT_TRUE(TestGroups::of(server).isMember(group, alice.id));
    // Comparing the whole list proves that one request was sent, that the id travels as decimal
    // text under "invite_code", and that no "password" key goes along for an open group.
    EXPECT_EQ(joinBodies(), QList<QJsonObject>({ QJsonObject { { "invite_code", QString::number(group) } } }));
}

TEST_F(JoinGroupDialogTest, ARequestIsReportedOnPurpleAndARepeatedOneOnOrange)
{
    const qint64 group = groupOf(QStringLiteral("Клуб"), QStringLiteral("by_request"));
    click(open(group)->joinButton());
    ASSERT_TRUE(snackShows(QStringLiteral("Заявка отправлена")));
    EXPECT_EQ(snackColor(), QColor::fromRgba(kPurple));
    EXPECT_TRUE(navigator()->overlays().isEmpty());
    freshWindow();
    // The same click on the same group, but the server now holds alice's request from the first
    // round, so its answer differs.
    click(open(group)->joinButton());
    ASSERT_TRUE(snackShows(QStringLiteral("Заявка на рассмотрении")));
    EXPECT_EQ(snackColor(), QColor::fromRgba(kOrange));
    // A request alone doesn't make a member: it waits on the server, and no chat opens.
    EXPECT_FALSE(TestGroups::of(server).isMember(group, alice.id));
    EXPECT_TRUE(TestGroups::of(server).hasJoinRequest(group, alice.id));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(JoinGroupDialogTest, AWrongPasswordKeepsTheDialogAndItsPasswordUntilTheRightOneJoins)
{
    const qint64 group = groupOf(QStringLiteral("Тайная"), QStringLiteral("password"), QStringLiteral("s3cret"));
    JoinGroupDialog *dialog = open(group);
    // Blank is no password: the body holds the code alone.
    type(dialog->passwordField()->editor(), QStringLiteral("   "));
    click(dialog->joinButton());
    ASSERT_TRUE(snackShows(QString::fromUtf8(kFailed)));
    EXPECT_EQ(snackColor(), QColor::fromRgba(kRed));
    EXPECT_EQ(joinBodies().last(), QJsonObject({ { "invite_code", QString::number(group) } }));

    dialog->passwordField()->editor()->clear();
    type(dialog->passwordField()->editor(), QStringLiteral("nope"));
    click(dialog->joinButton());
    // Waits for the second request and not for the snack bar, because the failure text of the
    // first attempt may still be on screen and would satisfy snackShows() at once.
    ASSERT_TRUE(waitUntil([&] { return joinBodies().size() == 2; }));
    // The answer has to be handled before the next checks, or they would find the dialog open
    // merely because nothing had come back yet.
    ASSERT_TRUE(waitForApiIdle(context->api()));
    // The very same dialog must be the only overlay: neither closed and reopened nor covered by
    // another.
    EXPECT_EQ(navigator()->overlays(), QList<QWidget *>({ dialog }));
    EXPECT_EQ(dialog->passwordField()->text(), QStringLiteral("nope"));
    EXPECT_EQ(joinBodies().last(),
        QJsonObject({ { "invite_code", QString::number(group) }, { "password", "nope" } }));
    EXPECT_FALSE(TestGroups::of(server).isMember(group, alice.id));

    // Selecting the text makes the typing replace "nope" instead of adding to it.
    dialog->passwordField()->editor()->selectAll();
    type(dialog->passwordField()->editor(), QStringLiteral(" s3cret "));
    // Return in the field submits like the button. The spaces typed around the password are
    // trimmed: " s3cret " is sent as "s3cret".
    QTest::keyClick(dialog->passwordField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(joinBodies().last().value("password"), QStringLiteral("s3cret"));
    EXPECT_TRUE(navigator()->overlays().isEmpty());
    EXPECT_TRUE(TestGroups::of(server).isMember(group, alice.id));
}

// Calls the API client directly, since the dialog offers no join button for an invite-only group
// and so can't send this request.
TEST_F(JoinGroupDialogTest, TheServerRefusesAnInviteOnlyGroupsIdAndAnUnknownOne)
{
    const qint64 group = groupOf(QStringLiteral("Закрытая"), QStringLiteral("invite_only"));
    for (const auto &[code, status] : { std::pair { QString::number(group), 403 }, std::pair { QStringLiteral("999"), 404 } }) {
        const std::optional<ApiError> error
            = thrown<ApiError>([&] { runTask(context->api().joinGroup(code, std::nullopt)); });
        // Must be an ASSERT: the next line reads the optional, which is empty if the call didn't
        // throw an ApiError.
        ASSERT_TRUE(error.has_value()) << code.toStdString();
        EXPECT_EQ(error->status(), status);
    }
    // Its invite code, given by a member, still opens it.
    const QJsonObject answer
        = runTask(context->api().joinByInviteCode(TestGroups::of(server).find(group)->inviteCode));
    EXPECT_EQ(answer.value("status"), QStringLiteral("joined"));
    EXPECT_TRUE(TestGroups::of(server).isMember(group, alice.id));
}

TEST_F(JoinGroupDialogTest, EachAnswerLeadsWhereItsStatusSays)
{
    struct Case
    {
        const char *what;
        int status;
        QJsonValue answer;
        const char *shown; // nullptr: no message at all
        // Not looked at when `shown` is null, so such a case can leave it 0.
        QRgb color;
        bool dialogStays;
    };
    // An answer that is an object closes the dialog, even with an unknown status or an unusable
    // message; a refusal or an answer of another type keeps it open. With the message 7 both
    // happen: the dialog goes and the failure text appears. "queued" closes it silently.
    const QList<Case> cases {
        { "request", 200, QJsonObject { { "status", "request_sent" } }, "Заявка отправлена", kPurple, false },
        { "request with message", 200,
            QJsonObject { { "status", "pending_request" }, { "message", "<i>Ждите</i>" } }, "<i>Ждите</i>", kOrange,
            false },
        { "unknown status", 200, QJsonObject { { "status", "queued" } }, nullptr, 0, false },
        { "no object", 200, QJsonValue(QStringLiteral("ok")), kFailed, kRed, true },
        { "message no text", 200, QJsonObject { { "status", "request_sent" }, { "message", 7 } }, kFailed, kRed,
            false },
        { "refused", 403, QJsonObject { { "error", "wrong_password" } }, kFailed, kRed, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        freshWindow();
        server.clearControls();
        server.answerWithJson(QStringLiteral("/groups/join_by_code"), c.status, c.answer, 1);
        // Counted before the click, so the wait below is for one request more, whatever the
        // earlier cases sent.
        const int requests = server.requestCount(QStringLiteral("/groups/join_by_code"));
        JoinGroupDialog *dialog = open(QJsonObject { { "id", 42 }, { "name", "Клуб" } });
        click(dialog->joinButton());
        ASSERT_TRUE(waitUntil(
            [&] { return server.requestCount(QStringLiteral("/groups/join_by_code")) == requests + 1; }));
        if (c.shown) {
            ASSERT_TRUE(snackShows(QString::fromUtf8(c.shown)));
            EXPECT_EQ(snackColor(), QColor::fromRgba(c.color));
        } else {
            // There is no message to wait for here, so the test waits for the dialog to close and
            // for posted events to run; checking sooner could miss a snack bar that was still to
            // come.
            ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
            ASSERT_TRUE(waitForPosted());
            EXPECT_EQ(snack(), QString());
        }
        EXPECT_EQ(navigator()->overlays().contains(dialog), c.dialogStays);
        EXPECT_EQ(joinBodies().last(), QJsonObject({ { "invite_code", "42" } }));
    }
    // No answer in the table has the status "joined", so no chat may have been opened in any case.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(JoinGroupDialogTest, TwoQuickClicksOpenTheChatOnce)
{
    const qint64 group = groupOf(QStringLiteral("Клуб"), QStringLiteral("open"));
    // Holding the answers keeps the dialog open for the second click, so both requests are under
    // way before either is answered.
    server.hold(QStringLiteral("/groups/join_by_code"));
    JoinGroupDialog *dialog = open(group);
    click(dialog->joinButton());
    click(dialog->joinButton());
    // Two held requests show that the second click is sent as well: the dialog doesn't block it,
    // so it's the handling of the answers that must keep the chat from opening twice.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    server.releaseHeld();
    server.releaseHeld();
    // Deliberately "at least one": this only waits for the first opening, and the exact count is
    // checked once everything has settled.
    ASSERT_TRUE(waitUntil([&] { return opened.size() >= 1 && navigator()->overlays().isEmpty(); }));
    // The second answer must be fully handled before counting, or a second chat opened late would
    // go unnoticed.
    ASSERT_TRUE(waitForApiIdle(context->api()));
    ASSERT_TRUE(waitForPosted());
    // Both answers said "joined": the second is the member asking again.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].as<ChatScreenArguments>().groupId, group);
}

} // namespace
