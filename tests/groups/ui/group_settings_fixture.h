/*
 * Sets up the state that the settings page tests start from: a running server, four accounts, a
 * group and a signed-in user. SetUp() signs Alice in, and signIn() switches to someone else by
 * rewriting the stored token and session and the id in me, which open() hands to the page. A test
 * must therefore sign in before it opens a page, since a page already open keeps the id it was
 * built with. Video and gallery routes are replaced by probes that write into opened instead of
 * showing media.
 */
#pragma once

// The group settings page on a screen fixture against the test server: a
// group of Alice (the creator) with Bob, Carol and Dave beside it, opened as
// any of them, with the helpers its screen tests share.
#include "conversation/conversation_routes.h"
#include "core/app/app_context.h"
#include "core/app/screen_registry.h"
#include "core/session/session.h"
#include "core/ui/navigation/navigator.h"
#include "groups/group_member_list_model.h"
#include "groups/group_settings_screen_view.h"
#include "groups/ui/group_member_delegate.h"
#include "groups/ui/group_settings_screen.h"
#include "groups/ui/groups_screens.h"
#include "groups/ui/member_row_clicks.h"
#include "media/media_routes.h"
#include "security/security_services.h"
#include "server/test_groups.h"
#include "server/test_server.h"
#include "support/route_probe.h"
#include "support/screen_fixture.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QListView>
#include <QTest>

#include <functional>

class GroupSettingsScreenTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        server.start();
        alice = server.createUser(QStringLiteral("alice"));
        ScreenFixture::SetUp();
        installSecurityServices(*context);
        // Bob is a full client and not just an account, so that tests can use his API and his
        // group keys. He has to exist before the group that lists him as a member.
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"));
        carol = server.createUser(QStringLiteral("carol"));
        dave = server.createUser(QStringLiteral("dave"));
        group = TestGroups::of(server).create(alice.id, QStringLiteral("Команда"), { bob->id(), carol.id });
        registerGroupsScreens(context->screens());
        probeRoute<VideoPlayerRoute>(context->screens(), opened);
        probeRoute<MediaGalleryRoute>(context->screens(), opened);
        window->resize(480, 900);
        signIn(alice);
    }

    QUrl serverOrigin() const override { return server.origin(); }

    void signIn(const TestServer::CreatedUser &user)
    {
        secure->put(Session::kTokenKey, user.token);
        Session { user.id, std::nullopt, std::nullopt }.write(*prefs);
        me = user.id;
    }

    // Gives back the page once its load is over. Group id 0 stands for the fixture's own group. A
    // test that needs the page while it is loading has to build and push it itself.
    GroupSettingsScreen *open(qint64 groupId = 0)
    {
        GroupSettingsScreenArguments arguments;
        arguments.groupId = groupId ? groupId : group;
        arguments.name = QStringLiteral("Команда");
        auto *screen = new GroupSettingsScreen(*context, arguments, me);
        navigator()->push(screen, PageTransition::none());
        EXPECT_TRUE(waitUntil([screen] { return !screen->view().isLoadingAll(); }));
        EXPECT_TRUE(waitForPosted());
        return screen;
    }

    template <class T = QWidget> static T *child(QWidget *screen, const char *name)
    {
        return screen->findChild<T *>(QLatin1String(name));
    }

    // Asks whether the widget is visible as far as the page itself goes, so a page covered by
    // another one still answers for its own controls. A missing child counts as not shown.
    static bool shown(QWidget *screen, const char *name)
    {
        QWidget *w = child(screen, name);
        return w && w->isVisibleTo(screen);
    }

    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(waitUntil([widget] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    QString snack() const
    {
        QWidget *bar = navigator()->currentSnackBar();
        return bar ? bar->accessibleName() : QString();
    }

    // The member row of `userId`, scrolled into view.
    static QRect rowOf(GroupSettingsScreen *screen, qint64 userId) { return memberRowRect(screen, userId); }

    // Counts the actions the delegate offers on that member's row. -1 means that the user is not
    // in the list, which differs from 0, a row without buttons.
    int buttonsOn(GroupSettingsScreen *screen, qint64 userId)
    {
        auto *model = static_cast<GroupMemberListModel *>(screen->list()->model());
        for (int row = 0; row < model->rowCount(); ++row) {
            const QJsonObject member = model->memberAt(row);
            if (member.value(QLatin1String("id")).toInteger() == userId)
                return int(screen->delegate()->actionsFor(member).size());
        }
        return -1;
    }

    // `show` brings the window to the state pictured, in a fresh window for
    // each language and brightness; `after` ends what it left open.
    void screenshots(const QString &name, const std::function<void()> &show, const std::function<void()> &after = {})
    {
        // Every look gets a new window, so show must open its page anew and must not use a pointer
        // from an earlier look.
        forEachLook([&](const QString &look) {
            openWindow();
            show();
            EXPECT_TRUE(screenshot(name + u'_' + look + QStringLiteral(".png")));
            if (after)
                after();
        });
    }

    TestServer server;
    TestServer::CreatedUser alice;
    TestServer::CreatedUser carol;
    TestServer::CreatedUser dave;
    std::unique_ptr<TestClient> bob;
    qint64 group = 0;
    qint64 me = 0;
    QList<OpenedScreen> opened;
};
