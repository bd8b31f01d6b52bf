/*
 * Checks how link text is parsed and filtered, and how the running app turns links into screens.
 * The first tests call the parser and the filter directly, with no app. The later ones run the app
 * against a local test server, and screen probes record what was opened, with its arguments, in a
 * list that the tests read and clear between steps. Links reach the app in three ways: as the
 * starting link, through the link source, or straight through the view's handler. The server,
 * sign-in data, stored token and probes must be in place before the app is built.
 */
#include "core/app/app_context.h"
#include "core/app/app_lock_state.h"
#include "core/app/app_settings_provider.h"
#include "core/app/core_routes.h"
#include "core/app/deep_link.h"
#include "core/app/deep_link_source.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/navigator_key.h"
#include "core/ui/navigation/placeholder_screen.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/shell/messenger_app.h"
#include "core/ui/shell/messenger_app_view.h"
#include "core/ui/theme/app_theme.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "server/test_server.h"
#include "support/route_probe.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(DeepLink, ReadsTheLinkForms)
{
    using Kind = DeepLink::Kind;
    // One row of the table: the link text and the three parsed fields expected from it. A row that
    // yields no link expects an empty argument and false.
    struct Case
    {
        const char *link;
        Kind kind;
        const char *argument;
        bool interactive;
    };
    // Splitting comes before percent-decoding: a%2Fb stays one segment and gives the argument a/b,
    // while user//x has an empty segment and gives nothing. A trailing slash is ignored, as in
    // al%20ice/. Only the exact third segment "interactive" sets the flag; "members" leaves a
    // plain group link.
    const Case cases[] = {
        { "velmora://stickerpack/cats", Kind::stickerPack, "cats", false },
        { "https://velmora.app/stickerpack/cats", Kind::stickerPack, "cats", false },
        { "velmora://stickerpack/stickerpack/dogs", Kind::stickerPack, "dogs", false },
        { "velmora://stickerpack", Kind::none, "", false },
        { "velmora://stickerpack/", Kind::none, "", false },
        { "https://velmora.app/stickerpack", Kind::none, "", false },
        { "https://velmora.app/user/alice", Kind::user, "alice", false },
        { "https://velmora.app/user/al%20ice/", Kind::user, "al ice", false },
        { "https://velmora.app/user/a%2Fb", Kind::user, "a/b", false },
        { "https://velmora.app/user", Kind::none, "", false },
        { "https://velmora.app/user//x", Kind::none, "", false },
        { "https://velmora.app/group/club", Kind::group, "club", false },
        { "https://velmora.app/group/club/interactive", Kind::group, "club", true },
        { "https://velmora.app/group/club/members", Kind::group, "club", false },
        { "https://velmora.app/group_join/abc", Kind::none, "", false },
        { "https://velmora.app/", Kind::none, "", false },
        { "velmora://user/alice", Kind::none, "", false }, // the host is no path segment
    };
    for (const Case &c : cases) {
        const DeepLink link = DeepLink::parse(QUrl(c.link));
        // The link text is attached to each check because a failed EXPECT lets the loop go on, and
        // the row could not be told otherwise.
        EXPECT_EQ(link.kind, c.kind) << c.link;
        EXPECT_EQ(link.argument, QString(c.argument)) << c.link;
        EXPECT_EQ(link.interactive, c.interactive) << c.link;
    }
}

TEST(DeepLink, AcceptsOnlyTheClientsOwnLinksFromOutside)
{
    const ServerConfig server = ServerConfig::forOrigin(QUrl("https://velmora.app"));
    EXPECT_EQ(DeepLink::accepted("velmora://stickerpack/cats", server), QUrl("velmora://stickerpack/cats"));
    // Surrounding spaces are dropped and the host is compared without regard to case; the accepted
    // URL comes back with the host in lower case.
    EXPECT_EQ(
        DeepLink::accepted(" https://VELMORA.app/user/bob ", server), QUrl("https://velmora.app/user/bob"));
    // Plain http passes for an https origin, and the scheme is handed back unchanged.
    EXPECT_EQ(DeepLink::accepted("http://velmora.app/group/x", server), QUrl("http://velmora.app/group/x"));
    // An empty QUrl means refusal. The whole host has to match: velmora.app.evil.example begins
    // with the right name and is still refused, as are other schemes, relative text, option-like
    // arguments and empty input.
    for (const char *text : { "https://evil.example/user/bob", "file:///etc/passwd", "--platform", "user/bob",
             "", "https://velmora.app.evil.example/user/bob", "javascript:alert(1)" })
        EXPECT_TRUE(DeepLink::accepted(text, server).isEmpty()) << text;
}

TEST(DeepLink, AcceptsLinksOfThePublicWebAddressBesideTheOrigin)
{
    // Only the scheme and host of the public address count, so /ignored/path is gone from the link
    // text.
    const ServerConfig server
        = ServerConfig::forOrigin(QUrl("https://api.velmora.app"), QUrl("https://velmora.link/ignored/path"));
    EXPECT_EQ(server.publicLinkText(), QStringLiteral("https://velmora.link"));
    EXPECT_FALSE(DeepLink::accepted("https://velmora.link/group/team", server).isEmpty());
    EXPECT_FALSE(DeepLink::accepted("https://api.velmora.app/user/bob", server).isEmpty());
    EXPECT_TRUE(DeepLink::accepted("https://evil.example/group/team", server).isEmpty());
    // Without a usable public address the links are the origin's.
    for (const char *base : { "", "file:///tmp/x", "not a url" })
        EXPECT_EQ(ServerConfig::forOrigin(QUrl("https://velmora.app"), QUrl(base)).publicLinkText(),
            QStringLiteral("https://velmora.app"))
            << base;
}

// Screens of later parts, standing in with what they were opened with.
class ScreenProbe
{
public:
    void install(ScreenRegistry &screens)
    {
        probeRoute<StickerPackRoute>(screens, opened);
        probeRoute<UserProfileRoute>(screens, opened);
        probeRoute<ChatRoute>(screens, opened);
        probeRoute<DesktopInteractiveRoomRoute>(screens, opened);
        probeRoute<InteractiveRoomRoute>(screens, opened);
        probeRoute<JoinGroupDialogRoute>(screens, opened);
    }

    QList<OpenedScreen> opened;
};

class MessengerAppTest : public ::testing::Test
{
protected:
    // Leaves a signed-in alice and a second user to look up. The server starts first because the
    // context is built from its origin.
    void SetUp() override
    {
        server.start();
        me = server.createUser(QStringLiteral("alice"));
        bob = server.createUser(QStringLiteral("Bob"));
        auto store = std::make_unique<MemorySecureStore>();
        // The token goes in while the test still holds the store; the next statement moves the
        // store into the context.
        store->put(QStringLiteral("jwt_token"), me.token);
        context = std::make_unique<AppContext>(ServerConfig::forOrigin(server.origin()),
            std::make_unique<MemoryPreferences>(), std::move(store));
        // This id is what makes links open at once: with it removed, LinksWaitForASignedInUser
        // sees neither screens nor requests.
        context->preferences().setInt("myId", me.id);
        context->preferences().setString("myName", "Alice");
        probe.install(context->screens());
    }

    void TearDown() override
    {
        // The app goes while the context, link source and server it uses are still alive. Objects
        // it left to deleteLater are then deleted by hand, as no event loop runs between tests to
        // do it.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Kept apart from SetUp so that a test can first change preferences, set a starting link or
    // take the lock. ASSERT_TRUE returns without a value, so the helper has to return void.
    void startApp()
    {
        app = std::make_unique<MessengerApp>(*context, new PlaceholderScreen(QStringLiteral("Home")), &links);
        app->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window()));
    }

    QUrl link(const QString &path) const { return QUrl(server.origin().toString() + path); }
    Navigator *navigator() const { return app->window()->navigator(); }
    QString top() const { return navigator()->top()->objectName(); }
    void open(const QUrl &url) { runTask(app->view()->handleDeepLink(url)); }

    // Members are destroyed in reverse order, so the app has to stay last, below the context,
    // links and probe it works with.
    TestServer server;
    TestServer::CreatedUser me;
    TestServer::CreatedUser bob;
    std::unique_ptr<AppContext> context;
    DeepLinkSource links;
    ScreenProbe probe;
    std::unique_ptr<MessengerApp> app;
};

TEST_F(MessengerAppTest, StartsWithItsFrameAndResetsTheBadgeOnceTheFirstFrameIsOut)
{
    context->preferences().setInt("unread_notifications_count", 3);
    app = std::make_unique<MessengerApp>(*context, new PlaceholderScreen(QStringLiteral("Home")), &links);
    // Running the queued events before the window is shown proves that the reset hangs on the
    // first frame and not merely on a posted call.
    QCoreApplication::processEvents();
    EXPECT_EQ(context->preferences().getInt("unread_notifications_count"), 3)
        << "the write would only delay the first frame";
    app->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return context->preferences().getInt("unread_notifications_count") == 0; }, 2000));
    EXPECT_EQ(app->window()->windowTitle(), "Velmora");
    EXPECT_EQ(navigatorKey().currentState(), navigator());
    EXPECT_EQ(top(), "Home");
    // English is pinned to the United States whatever the territory, and German, which has no
    // translation of its own here, falls back to Russian. For Tajik only the language is checked.
    EXPECT_EQ(MessengerAppView::frameLocale(QLocale(QLocale::English, QLocale::UnitedKingdom)),
        QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(
        MessengerAppView::frameLocale(QLocale(QLocale::German)), QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(MessengerAppView::frameLocale(QLocale(QLocale::Tajik)).language(), QLocale::Tajik);
}

TEST_F(MessengerAppTest, AThemeChangeBlendsOverItsAnimation)
{
    startApp();
    const QColor lightBackground = AppTheme::current().pageBackground();
    runTask(context->appSettings().update({ .themeMode = ThemeMode::dark }));
    ASSERT_TRUE(app->view()->isThemeAnimating());
    EXPECT_EQ(AppTheme::current().brightness(), Brightness::light) << "the change has only begun";

    QList<QColor> seen;
    QElapsedTimer timer;
    timer.start();
    // Collects the distinct backgrounds shown during the blend. The time limit ends the loop if
    // the animation never finishes, and the check after it then fails.
    while (app->view()->isThemeAnimating() && timer.elapsed() < kWaitMs) {
        const QColor shown = AppTheme::current().pageBackground();
        seen.append(shown);
        (void)waitUntil([&] {
            // Waiting for a new colour keeps repeats out of the list; the end of the animation
            // also ends the wait. The result can be dropped because the loop condition tests
            // again.
            return !app->view()->isThemeAnimating() || AppTheme::current().pageBackground() != shown;
        });
    }
    EXPECT_FALSE(app->view()->isThemeAnimating());
    // The timer starts only after the update has returned, when part of the animation may have
    // run, hence the 20 ms of slack.
    EXPECT_GE(timer.elapsed(), MessengerAppView::kThemeAnimationMs - 20);
    EXPECT_EQ(AppTheme::current().brightness(), Brightness::dark);
    EXPECT_EQ(AppTheme::current().pageBackground(), QColor::fromRgba(AppTheme::kDarkPageBackground));
    // A sudden switch would leave only the light or dark end colour in the list; one sample that
    // is neither proves a blend.
    const bool blended = std::any_of(seen.begin(), seen.end(), [&](const QColor &c) {
        return c != lightBackground && c != QColor::fromRgba(AppTheme::kDarkPageBackground);
    });
    EXPECT_TRUE(blended) << "colours in between were shown";
    // The current theme is reached through a static call, not through the fixture, so light is
    // restored and its animation finished before the test ends.
    runTask(context->appSettings().update({ .themeMode = ThemeMode::light }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app->view()->isThemeAnimating(); }, 2000));
}

TEST_F(MessengerAppTest, StickerPackAndUserLinksOpenTheirScreens)
{
    startApp();
    open(QUrl("velmora://stickerpack/cats"));
    open(link("/stickerpack/cats"));
    open(QUrl("velmora://stickerpack"));
    // Three links were opened but two screens are expected: the one without a pack name parses to
    // no kind.
    ASSERT_EQ(probe.opened.size(), 2);
    for (const OpenedScreen &opened : probe.opened) {
        EXPECT_EQ(opened.screen, "StickerPackScreen");
        EXPECT_EQ(opened.as<StickerPackScreenArguments>().shortName, "cats");
    }

    probe.opened.clear();
    open(link("/user/bob"));
    ASSERT_EQ(probe.opened.size(), 1);
    EXPECT_EQ(probe.opened[0].screen, "UserProfileScreen");
    // The user was created as "Bob" and the link says "bob", so the id shows that the handle was
    // resolved by the server.
    EXPECT_EQ(probe.opened[0].as<UserProfileScreenArguments>().userId, bob.id);
    EXPECT_EQ(top(), "UserProfileScreen");

    // Unknown handles, handles that are no path segment and links of no known form do nothing.
    probe.opened.clear();
    const int pages = navigator()->pages().size();
    for (const QString path :
        { "/user/nobody", "/user/..", "/user/a%2Fb", "/group_join/abc", "/group/unknown" })
        open(link(path));
    EXPECT_TRUE(probe.opened.isEmpty());
    EXPECT_EQ(navigator()->pages().size(), pages);
    // The parsed handle is a/b, so the request is counted under that decoded path. The lookup did
    // take place and still opened nothing.
    EXPECT_EQ(server.requestCount("/get_user_by_handle/a/b"), 1) << "the handle went as one segment";
}

TEST_F(MessengerAppTest, GroupLinksOpenTheRoomTheChatOrTheJoinDialog)
{
    startApp();
    server.answerWithJson("/groups/by_handle/club", 200,
        QJsonObject {
            { "id", 9 }, { "name", "Club" }, { "avatar_url", "/uploads/club.png" }, { "is_channel", 1 } });
    server.answerWithJson("/groups/by_handle/quiet", 200, QJsonObject { { "id", 10 } });

    // The room: the desktop one on a window wider than 800.
    struct Room
    {
        int width;
        const char *handle;
        const char *screen;
        const char *roomName;
    };
    // Width 800 itself still gets the narrow room; the limit is exclusive. The "quiet" group is
    // answered with an id alone, so its row checks the fallback room name.
    for (const Room &room : { Room { 1280, "club", "DesktopInteractiveRoomScreen", "Club" },
             Room { 800, "club", "InteractiveRoomScreen", "Club" },
             Room { 1280, "quiet", "DesktopInteractiveRoomScreen", "Комната" } }) {
        app->window()->resize(room.width, 720);
        probe.opened.clear();
        open(link(QStringLiteral("/group/%1/interactive").arg(room.handle)));
        ASSERT_EQ(probe.opened.size(), 1) << room.width;
        EXPECT_EQ(probe.opened[0].screen, room.screen);
        const auto &arguments = probe.opened[0].as<RoomScreenArguments>();
        EXPECT_EQ(arguments.roomName, QString::fromUtf8(room.roomName));
        // Comparing with a QLatin1String compares the characters; two plain char pointers would
        // compare addresses.
        EXPECT_EQ(arguments.groupId, room.handle == QLatin1String("club") ? 9 : 10);
    }

    // Not a member: the join dialog, over the page.
    probe.opened.clear();
    open(link("/group/club"));
    ASSERT_EQ(probe.opened.size(), 1);
    EXPECT_EQ(probe.opened[0].screen, "JoinGroupDialog");
    EXPECT_EQ(probe.opened[0].as<JoinGroupDialogArguments>().group.value("name").toString(), "Club");
    ASSERT_EQ(navigator()->overlays().size(), 1);
    // Takes the dialog away so that the next link starts from the bare page again.
    navigator()->pop();

    // A member: the group's chat.
    server.answerWithJson(
        "/groups/my", 200, QJsonArray { QJsonObject { { "id", 3 } }, QJsonObject { { "id", 9 } } });
    probe.opened.clear();
    // The same link as before now leads elsewhere, because the list of own groups holds id 9,
    // which is club's id.
    open(link("/group/club"));
    ASSERT_EQ(probe.opened.size(), 1);
    EXPECT_EQ(probe.opened[0].screen, "ChatScreen");
    const auto &chat = probe.opened[0].as<ChatScreenArguments>();
    EXPECT_EQ(chat.groupId, 9);
    EXPECT_EQ(chat.peerId, 0);
    EXPECT_EQ(chat.title, "Club");
    // The server's relative /uploads/club.png is made absolute, with /api put between the origin
    // and the path.
    EXPECT_EQ(chat.avatarUrl, server.origin().toString() + "/api/uploads/club.png");
    EXPECT_TRUE(chat.isGroup);
    EXPECT_TRUE(chat.isChannel);
    // The answers carry no role, so this is the default for a group found in the list.
    EXPECT_EQ(chat.role, "member");
}

TEST_F(MessengerAppTest, LinksWaitForASignedInUser)
{
    context->preferences().remove("myId");
    startApp();
    open(link("/user/bob"));
    open(QUrl("velmora://stickerpack/cats"));
    EXPECT_TRUE(probe.opened.isEmpty());
    // The sign-in check comes before the lookup, so not even a request goes out.
    EXPECT_EQ(server.requestCount("/get_user_by_handle/bob"), 0);
}

TEST_F(MessengerAppTest, TheStartingLinkAndLaterOnesAreOpened)
{
    links.setInitialLink(QUrl("velmora://stickerpack/first"));
    startApp();
    links.deliver(link("/user/bob"));
    // The user link needs a server round trip before its screen opens, so the test waits for the
    // count instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.opened.size() == 2; }, 10000));
    EXPECT_EQ(probe.opened[0].as<StickerPackScreenArguments>().shortName, "first");
    EXPECT_EQ(probe.opened[1].screen, "UserProfileScreen");
    EXPECT_EQ(navigator()->pages().first()->objectName(), "Home") << "links open above home";

    app.reset();
    links.deliver(QUrl("velmora://stickerpack/late"));
    EXPECT_EQ(probe.opened.size(), 2) << "no one listens after the root is gone";
}

TEST_F(MessengerAppTest, WhileTheAppLockStandsLinksWaitAndOpenInTheirOrderAfterTheUnlock)
{
    AppLockState &lock = context->service<AppLockState>();
    // Locked before the app is built, so that the starting link meets the lock too.
    lock.lock();
    links.setInitialLink(link("/user/bob"));
    startApp();
    links.deliver(QUrl("velmora://stickerpack/second"));
    // The third way in, straight through the view's handler, has to queue behind the other two.
    open(QUrl("velmora://stickerpack/third"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(probe.opened.isEmpty());
    EXPECT_EQ(server.requestCount("/get_user_by_handle/bob"), 0);
    EXPECT_EQ(top(), "Home");

    lock.unlock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.opened.size() == 3; }, 10000));
    // The user link needs a request and the sticker pack links do not, so this order holds only if
    // later links wait for the earlier one to finish.
    EXPECT_EQ(probe.opened[0].screen, "UserProfileScreen") << "the slow lookup still goes first";
    EXPECT_EQ(probe.opened[1].as<StickerPackScreenArguments>().shortName, "second");
    EXPECT_EQ(probe.opened[2].as<StickerPackScreenArguments>().shortName, "third");

    // A lock left without an unlock (a sign-out) drops what waited.
    probe.opened.clear();
    lock.lock();
    links.deliver(QUrl("velmora://stickerpack/dropped"));
    lock.abandon();
    // A fresh lock and unlock would release anything still queued, which proves that abandon()
    // emptied the queue and did not just leave it waiting.
    lock.lock();
    lock.unlock();
    QCoreApplication::processEvents();
    EXPECT_TRUE(probe.opened.isEmpty());
}

} // namespace
