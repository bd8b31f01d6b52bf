// Two people at two client windows on one test server, with real keys and
// clicks: the creator makes a role, saves the permissions and changes the
// avatar, the member leaves, and the creator's sheets then show the role and
// each of those changes in the audit log, newest first, with who did it.
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/conversation_screens.h"
#include "core/app/app_settings_provider.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/cache/client_temp_folder.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/theme/app_theme.h"
#include "groups/group_audit_log_screen_view.h"
#include "groups/group_roles_screen_view.h"
#include "groups/group_settings_screen_view.h"
#include "groups/ui/group_audit_log_screen.h"
#include "groups/ui/group_roles_screen.h"
#include "groups/ui/group_chat_person.h"
#include "groups/ui/member_row_clicks.h"
#include "groups/ui/group_settings_screen.h"
#include "groups/ui/groups_screens.h"
#include "home/ui/home_screens.h"
#include "platform/file_dialogs.h"
#include "server/test_groups.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using GroupRolesAuditEndToEndTest = GroupOfTwoTest;

TEST_F(GroupRolesAuditEndToEndTest, TheCreatorsSheetsShowHerRoleAndEveryoneElsesChangesInTheServersOrder)
{
    alice.openChat(group);
    alice.openSettings();
    GroupSettingsScreen *page = alice.settings();

    // The roles sheet, from "Управление ролями" in the rights sheet of Bob's row.
    ASSERT_TRUE(waitUntil([&] { return memberRowRect(page, bob.client->id()).isValid(); }));
    ASSERT_TRUE(clickMemberAction(page, bob.client->id(), GroupMemberDelegate::Action::rights));
    QWidget *rights = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        rights = alice.sheet<QWidget>();
        return rights && rights->findChild<QWidget *>(QStringLiteral("manageRolesButton"));
    }));
    alice.click(rights->findChild<QWidget *>(QStringLiteral("manageRolesButton")));
    ASSERT_TRUE(waitUntil([&] { return alice.sheet<GroupRolesScreen>() != nullptr; }));
    GroupRolesScreen *roles = alice.sheet<GroupRolesScreen>();
    ASSERT_TRUE(waitUntil([&] { return !roles->view().isLoading(); }));
    alice.click(alice.shownChild(roles, "addRoleButton"));
    QWidget *editor = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (editor = alice.navigator()->host()->findChild<QWidget *>(QStringLiteral("roleEditorDialog")));
    }));
    auto *name = editor->findChild<QWidget *>(QStringLiteral("roleNameField"))->findChild<QLineEdit *>();
    alice.click(name);
    QTest::keyClicks(name, QStringLiteral("VIP"));
    alice.click(editor->findChild<QWidget *>(QStringLiteral("create")));
    ASSERT_TRUE(waitUntil([&] { return roles->view().roles().size() == 1 && !roles->view().isLoading(); }));
    alice.closeSheet();

    // The permissions, saved; the avatar, picked and uploaded.
    alice.click(alice.shownChild(page, "saveButton"));
    ASSERT_TRUE(waitUntil([&] { return alice.snack() == QStringLiteral("Успешно"); }));
    QTemporaryDir folder;
    const QString jpeg = folder.filePath(QStringLiteral("team.jpg"));
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(jpeg, "JPEG"));
    static_cast<ScriptedFileDialogs &>(alice.client->context->fileDialogs()).answer(jpeg);
    page->list()->scrollToTop();
    ASSERT_TRUE(waitUntil([&] { return !page->view().isLoading(); }));
    alice.click(alice.shownChild(page, "groupAvatar"));
    ASSERT_TRUE(waitUntil([&] { return page->view().avatarUrl().value_or(QString()).contains(QStringLiteral("/uploads/group_")); }));

    // Bob leaves.
    bob.openChat(group);
    bob.openSettings();
    bob.settings()->list()->scrollToBottom();
    bob.click(bob.shownChild(bob.settings(), "leaveGroupButton"));
    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (dialog = bob.navigator()->host()->findChild<QWidget *>(QStringLiteral("leaveGroupDialog")));
    }));
    bob.click(dialog->findChild<QWidget *>(QStringLiteral("confirm")));
    ASSERT_TRUE(waitUntil([&] { return bob.settings() == nullptr; }));
    ASSERT_FALSE(TestGroups::of(server).isMember(group, bob.client->id()));

    // Alice's roles sheet lists the role (opened by the page itself: the
    // only other member, whose row held the rights button, has left).
    detach(page->openRolesScreen(), QStringLiteral("test: roles again"));
    ASSERT_TRUE(waitUntil([&] { return alice.sheet<GroupRolesScreen>() != nullptr; }));
    roles = alice.sheet<GroupRolesScreen>();
    ASSERT_TRUE(waitUntil([&] { return !roles->view().isLoading(); }));
    ASSERT_EQ(roles->view().roles().size(), 1);
    EXPECT_EQ(GroupRolesScreenView::nameOf(roles->view().roles().at(0).toObject()), QStringLiteral("VIP"));
    EXPECT_TRUE(alice.shownChild(roles, "rolesList") != nullptr);
    alice.closeSheet();

    // Her audit log, from its row: the newest first, with who did it.
    page->list()->scrollToTop();
    alice.click(alice.shownChild(page, "auditLogRow"));
    ASSERT_TRUE(waitUntil([&] { return alice.sheet<GroupAuditLogScreen>() != nullptr; }));
    GroupAuditLogScreen *log = alice.sheet<GroupAuditLogScreen>();
    ASSERT_TRUE(waitUntil([&] { return !log->view().isLoading(); }));
    QStringList lines;
    for (const QJsonValue &entry : log->view().entries())
        lines.append(GroupAuditLogScreenView::titleText(entry.toObject()));
    const QStringList expected {
        QStringLiteral("bob выполнил(а) member_left над bob"),
        QStringLiteral("alice выполнил(а) update_avatar"),
        QStringLiteral("alice выполнил(а) update_info"),
        QStringLiteral("bob выполнил(а) member_joined над bob"),
        QStringLiteral("alice выполнил(а) group_created"),
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(alice.shownChild(log, "auditList") != nullptr);
    alice.closeSheet();
}

} // namespace
