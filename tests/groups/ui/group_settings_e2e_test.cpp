// Two people in one group, each at a client window on one test server, with
// real keys and clicks only: the creator administers the group from its
// settings page (opened from the chat header), the member feels each change
// in the chat.
#include "conversation/chat_provider.h"
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/composer/message_composer.h"
#include "conversation/ui/composer/message_composer_view.h"
#include "conversation/ui/composer/send_button.h"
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
#include "core/ui/widgets/rich_text_editor.h"
#include "groups/group_settings_screen_view.h"
#include "groups/ui/group_settings_screen.h"
#include "groups/ui/group_chat_person.h"
#include "groups/ui/groups_screens.h"
#include "home/ui/home_screens.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/run_task.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using GroupSettingsEndToEndTest = GroupOfTwoTest;

TEST_F(GroupSettingsEndToEndTest, TheCreatorAdministersAndTheMemberFeelsEachChange)
{
    bob.openChat(group);
    bob.openSettings();
    for (const char *control : { "auditLogRow", "settingsCard", "inviteCard", "addMembersRow", "deleteGroupButton" })
        EXPECT_EQ(bob.shownChild(bob.settings(), control), nullptr) << control;
    EXPECT_NE(bob.shownChild(bob.settings(), "leaveGroupButton"), nullptr);

    // Bob's page has no save button; his page's save itself is refused.
    detach(bob.settings()->view().savePermissions(), QStringLiteral("test: bob saves"));
    ASSERT_TRUE(waitUntil([&] { return bob.snack() == QStringLiteral("Ошибка"); }));
    bob.back();

    // Alice: "by_request" and slow mode 10 s, picked by keyboard, saved.
    alice.openChat(group);
    alice.openSettings();
    for (const char *name : { "joinMethodPicker", "slowModePicker" }) {
        QWidget *box = alice.settings()->findChild<QWidget *>(QLatin1String(name));
        ASSERT_NE(box, nullptr);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
    }
    alice.click(alice.shownChild(alice.settings(), "saveButton"));
    ASSERT_TRUE(waitUntil([&] { return alice.snack() == QStringLiteral("Успешно"); }));

    // Bob sends and must wait.
    bob.send(QStringLiteral("привет"));
    ASSERT_TRUE(waitUntil([&] { return bob.composer()->view().slowModeLeft() > 0; }));
    EXPECT_LE(bob.composer()->view().slowModeLeft(), 10);
    EXPECT_TRUE(bob.composer()->slowModeLabel()->isVisible());

    // Alice switches encryption on; her next text reaches Bob sealed and he reads it.
    alice.click(alice.shownChild(alice.settings(), "enableE2eeButton"));
    ASSERT_TRUE(waitUntil([&] {
        return alice.snack() == QStringLiteral("Сквозное шифрование E2EE успешно активировано!");
    }));
    ASSERT_TRUE(waitUntil([&] { return bob.client->groupKey(group).has_value(); }));
    alice.back();
    alice.send(QStringLiteral("только для своих"));
    ASSERT_TRUE(waitUntil([&] { return bob.listed(QStringLiteral("только для своих")); }));
    for (const QJsonObject &m : TestMessages::of(server).ofGroup(group))
        EXPECT_NE(m.value(QLatin1String("text")).toString(), QStringLiteral("только для своих"));

    // Alice deletes the group: her page closes, Bob's list loses it.
    alice.openSettings();
    GroupSettingsScreen *page = alice.settings();
    page->list()->scrollToBottom();
    alice.click(alice.shownChild(page, "deleteGroupButton"));
    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (dialog = alice.navigator()->host()->findChild<QWidget *>(QStringLiteral("deleteGroupDialog")));
    }));
    alice.click(dialog->findChild<QWidget *>(QStringLiteral("confirm")));
    ASSERT_TRUE(waitUntil([&] { return alice.settings() == nullptr; }));
    EXPECT_TRUE(runTask(bob.client->api().getMyGroups()).isEmpty());
}

} // namespace
