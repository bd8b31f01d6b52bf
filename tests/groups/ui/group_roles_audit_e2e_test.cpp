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

struct Person
{
    TestClient *client = nullptr;
    std::unique_ptr<MainWindow> window;

    Navigator *navigator() const { return window->navigator(); }
    GroupSettingsScreen *settings() const { return qobject_cast<GroupSettingsScreen *>(navigator()->top()); }
    ChatScreen *chatScreen() const { return qobject_cast<ChatScreen *>(navigator()->top()); }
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

    // The group's chat, then its settings page from the header's title.
    void openSettings(qint64 group)
    {
        ChatScreenArguments arguments;
        arguments.groupId = group;
        arguments.isGroup = true;
        arguments.title = QStringLiteral("Команда");
        navigator()->push(client->context->screens().create<ChatRoute>(arguments), PageTransition::none());
        ASSERT_NE(chatScreen(), nullptr);
        chatScreen()->setAnimationsEnabled(false);
        ASSERT_TRUE(client->connect());
        ASSERT_TRUE(waitUntil([&] { return shownChild(chatScreen(), "chatInfo") != nullptr; }));
        click(shownChild(chatScreen(), "chatInfo"));
        ASSERT_TRUE(waitUntil([&] { return settings() != nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return !settings()->view().isLoadingAll(); }));
        ASSERT_TRUE(waitForPosted());
    }

    // A tap on the scrim above the sheet closes it, as a person would.
    void closeSheet() const
    {
        QWidget *scrim = navigator()->host()->findChild<QWidget *>(QStringLiteral("bottomSheetBarrier"));
        ASSERT_NE(scrim, nullptr);
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(scrim->width() / 2, 10));
        ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
    }
};

class GroupRolesAuditEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        AppTheme::apply(
            AppTheme::build(QColor::fromRgba(AppSettingsProvider::kDefaultSeedColor), Brightness::light));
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
            person->navigator()->push(new QWidget, PageTransition::none());
        }
        group = TestGroups::of(server).create(alice.client->id(), QStringLiteral("Команда"), { bob.client->id() });
    }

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

TEST_F(GroupRolesAuditEndToEndTest, TheCreatorsSheetsShowHerRoleAndEveryoneElsesChangesInTheServersOrder)
{
    alice.openSettings(group);
    GroupSettingsScreen *page = alice.settings();

    // The roles sheet (the rights sheet's "Управление ролями" opens it).
    detach(page->openRolesScreen(), QStringLiteral("test: roles"));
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
    bob.openSettings(group);
    bob.settings()->list()->scrollToBottom();
    bob.click(bob.shownChild(bob.settings(), "leaveGroupButton"));
    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (dialog = bob.navigator()->host()->findChild<QWidget *>(QStringLiteral("leaveGroupDialog")));
    }));
    bob.click(dialog->findChild<QWidget *>(QStringLiteral("confirm")));
    ASSERT_TRUE(waitUntil([&] { return bob.settings() == nullptr; }));
    ASSERT_FALSE(TestGroups::of(server).isMember(group, bob.client->id()));

    // Alice's roles sheet lists the role.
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
