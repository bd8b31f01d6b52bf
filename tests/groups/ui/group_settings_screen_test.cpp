// The group settings page offscreen with real clicks against the test
// server, as the creator, an admin, a member and someone outside the group.
#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/app/app_settings_provider.h"
#include "core/session/session.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "groups/group_member_list_model.h"
#include "groups/group_settings_screen_view.h"
#include "groups/groups_routes.h"
#include "groups/ui/group_media_grid.h"
#include "groups/ui/group_member_delegate.h"
#include "groups/ui/group_settings_screen.h"
#include "groups/ui/groups_screens.h"
#include "media/media_routes.h"
#include "platform/file_dialogs.h"
#include "platform/url_launcher.h"
#include "security/e2ee_manager.h"
#include "security/group_e2ee_manager.h"
#include "security/security_services.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "server/test_server.h"
#include "core/async/detach.h"
#include "groups/ui/group_settings_fixture.h"
#include "support/route_probe.h"
#include "support/run_task.h"
#include "support/screen_fixture.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Runs the same checks for four people on one group, then pictures the page for the creator and
// for a plain member.
TEST_F(GroupSettingsScreenTest, EachRoleSeesOnlyTheControlsItMayUse)
{
    TestGroups::of(server).setRole(group, bob->id(), QStringLiteral("admin"));
    struct Case
    {
        const char *who;
        TestServer::CreatedUser user;
        bool edit;
        bool addMembers;
        bool creator;
        int buttonsOnCarol;
    };
    // The flags say what must be visible, the number how many buttons Carol's row offers. The
    // creator has three and the admin two, as changing roles is missing. Bob's user is put
    // together from his client, since the fixture keeps no CreatedUser for him.
    const Case cases[] = {
        { "creator", alice, true, true, true, 3 },
        // An admin without can_manage_roles: every right but the roles.
        { "admin", TestServer::CreatedUser { bob->id(), bob->user.token }, true, false, false, 2 },
        { "member", carol, false, false, false, 0 },
        { "non-member", dave, false, false, false, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        openWindow();
        // Must come before open(), which gives the page the id that signIn() stored.
        signIn(c.user);
        GroupSettingsScreen *screen = open();
        // The invite code comes after the members.
        EXPECT_TRUE(waitUntil([&] { return shown(screen, "inviteCard") == c.edit; }));
        EXPECT_EQ(shown(screen, "auditLogRow"), c.edit);
        EXPECT_EQ(shown(screen, "settingsCard"), c.edit);
        EXPECT_EQ(shown(screen, "inviteCard"), c.edit);
        EXPECT_EQ(shown(screen, "addMembersRow"), c.addMembers);
        EXPECT_EQ(shown(screen, "deleteGroupButton"), c.creator);
        EXPECT_EQ(shown(screen, "leaveGroupButton"), !c.creator);
        if (c.user.id == dave.id) {
            // Dave gets no member list at all, so there is no row on which to count buttons.
            EXPECT_TRUE(screen->view().members().isEmpty()) << "an outsider is shown no one";
        } else {
            EXPECT_EQ(buttonsOn(screen, carol.id), c.user.id == carol.id ? 0 : c.buttonsOnCarol);
            EXPECT_EQ(buttonsOn(screen, alice.id), 0) << "nobody has buttons on the creator's row";
        }

        // The avatar reacts only to those who may change it.
        const qsizetype asked = fileDialogs->requests().size();
        // A cancelled dialog is enough here: the test wants to know whether the page asks for a
        // file, not what it does with one.
        fileDialogs->answerCancel();
        click(child(screen, "groupAvatar"));
        ASSERT_TRUE(waitForPosted());
        // The recorder keeps the requests of earlier cases, so only the growth since the last look
        // is compared.
        EXPECT_EQ(fileDialogs->requests().size() - asked, c.edit ? 1 : 0);
        if (!c.edit)
            fileDialogs->answerCancel(); // keeps the queue as it was
        EXPECT_EQ(screen->view().avatarUrl(), std::nullopt);
        EXPECT_EQ(snack(), QString());
    }

    // A custom role shows as its chip in its colour.
    const qint64 role = TestGroups::of(server).addRole(group, QStringLiteral("Модератор"), QStringLiteral("#4caf50"));
    // The member record carries the role's id, name and colour itself, so all three are set beside
    // the role.
    TestGroups::of(server).setMemberFields(group, carol.id,
        QJsonObject { { "custom_role_id", role }, { "custom_role_name", "Модератор" }, { "custom_role_color", "#4caf50" } });
    signIn(alice);
    screenshots(QStringLiteral("group_settings_creator"), [&] {
        GroupSettingsScreen *screen = open();
        waitUntil([&] { return shown(screen, "inviteCard"); });
        return screen;
    });
    signIn(carol);
    screenshots(QStringLiteral("group_settings_member"), [&] { return open(); });
}

TEST_F(GroupSettingsScreenTest, TheMediaTabListsPicturesAndFilesAndOpensEachKind)
{
    TestMessages &messages = TestMessages::of(server);
    // Puts messages straight into the server's store, all from Alice and with the same time. Only
    // type, address, text and the one-time mark differ.
    const auto post = [&](const char *type, const QString &url, const QString &text = {}, bool oneTime = false) {
        messages.add(QJsonObject { { "sender_id", alice.id }, { "group_id", group }, { "message_type", type },
            { "file_url", url }, { "text", text }, { "is_one_time", oneTime },
            { "time", "2024-05-01T12:34:56.789" } });
    };
    const QString origin = server.origin().toString(QUrl::StripTrailingSlash);
    // The five messages should end as two grid cells, a.jpg and clip.mp4, and three file rows,
    // clip.mp4, report.pdf and the voice message. The video is in both lists and the one-time
    // picture in neither.
    post("image", origin + QStringLiteral("/media/a.jpg"));
    post("file", origin + QStringLiteral("/media/clip.mp4"), QStringLiteral("clip.mp4"));
    post("image", origin + QStringLiteral("/media/secret.jpg"), {}, true);
    post("file", origin + QStringLiteral("/media/report.pdf"), QStringLiteral("GRP_E2E:v1:abc:payload"));
    post("voice", QStringLiteral("file:///etc/passwd"));

    GroupSettingsScreen *screen = open();
    // Changing the tab asks for one more invite code. Waiting for that request shows that the
    // tab's own load has begun; isLoadingAll() alone could still be false from the load before it.
    const int codes = server.requestCount(QStringLiteral("/groups/generate_invite_code"));
    click(child(screen, "mediaTab"));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/groups/generate_invite_code")) == codes + 1; }));
    auto *grid = child<GroupMediaGrid>(screen, "mediaGrid");
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !screen->view().isLoadingAll(); }));
    ASSERT_TRUE(waitForPosted());
    ASSERT_EQ(grid->items().size(), 2) << "the one-time picture stays out";
    const QList<QLabel *> titles = screen->findChildren<QLabel *>(QStringLiteral("fileTitle"));
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles.at(0)->text(), QStringLiteral("clip.mp4"));
    // The message text is used as the file's title, so a text in the encrypted form is replaced by
    // a notice. The voice message has no text and falls back to the general word for a file.
    EXPECT_EQ(titles.at(1)->text(), QStringLiteral("🔒 [Зашифрованное сообщение]"));
    EXPECT_EQ(titles.at(2)->text(), QStringLiteral("Файл"));
    // The stored time is cut after the minutes, to its first 16 characters.
    EXPECT_EQ(screen->findChildren<QLabel *>(QStringLiteral("fileTime")).at(0)->text(),
        QStringLiteral("2024-05-01T12:34"));
    EXPECT_FALSE(shown(screen, "noMediaText"));
    EXPECT_FALSE(shown(screen, "noFilesText"));

    // A picture opens the gallery, a video the player.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(0).center());
    // The grid is one widget that paints its cells, so clicks go to positions in it. The gallery
    // probe from the first click does not keep the second from reaching the grid.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(1).center());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(0).screen, QStringLiteral("MediaGalleryScreen"));
    EXPECT_EQ(opened.at(0).as<MediaGalleryScreenArguments>().urls, QStringList { origin + QStringLiteral("/media/a.jpg") });
    EXPECT_EQ(opened.at(1).screen, QStringLiteral("VideoPlayerScreen"));
    EXPECT_EQ(opened.at(1).as<VideoPlayerScreenArguments>().url, origin + QStringLiteral("/media/clip.mp4"));
    // One pop for each of the two probe pages, which brings the settings page back to the front
    // for the clicks below.
    navigator()->pop();
    navigator()->pop();

    // A web address goes to the browser; a file address is refused.
    auto &launcher = dynamic_cast<RecordingUrlLauncher &>(context->urlLauncher());
    // Same order as the titles above: row 1 is the PDF with a web address, row 2 the voice message
    // with a file address.
    const QList<QWidget *> rows = screen->findChildren<QWidget *>(QStringLiteral("fileRow"));
    ASSERT_EQ(rows.size(), 3);
    // The file rows are at the end of the page, so they have to be scrolled into view before a
    // click can land on them.
    screen->list()->scrollToBottom();
    click(rows.at(1));
    ASSERT_EQ(launcher.opened().size(), 1);
    EXPECT_EQ(launcher.opened().at(0), QUrl(origin + QStringLiteral("/media/report.pdf")));
    click(rows.at(2));
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Ошибка"); }));
    // The count stays at one: the file address ended in the error message and never reached the
    // launcher.
    EXPECT_EQ(launcher.opened().size(), 1);

    // A group without media says so in both lists; back to members asks again.
    const qint64 empty = TestGroups::of(server).create(alice.id, QStringLiteral("пусто"));
    openWindow();
    GroupSettingsScreen *bare = open(empty);
    click(child(bare, "mediaTab"));
    ASSERT_TRUE(waitUntil([&] { return shown(bare, "noMediaText") && shown(bare, "noFilesText"); }));
    const int before = server.requestCount(QStringLiteral("/groups/generate_invite_code"));
    click(child(bare, "membersTab"));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/groups/generate_invite_code")) == before + 1; }));

    screenshots(QStringLiteral("group_settings_media"), [&] {
        GroupSettingsScreen *shot = open();
        click(child(shot, "mediaTab"));
        auto *shotGrid = child<GroupMediaGrid>(shot, "mediaGrid");
        ASSERT_NE(shotGrid, nullptr);
        // Waits for the grid's two items as well, or the picture could be taken before the media
        // arrived.
        ASSERT_TRUE(waitUntil([&] { return !shot->view().isLoadingAll() && shotGrid->items().size() == 2; }));
        ASSERT_TRUE(waitForPosted());
    });
}

TEST_F(GroupSettingsScreenTest, TheCreatorSavesCopiesChangesTheAvatarAndSwitchesOnEncryption)
{
    // Gives Alice a key pair and the server its public half in base64, ahead of the encryption
    // step at the end of this test.
    runTask(context->api().setPublicKey(
        QString::fromLatin1(runTask(e2eeManager(*context).generateAndStoreKeyPair()).toBase64())));
    GroupSettingsScreen *screen = open();

    // The audit log opens as a sheet of four fifths of the window or more.
    click(child(screen, "auditLogRow"));
    ASSERT_TRUE(waitUntil([&] { return !navigator()->overlays().isEmpty(); }));
    QWidget *sheet = navigator()->overlays().last();
    EXPECT_EQ(sheet->objectName(), QStringLiteral("GroupAuditLogScreen"));
    ASSERT_TRUE(waitForAnimations());
    // The sheet's surface, around its content.
    EXPECT_GE(sheet->parentWidget()->height(), navigator()->host()->height() * 8 / 10 - 1);
    navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));

    // Nothing would save a name, description or channel mode: they are shown only.
    EXPECT_TRUE(child<QWidget>(screen, "groupNameField")->findChild<QLineEdit *>()->isReadOnly());
    EXPECT_TRUE(child<QWidget>(screen, "descriptionField")->findChild<QLineEdit *>()->isReadOnly());
    // Disabled even for the creator, who may change everything else on this card.
    EXPECT_FALSE(child<QWidget>(screen, "channelSwitch")->isEnabled());

    // Join method and slow mode by keyboard on their pickers, the handle typed.
    auto *handle = child<QWidget>(screen, "handleField")->findChild<QLineEdit *>();
    ASSERT_NE(handle, nullptr);
    click(handle);
    // Typed with the @ that people write before a handle. The link and the stored value must both
    // be "team" without it.
    QTest::keyClicks(handle, QStringLiteral("@team"));
    // The link follows the typing; nothing has been saved at this point.
    EXPECT_TRUE(child<QLabel>(screen, "inviteLinkText")->text().endsWith(QStringLiteral("/group/team")));
    // One press of Down moves each picker by one option, to joining by request and to a slow mode
    // of ten seconds.
    for (const char *name : { "joinMethodPicker", "slowModePicker" }) {
        QWidget *box = child(screen, name);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
    }
    EXPECT_EQ(screen->view().joinMethod(), QStringLiteral("by_request"));
    EXPECT_EQ(screen->view().slowModeSeconds(), 10);
    // The row for requests belongs to the chosen join method and the password field to another
    // one, so only the first may show.
    EXPECT_TRUE(shown(screen, "joinRequestsRow"));
    EXPECT_FALSE(shown(screen, "joinPasswordField"));
    click(child(screen, "saveButton"));
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Успешно"); }));
    // Looks at the server's own record, because the success message alone does not prove which
    // values were sent.
    const TestGroups::Group *stored = TestGroups::of(server).find(group);
    EXPECT_EQ(stored->fields.value("join_method"), QJsonValue("by_request"));
    EXPECT_EQ(stored->fields.value("slow_mode_seconds").toInt(), 10);
    EXPECT_EQ(stored->fields.value("group_handle"), QJsonValue("team"));

    click(child(screen, "copyInviteLink"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), server.origin().toString(QUrl::StripTrailingSlash) + QStringLiteral("/group/team"));

    // The avatar: a picked picture goes up; a 201 changes nothing and says nothing.
    QTemporaryDir folder;
    const QString jpeg = folder.filePath(QStringLiteral("me.jpg"));
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(jpeg, "JPEG"));
    // A new window and page for each avatar attempt, as both end in a check of avatarUrl(), which
    // must start out empty. The pointer to the previous page is overwritten, since that page went
    // with its window.
    openWindow();
    screen = open();
    fileDialogs->answer(jpeg);
    click(child(screen, "groupAvatar"));
    ASSERT_TRUE(waitUntil([&] { return screen->view().avatarUrl().has_value(); }));
    EXPECT_TRUE(screen->view().avatarUrl()->contains(QStringLiteral("/uploads/group_")));
    const std::optional<QString> avatar = screen->view().avatarUrl();
    openWindow();
    screen = open();
    // Prepared for one request, the second upload. The first one went to the real handler, hence
    // the count of two below.
    server.answerWithJson(QStringLiteral("/groups/update_avatar"), 201, QJsonObject { { "avatar_url", "/x.jpg" } }, 1);
    fileDialogs->answer(jpeg);
    click(child(screen, "groupAvatar"));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/groups/update_avatar")) == 2; }));
    // The request being counted does not mean that its answer was handled, so the end of loading
    // is waited for before checking that nothing changed.
    ASSERT_TRUE(waitUntil([&] { return !screen->view().isLoading(); }));
    // The page was opened without an avatar, so a value here would mean that the address in the
    // 201 answer had been taken over.
    EXPECT_FALSE(screen->view().avatarUrl().has_value());
    EXPECT_EQ(snack(), QString());

    // "Активировать": the key is stored here and Bob can open his copy.
    ASSERT_TRUE(shown(screen, "enableE2eeButton"));
    click(child(screen, "enableE2eeButton"));
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Сквозное шифрование E2EE успешно активировано!"); }));
    EXPECT_TRUE(shown(screen, "e2eeCheck"));
    EXPECT_FALSE(shown(screen, "enableE2eeButton"));
    EXPECT_EQ(child<QLabel>(screen, "e2eeSubtitle")->text(), QStringLiteral("Защищено симметричным ключом группы"));
    QJsonObject keyMessage;
    // Switching on encryption leaves key messages in the group's history, addressed by receiver.
    // Bob's is picked out here.
    for (const QJsonObject &m : TestMessages::of(server).ofGroup(group)) {
        if (m.value(QLatin1String("receiver_id")).toInteger() == bob->id())
            keyMessage = m;
    }
    ASSERT_FALSE(keyMessage.isEmpty());
    runTask(bob->groups().importKeyMessage(keyMessage));
    // The key that Bob unwrapped from his message must be the one that Alice's side stored.
    EXPECT_EQ(bob->groupKey(group), runTask(groupE2eeManager(*context).loadGroupKey(group)));
    EXPECT_TRUE(screenshot(QStringLiteral("group_settings_encrypted.png")));
}

// Runs the page under pushForResult() to see what it returns when it closes. The pictures of both
// dialogs come afterwards, on another group.
TEST_F(GroupSettingsScreenTest, LeavingAndDeletingAskFirstAndCloseWithTrue)
{
    struct Case
    {
        const char *who;
        TestServer::CreatedUser user;
        const char *button;
        const char *dialog;
    };
    // Carol has to leave first, because Alice's turn deletes the group that both cases use.
    const Case cases[] = {
        { "member leaves", carol, "leaveGroupButton", "leaveGroupDialog" },
        { "creator deletes", alice, "deleteGroupButton", "deleteGroupDialog" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        openWindow();
        signIn(c.user);
        // An empty page underneath, so that the settings page has something to return to when it
        // closes.
        navigator()->push(new QWidget, PageTransition::none());
        GroupSettingsScreenArguments arguments;
        arguments.groupId = group;
        arguments.name = QStringLiteral("Команда");
        auto *screen = new GroupSettingsScreen(*context, arguments, me);
        // Stays empty until the page has closed, which tells "not closed yet" apart from any value
        // the page returns.
        std::optional<QVariant> result;
        // Takes everything as parameters and captures nothing: a coroutine's parameters live in
        // its frame, while captures live in the lambda object and would be lost with it.
        auto waitResult = [](Navigator *nav, QWidget *page, std::optional<QVariant> *out) -> QCoro::Task<void> {
            *out = co_await nav->pushForResult(page, PageTransition::none());
        };
        detach(waitResult(navigator(), screen, &result), QStringLiteral("test: page"));
        ASSERT_TRUE(waitUntil([&] { return !screen->view().isLoading(); }));
        // The leave and delete buttons are at the end of the page, out of view until it is
        // scrolled.
        screen->list()->scrollToBottom();
        click(child(screen, c.button));
        QWidget *dialog = nullptr;
        // Keeps the dialog it finds, so that the wait ends with a pointer ready for the click on
        // "confirm".
        ASSERT_TRUE(waitUntil([&] { return (dialog = navigator()->host()->findChild<QWidget *>(QLatin1String(c.dialog))); }));
        ASSERT_TRUE(waitForAnimations());
        click(dialog->findChild<QWidget *>(QStringLiteral("confirm")));
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, QVariant(true));
    }
    EXPECT_FALSE(TestGroups::of(server).isMember(group, carol.id));
    // Bob did nothing himself; his list is empty because Alice deleted the only group he was in.
    EXPECT_TRUE(runTask(bob->api().getMyGroups()).isEmpty());

    // The questions pictured, on a group nobody answers them for.
    const qint64 other = TestGroups::of(server).create(alice.id, QStringLiteral("Команда"), { carol.id });
    for (const Case &c : cases) {
        signIn(c.user);
        screenshots(QStringLiteral("group_settings_%1").arg(QLatin1String(c.dialog)), [&] {
            GroupSettingsScreen *screen = open(other);
            screen->list()->scrollToBottom();
            click(child(screen, c.button));
            ASSERT_TRUE(waitUntil([&] { return navigator()->host()->findChild<QWidget *>(QLatin1String(c.dialog)); }));
            ASSERT_TRUE(waitForAnimations());
        }, [&] {
            // Answers each question with "cancel", so that the group and Carol's membership last
            // through all the looks and no page is left waiting when its window is replaced.
            QWidget *dialog = navigator()->host()->findChild<QWidget *>(QLatin1String(c.dialog));
            ASSERT_NE(dialog, nullptr);
            click(dialog->findChild<QWidget *>(QStringLiteral("cancel")));
            ASSERT_TRUE(waitUntil([&] { return !navigator()->host()->findChild<QWidget *>(QLatin1String(c.dialog)); }));
        });
    }
}

TEST_F(GroupSettingsScreenTest, APullWhileTheServerIsDownHidesTheControlsUntilALoadSucceeds)
{
    // Until the first member list comes, the page is a ring and nothing else.
    server.hold(QStringLiteral("/groups/%1/members").arg(group));
    GroupSettingsScreenArguments arguments;
    arguments.groupId = group;
    arguments.name = QStringLiteral("Команда");
    // Built by hand because open() returns only after loading, and here the loading state itself
    // is under test.
    auto *loading = new GroupSettingsScreen(*context, arguments, me);
    navigator()->push(loading, PageTransition::none());
    // The request has to be at the server before the page is examined, and before releaseHeld(0)
    // can let it go.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(shown(loading, "loadingPage"));
    EXPECT_FALSE(shown(loading, "groupSettingsList"));
    // Lifts the hold for later requests first; the one already held still needs its own release.
    server.clearControls();
    server.releaseHeld(0);
    ASSERT_TRUE(waitUntil([&] { return shown(loading, "groupSettingsList"); }));

    // The pictures' pages wait for good: their windows go before any answer could.
    server.stall(QStringLiteral("/groups/%1/members").arg(group));
    screenshots(QStringLiteral("group_settings_loading"), [&] {
        // The count keeps growing from one look to the next, so each waits for one more than it
        // found.
        const int stalled = server.stalledCount();
        navigator()->push(new GroupSettingsScreen(*context, arguments, me), PageTransition::none());
        ASSERT_TRUE(waitUntil([&] { return server.stalledCount() == stalled + 1; }));
    });
    server.clearControls();

    openWindow();
    GroupSettingsScreen *screen = open();
    ASSERT_TRUE(shown(screen, "settingsCard"));
    const auto pull = [&] {
        QWidget *viewport = screen->list()->viewport();
        const QPoint at = viewport->rect().center();
        // Three wheel notches upward of 120 units each, sent while the list is at its top, make up
        // the pull that reloads the page.
        for (int i = 0; i < 3; ++i) {
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
        }
    };
    server.stop();
    pull();
    // The end of loading alone would be true before the pull had started anything, so the wait
    // also needs the card to be gone.
    ASSERT_TRUE(waitUntil([&] { return !shown(screen, "settingsCard") && !screen->view().isLoading(); }));
    EXPECT_FALSE(shown(screen, "auditLogRow"));
    EXPECT_FALSE(shown(screen, "deleteGroupButton"));
    // The old list must not survive the failed load, since the page shows its controls according
    // to the members it knows.
    EXPECT_TRUE(screen->view().members().isEmpty());
    EXPECT_TRUE(screenshot(QStringLiteral("group_settings_offline.png")));

    server.restart();
    pull();
    // The same page recovers with another pull; it does not have to be opened again.
    ASSERT_TRUE(waitUntil([&] { return shown(screen, "settingsCard"); }));
}

TEST_F(GroupSettingsScreenTest, JunkNamesStayTextAndADeadKeyStoreLoadsNoMedia)
{
    // A name that would be a picture if it were read as markup.
    const QString evil = QStringLiteral("<img src=\"%1/evil.png\">").arg(server.origin().toString(QUrl::StripTrailingSlash));
    // Renamed in the server's own accounts, which puts the markup into the member list without any
    // check that a sign-up might make.
    server.accounts().find(carol.id)->username = evil;
    // The markup serves as a file title too, and the time is shorter than the part normally shown,
    // so it must appear as it is.
    TestMessages::of(server).add(QJsonObject { { "sender_id", alice.id }, { "group_id", group },
        { "message_type", "file" }, { "file_url", "https://example.org/f.pdf" }, { "text", evil }, { "time", "12:" } });
    GroupSettingsScreenArguments arguments;
    arguments.groupId = group;
    arguments.name = evil;
    auto *screen = new GroupSettingsScreen(*context, arguments, me);
    navigator()->push(screen, PageTransition::none());
    ASSERT_TRUE(waitUntil([&] { return !screen->view().isLoading(); }));
    // Called for its side effect: it scrolls Carol's row into view, so that her name is really
    // painted.
    rowOf(screen, carol.id);
    click(child(screen, "mediaTab"));
    ASSERT_TRUE(waitUntil([&] { return screen->findChildren<QLabel *>(QStringLiteral("fileTitle")).size() == 1; }));
    EXPECT_EQ(screen->findChildren<QLabel *>(QStringLiteral("fileTitle")).at(0)->text(), evil);
    EXPECT_EQ(screen->findChildren<QLabel *>(QStringLiteral("fileTime")).at(0)->text(), QStringLiteral("12:"));
    EXPECT_EQ(child<QLabel>(screen, "topBarTitle")->textFormat(), Qt::PlainText);
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(server.requestCount(QStringLiteral("/evil.png")), 0);

    // A key store that cannot be read: nothing loads, nothing breaks.
    openWindow();
    // The sign-in token is kept in this store, so the page opened next cannot read it. Loading
    // must still come to an end, with no media and no controls.
    secure->setUnreachable(true);
    GroupSettingsScreen *dead = open();
    click(child(dead, "mediaTab"));
    ASSERT_TRUE(waitForPosted());
    ASSERT_TRUE(waitUntil([&] { return !dead->view().isLoading(); }));
    EXPECT_TRUE(dead->view().mediaMessages().isEmpty());
    EXPECT_FALSE(shown(dead, "settingsCard"));
    // Made readable again for whatever still uses the store after the test body.
    secure->setUnreachable(false);
}

} // namespace
