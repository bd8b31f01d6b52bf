// A user's profile page against the test server: what it shows of the
// profile, the media and files tabs, and where its buttons lead.
#include "core/app/core_routes.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/snack_bar.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/icon_label.h"
#include "groups/ui/group_media_grid.h"
#include "media/media_routes.h"
#include "platform/url_launcher.h"
#include "profile/ui/user_profile_screen.h"
#include "profile/user_profile_screen_view.h"
#include "server/test_messages.h"
#include "server/test_server.h"
#include "support/screen_fixture.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Stands in for a page the profile opens: it keeps what it was opened with.
class OpenedPage : public QWidget
{
public:
    OpenedPage(QString route, QVariantList arguments)
        : route(std::move(route))
        , arguments(std::move(arguments))
    {
        setObjectName(QStringLiteral("openedPage"));
    }
    const QString route;
    const QVariantList arguments;
};

// Two accounts live on a test server, me and a peer, and the page runs signed in as me. The chat,
// gallery and video routes are registered to make OpenedPage objects, so a test reads where a
// click led and with which arguments.
class UserProfileScreenTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        server.start();
        me = server.createUser(QStringLiteral("me"));
        peer = server.createUser(QStringLiteral("Пётр"));
        server.accounts().find(peer.id)->profile.insert("handle", "petr");
        ScreenFixture::SetUp();
        secure->put(QStringLiteral("jwt_token"), me.token);
        prefs->setInt(QStringLiteral("myId"), me.id);
        registerCoreScreens(context->screens());
        ScreenRegistry &screens = context->screens();
        screens.add<ChatRoute>([](AppContext &, const ChatScreenArguments &a) -> QWidget * {
            return new OpenedPage(QStringLiteral("chat"),
                { a.peerId, a.title, a.avatarUrl.value_or(QStringLiteral("<none>")), a.isGroup, a.isChannel,
                    a.role });
        });
        screens.add<MediaGalleryRoute>([](AppContext &, const MediaGalleryScreenArguments &a) -> QWidget * {
            return new OpenedPage(QStringLiteral("gallery"), { a.urls, a.startIndex });
        });
        screens.add<VideoPlayerRoute>([](AppContext &, const VideoPlayerScreenArguments &a) -> QWidget * {
            return new OpenedPage(QStringLiteral("video"), { a.url });
        });
        // A bare page lies at the bottom, so a profile that is popped or removed still leaves a
        // page beneath it.
        navigator()->push(new QWidget, PageTransition::none());
    }

    void TearDown() override
    {
        // deleteLater() only posts an event, and without a running event loop it may stay queued.
        // Sending those events here destroys the closed pages before the base takes its own things
        // down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreenFixture::TearDown();
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // Pushes the page and returns once its loads have ended, well or badly. The wait is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value; the extra event pass
    // lets queued updates reach the widgets before a test reads them.
    UserProfileScreen *open(qint64 userId)
    {
        auto *page = new UserProfileScreen(*context, userId, me.id);
        navigator()->push(page, PageTransition::none());
        EXPECT_TRUE(waitUntil([page] { return !page->view()->isLoading(); }));
        QCoreApplication::processEvents();
        return page;
    }

    // Writes straight into the server's account, so an open page shows the change only after it
    // loads again.
    void setProfile(qint64 id, const char *key, const QJsonValue &value)
    {
        server.accounts().find(id)->profile.insert(QLatin1String(key), value);
    }

    // A message from the peer to me with these fields.
    void addMessage(QJsonObject fields)
    {
        // The ids and the null group overwrite whatever the caller passed, while a time is filled
        // in only when none was given.
        fields.insert("sender_id", peer.id);
        fields.insert("receiver_id", me.id);
        fields.insert("group_id", QJsonValue::Null);
        if (!fields.contains("time"))
            fields.insert("time", "2026-03-04T05:06:07.000Z");
        TestMessages::of(server).add(fields);
    }

    QString upload(const QString &name) const { return server.origin().toString() + "/api/uploads/" + name; }

    template <typename T = QWidget> static T *child(QWidget *page, const QString &name)
    {
        return page->findChild<T *>(name);
    }
    static QString text(QWidget *page, const QString &name)
    {
        QLabel *label = child<QLabel>(page, name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // isVisibleTo() asks whether the widget would show if the page did, so the answer does not
    // depend on the window itself. A missing widget counts as not shown.
    static bool shown(QWidget *page, const QString &name)
    {
        QWidget *widget = child(page, name);
        return widget && widget->isVisibleTo(page);
    }
    // OpenedPage has no Q_OBJECT macro, so qobject_cast is not available for it. The result is
    // null while another page is on top, which lets the waits use it as their condition.
    OpenedPage *opened() const { return dynamic_cast<OpenedPage *>(navigator()->top()); }
    QString tr(const char *key) const { return context->locale().translate(QLatin1String(key)); }

    void clickTab(UserProfileScreen *page, const QString &name)
    {
        QTest::mouseClick(child<QAbstractButton>(page, name), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    TestServer server;
    TestServer::CreatedUser me;
    TestServer::CreatedUser peer;
};

TEST_F(UserProfileScreenTest, TheHeaderCardsFollowTheProfile)
{
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        bool own;
        bool sendShown;
        QString caption;
        QString handle;
        QString linkEnd;
        bool badge;
    };
    const QString other = QStringLiteral("Ссылка-приглашение");
    const QString mine = QStringLiteral("Ваша ссылка-приглашение");
    const QString peerId = QString::number(peer.id);
    // A row's last value tells whether the bot badge shows: the number 1 and true count as a bot,
    // the text "1" and false do not. An empty handle hides the handle label and makes the link end
    // in the numeric id instead.
    const Case cases[] = {
        { "another's profile", [] {}, false, true, other, "@petr", "/user/petr", false },
        { "the own profile", [] {}, true, false, mine, "@me", "/user/me", false },
        { "no handle", [this] { setProfile(peer.id, "handle", ""); }, false, true, other, "<none>",
            "/user/" + peerId, false },
        { "is_bot 1", [this] { setProfile(peer.id, "is_bot", 1); }, false, true, other, "@petr", "/user/petr",
            true },
        { "is_bot true", [this] { setProfile(peer.id, "is_bot", true); }, false, true, other, "@petr",
            "/user/petr", true },
        { "is_bot \"1\"", [this] { setProfile(peer.id, "is_bot", "1"); }, false, true, other, "@petr",
            "/user/petr", false },
        { "is_bot false", [this] { setProfile(peer.id, "is_bot", false); }, false, true, other, "@petr",
            "/user/petr", false },
    };
    for (const Case &c : cases) {
        c.arrange();
        UserProfileScreen *page = open(c.own ? me.id : peer.id);
        EXPECT_EQ(shown(page, "send_message"), c.sendShown) << c.name;
        EXPECT_EQ(text(page, "linkCaption"), c.caption) << c.name;
        EXPECT_EQ(text(page, "profileHandle"), c.handle) << c.name;
        EXPECT_TRUE(text(page, "profileLink").endsWith(c.linkEnd))
            << c.name << " " << text(page, "profileLink").toStdString();
        EXPECT_EQ(shown(page, "botBadge"), c.badge) << c.name;
        EXPECT_EQ(text(page, "profileName"), c.own ? QStringLiteral("me") : QStringLiteral("Пётр")) << c.name;
        // The avatar is named by its hero tag.
        EXPECT_TRUE(child(page, "avatar_" + QString::number(c.own ? me.id : peer.id))) << c.name;
        // The cases share one server, so each is undone before the next. Without it the empty
        // handle of the third case would still be there for the "is_bot 1" case, which expects
        // "@petr".
        navigator()->pop();
        setProfile(peer.id, "handle", "petr");
        server.accounts().find(peer.id)->profile.remove("is_bot");
    }
}

TEST_F(UserProfileScreenTest, FailedLoadsShowAnEmptyProfileWithoutAChatButton)
{
    // The profile and the messages both fail, yet open() still returns, as a failed load ends the
    // loading state too.
    server.answerWith(QStringLiteral("/profile/<id>"), 500, "{}");
    server.answerWith(QStringLiteral("/get_messages/<id>"), 500, "{}");
    UserProfileScreen *page = open(peer.id);
    EXPECT_EQ(text(page, "profileName"), tr("user"));
    EXPECT_EQ(text(page, "bioText"), tr("no_bio"));
    // child() is used and not shown(): the handle and the button must not exist at all, not just
    // be hidden.
    EXPECT_FALSE(child(page, "profileHandle"));
    EXPECT_FALSE(child(page, "send_message"));
    EXPECT_EQ(child<QAbstractButton>(page, "mediaTab")->text(), tr("media") + " (0)");
    EXPECT_EQ(child<QAbstractButton>(page, "filesTab")->text(), tr("files") + " (0)");
    // The link falls back on the id the page was opened with.
    EXPECT_TRUE(text(page, "profileLink").endsWith("/user/" + QString::number(peer.id)));
    // Nothing opens a chat with nobody.
    page->openChat();
    EXPECT_EQ(navigator()->top(), page);
}

TEST_F(UserProfileScreenTest, TheTabsListWhatWasExchangedAndLeaveOutOneTimeMessages)
{
    // Seven of the ten messages are listed. clip.mp4 was sent as a file but counts in both tabs,
    // which is why five media and three files add up to eight.
    addMessage({ { "message_type", "video" }, { "file_url", upload("a.webm") } });
    addMessage({ { "message_type", "image" }, { "file_url", upload("p1.png") } });
    addMessage({ { "message_type", "file" }, { "file_url", upload("clip.mp4") }, { "text", "clip" } });
    addMessage({ { "message_type", "image" }, { "file_url", upload("p2.png") } });
    addMessage({ { "message_type", "image" }, { "file_url", upload("p3.png") } });
    addMessage({ { "message_type", "voice" }, { "file_url", upload("v.m4a") }, { "text", "голос" },
        { "time", "2026-03-04" } });
    // This text has the form of an encrypted message, so the row below must show a placeholder and
    // not the raw string.
    addMessage({ { "message_type", "file" }, { "file_url", upload("s.pdf") }, { "text", "E2E:v1:abc:def" } });
    // Seen once only, in the chat.
    addMessage({ { "message_type", "image" }, { "file_url", upload("burn.png") }, { "is_one_time", true } });
    // The one-time flag is given once as true and once as the number 1; both forms must keep the
    // message out.
    addMessage({ { "message_type", "voice" }, { "file_url", upload("burn.m4a") }, { "is_one_time", 1 } });
    addMessage({ { "message_type", "text" }, { "text", "привет" } });

    UserProfileScreen *page = open(peer.id);
    EXPECT_EQ(child<QAbstractButton>(page, "mediaTab")->text(), tr("media") + " (5)");
    EXPECT_EQ(child<QAbstractButton>(page, "filesTab")->text(), tr("files") + " (3)");
    auto *grid = child<GroupMediaGrid>(page, "mediaGrid");
    ASSERT_TRUE(grid);
    QStringList urls;
    for (const QJsonObject &item : grid->items())
        urls << item.value("file_url").toString().section('/', -1);
    EXPECT_EQ(urls, (QStringList { "a.webm", "p1.png", "clip.mp4", "p2.png", "p3.png" }));

    // A real click on the third picture: the gallery of the three pictures at it.
    const QRect third = grid->cellRect(4);
    QTest::mouseClick(grid, Qt::LeftButton, {}, third.center());
    ASSERT_TRUE(waitUntil([this] { return opened(); }));
    EXPECT_EQ(opened()->route, "gallery");
    EXPECT_EQ(opened()->arguments.at(0).toStringList(),
        (QStringList { upload("p1.png"), upload("p2.png"), upload("p3.png") }));
    // The gallery holds pictures only: with the videos in cells 0 and 2 left out, cell 4 becomes
    // start index 2.
    EXPECT_EQ(opened()->arguments.at(1).toInt(), 2);
    navigator()->pop();
    // The file ending in ".mp4" plays as a video.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(2).center());
    ASSERT_TRUE(waitUntil([this] { return opened(); }));
    EXPECT_EQ(opened()->route, "video");
    EXPECT_EQ(opened()->arguments.at(0).toString(), upload("clip.mp4"));
    navigator()->pop();

    clickTab(page, "filesTab");
    EXPECT_EQ(page->view()->selectedTab(), 1);
    const QList<QWidget *> rows = page->findChildren<QWidget *>("fileRow");
    ASSERT_EQ(rows.size(), 3);
    QStringList titles, times, icons;
    for (QWidget *row : rows) {
        titles << text(row, "fileTitle");
        times << text(row, "fileTime");
        icons << (child(row, "voiceIcon") ? "mic" : "file");
    }
    EXPECT_EQ(titles, (QStringList { "clip", "голос", "🔒 [Зашифрованное сообщение]" }));
    // Times are cut to the minute, the first 16 characters: "2026-03-04T05:06:07.000Z" becomes
    // "2026-03-04T05:06". The voice message has a date only, which stays whole.
    EXPECT_EQ(times, (QStringList { "2026-03-04T05:06", "2026-03-04", "2026-03-04T05:06" }));
    EXPECT_EQ(icons, (QStringList { "file", "mic", "file" }));
}

TEST_F(UserProfileScreenTest, OnlyWebAddressesOfFilesReachTheDesktop)
{
    struct Case
    {
        QString url;
        bool opens;
    };
    // The address is also sent as the text, so each row's title later tells which address it
    // stands for.
    for (const Case &c :
        { Case { "file:///etc/passwd", false }, Case { "javascript:x", false }, Case { "smb://h/s", false },
            Case { "/uploads/doc.pdf", true }, Case { "https://example.org/d.pdf", true } })
        addMessage({ { "message_type", "file" }, { "file_url", c.url }, { "text", c.url } });
    UserProfileScreen *page = open(peer.id);
    clickTab(page, "filesTab");
    auto &launcher = dynamic_cast<RecordingUrlLauncher &>(context->urlLauncher());
    const QList<QWidget *> rows = page->findChildren<QWidget *>("fileRow");
    ASSERT_EQ(rows.size(), 5);
    for (QWidget *row : rows) {
        const qsizetype before = launcher.opened().size();
        QTest::mouseClick(row, Qt::LeftButton);
        const QString url = text(row, "fileTitle");
        if (url.startsWith('/') || url.startsWith("https")) {
            ASSERT_EQ(launcher.opened().size(), before + 1) << url.toStdString();
            // Only the last path part is compared, because a relative address such as
            // "/uploads/doc.pdf" may reach the launcher with a server address before it.
            EXPECT_TRUE(launcher.opened().last().toString().endsWith(url.section('/', -1)));
        } else {
            EXPECT_EQ(launcher.opened().size(), before) << url.toStdString();
            auto *snack = static_cast<SnackBar *>(navigator()->currentSnackBar());
            ASSERT_TRUE(snack) << url.toStdString();
            EXPECT_EQ(snack->text(), tr("error"));
        }
    }
}

TEST_F(UserProfileScreenTest, SendMessageOpensTheChatAndTheLinkCardCopiesTheLink)
{
    setProfile(peer.id, "avatar_url", "/uploads/face.png");
    UserProfileScreen *page = open(peer.id);
    QTest::mouseClick(child<QAbstractButton>(page, "copyLinkButton"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), context->server().publicLinkText() + "/user/petr");
    auto *snack = static_cast<SnackBar *>(navigator()->currentSnackBar());
    ASSERT_TRUE(snack);
    EXPECT_EQ(snack->text(), tr("link_copied"));
    EXPECT_EQ(snack->background(), AppTheme::current().scheme().primary);

    QTest::mouseClick(child<QAbstractButton>(page, "send_message"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return opened(); }));
    EXPECT_EQ(opened()->route, "chat");
    // The order is the one the chat factory in SetUp() writes: id, title, avatar, group flag,
    // channel flag, role.
    EXPECT_EQ(opened()->arguments,
        (QVariantList { peer.id, QStringLiteral("Пётр"), page->view()->avatarUrl(), false, false,
            QStringLiteral("member") }));
    // The stored "/uploads/face.png" must have become an address under "/api/uploads/", which
    // comparing the view with itself above would not show.
    EXPECT_TRUE(page->view()->avatarUrl().endsWith("/api/uploads/face.png"));
}

TEST_F(UserProfileScreenTest, PullingThePageDownLoadsItAgain)
{
    UserProfileScreen *page = open(peer.id);
    const QString path = "/profile/" + QString::number(peer.id);
    // Taken after the first load, so exactly one more request must follow, however many wheel
    // events are sent.
    const int before = server.requestCount(path);
    setProfile(peer.id, "bio", "новое о себе");
    QWidget *viewport = page->findChild<QAbstractScrollArea *>()->viewport();
    // One notch is an angle delta of 120, and a positive value turns the wheel up. The page is
    // already at its top, so the three notches, 360 in all, count as a pull and not as scrolling.
    for (int notch = 0; notch < 3; ++notch) {
        QWheelEvent wheel(QPointF(100, 100), viewport->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    }
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(path) == before + 1; }));
    ASSERT_TRUE(waitUntil([&] { return text(page, "bioText") == QStringLiteral("новое о себе"); }));
}

TEST_F(UserProfileScreenTest, AnswersAfterThePageClosedChangeNothing)
{
    server.hold(QStringLiteral("/profile/<id>"));
    auto *page = new UserProfileScreen(*context, peer.id, me.id);
    // QPointer turns null when the page is deleted, so the wait below can look at it without
    // touching a dead object.
    QPointer<UserProfileScreen> alive(page);
    navigator()->push(page, PageTransition::none());
    ASSERT_TRUE(waitUntil([this] { return server.heldCount() == 1; }));
    EXPECT_TRUE(shown(page, "loadingPage"));
    navigator()->removePage(page);
    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return alive.isNull(); }));
    EXPECT_FALSE(navigator()->currentSnackBar());

    // A page that was never shown keeps what it had.
    server.clearControls();
    // This page lives on the stack and is never pushed. Even after the waits below it must still
    // be loading and hold no profile.
    UserProfileScreen hidden(*context, peer.id, me.id);
    ASSERT_TRUE(
        waitUntil([this] { return server.requestCount("/get_messages/" + QString::number(peer.id)) >= 1; }));
    ASSERT_TRUE(waitForPosted());
    EXPECT_TRUE(hidden.view()->isLoading());
    EXPECT_FALSE(hidden.view()->shownProfile());
}

TEST_F(UserProfileScreenTest, JunkFromTheServerShowsWhatItCanAndNeverCrashes)
{
    // U+202E and U+200F turn the writing direction. With three letters each pass adds five UTF-16
    // units, so 2000 passes give a name of exactly 10000.
    const QString marks = QString(QChar(0x202E)) + QString(QChar(0x200F));
    QString longName;
    while (longName.size() < 10000)
        longName += marks + QStringLiteral("имя");
    // The id, name and status have their right types; the bio is a number, the avatar an object,
    // the handle an array, and the bot flag a text that does not count as true.
    server.answerWithJson(QStringLiteral("/profile/<id>"), 200,
        QJsonObject { { "id", peer.id }, { "username", longName }, { "bio", 42 }, { "is_bot", "yes" },
            { "avatar_url", QJsonObject { { "x", 1 } } }, { "handle", QJsonArray { 1 } },
            { "status_text", longName } });
    // The first four entries are not even objects. Among the objects only the second has the type
    // "file", with a number for its address.
    server.answerWithJson(QStringLiteral("/get_messages/<id>"), 200,
        QJsonArray { QJsonValue::Null, 1, "text", QJsonArray {},
            QJsonObject { { "message_type", "image" }, { "file_url", QJsonValue::Null } },
            QJsonObject {
                { "message_type", "file" }, { "file_url", 7 }, { "text", QJsonObject {} }, { "time", 5 } },
            QJsonObject { { "message_type", QJsonArray {} } } });
    UserProfileScreen *page = open(peer.id);
    EXPECT_EQ(text(page, "bioText"), tr("no_bio"));
    EXPECT_FALSE(child(page, "botBadge"));
    EXPECT_FALSE(child(page, "profileHandle"));
    // Two lines at most, cut with an ellipsis.
    EXPECT_LT(text(page, "profileName").size(), 1000);
    EXPECT_TRUE(text(page, "profileName").contains(QChar(0x2026)));
    // A file message with an unusable address is still listed, so the clicks below do reach a row.
    EXPECT_EQ(child<QAbstractButton>(page, "filesTab")->text(), tr("files") + " (1)");
    clickTab(page, "filesTab");
    for (QWidget *row : page->findChildren<QWidget *>("fileRow"))
        QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_TRUE(dynamic_cast<RecordingUrlLauncher &>(context->urlLauncher()).opened().isEmpty());
    clickTab(page, "mediaTab");
    EXPECT_TRUE(screenshot(QStringLiteral("user_profile_junk.png")));
}

} // namespace
