// The media screens on the offscreen platform, against the test server's
// media routes: real keys and clicks, a screenshot of each.
#include "core/app/screen_registry.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/page_transition.h"
#include "media/media_routes.h"
#include "media/ui/instant_view_screen.h"
#include "media/ui/media_gallery_screen.h"
#include "media/ui/media_screens.h"
#include "media/ui/video_player_screen.h"
#include "server/test_server.h"
#include "support/screen_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Starts a test server, registers the media routes and puts a plain page at the bottom of the
// stack. A test then opens a screen with open(), drives it with keys and clicks, and checks the
// navigator's depth to see that it closed.
class MediaScreensTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        // serverOrigin() answers from this server, so it has to be running before the base fixture
        // sets up and can ask for the origin.
        server.start();
        ScreenFixture::SetUp();
        // open() creates its pages from this registry, so the routes must be in it before a test
        // body runs. The context is used only after the base SetUp().
        registerMediaScreens(context->screens());
        // The screen the media screens are opened from.
        navigator()->push(new QWidget, PageTransition::none());
    }
    void TearDown() override
    {
        window.reset();
        // Objects handed to deleteLater() wait for an event loop, and none runs after the test
        // body. Sending these events by hand destroys them now, before the base fixture is torn
        // down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreenFixture::TearDown();
    }
    QUrl serverOrigin() const override { return server.origin(); }
    // Gives the full address the screens take. Request counts are asked for by path alone:
    // photo.jpg is opened as origin plus /media/photo.jpg and counted as /media/photo.jpg.
    QString media(const QString &name) const
    {
        return server.origin().toString() + QStringLiteral("/media/") + name;
    }

    // Pushes the registered screen and gives it the keyboard.
    template <class T, ScreenRoute Route> T *open(const typename Route::Arguments &arguments)
    {
        QWidget *page = context->screens().create<Route>(arguments);
        // Null when the route made a widget of another type. An ASSERT cannot be used in a
        // function that returns a value, so the failure is only recorded here and the callers
        // assert the pointer.
        auto *screen = qobject_cast<T *>(page);
        EXPECT_TRUE(screen) << Route::name.data();
        navigator()->push(page, PageTransition::none());
        page->setFocus();
        // Grabs and clicks at the centre need real geometry, so the screen is handed over only
        // once it is visible and has a width.
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->isVisible() && page->width() > 0; }, 3000));
        return screen;
    }
    // Compares with the depth just before the key, not with a fixed number, so it also works in a
    // loop that opens several screens. Exactly one page has to go.
    bool popsOnEscape(QWidget *screen)
    {
        const qsizetype before = navigator()->pages().size();
        QTest::keyClick(screen, Qt::Key_Escape);
        return QTest::qWaitFor([&] { return navigator()->pages().size() == before - 1; }, 3000);
    }
    // Matches the whole text, and only on a label that is really visible: one that exists but is
    // hidden, or sits in a hidden parent, does not count.
    static bool hasLabel(QWidget *root, const QString &text)
    {
        for (const QLabel *label : root->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }

    TestServer server;
};

TEST_F(MediaScreensTest, TheGalleryShowsThePictureAtItsStartIndexTurnsWithTheArrowsAndClosesWithEscape)
{
    const QStringList urls { media(QStringLiteral("photo.jpg")), media(QStringLiteral("picture.png")),
        media(QStringLiteral("broken.png")) };
    // The start index counts from 0 and the counter from 1, so index 1 of three addresses reads as
    // 2 of 3.
    auto *gallery = open<MediaGalleryScreen, MediaGalleryRoute>({ urls, 1 });
    ASSERT_TRUE(gallery);
    EXPECT_EQ(gallery->currentIndex(), 1);
    EXPECT_EQ(gallery->counterText(), QStringLiteral("2 из 3"));
    // The blue picture.png (white top-left quarter) fills the middle once it arrives.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll draws the gallery afresh. The point 20 pixels right of and below the
            // centre lies in the picture's lower right quarter, clear of the white one.
            const QImage shot = gallery->grab().toImage();
            return shot.pixelColor(shot.width() / 2 + 20, shot.height() / 2 + 20) == QColor(30, 90, 200);
        },
        5000));
    // photo.jpg is the neighbour at index 0. By now the shown picture has arrived, so a count of 0
    // means the neighbour was not loaded along with it.
    EXPECT_EQ(server.requestCount(QStringLiteral("/media/photo.jpg")), 0)
        << "only the shown picture is fetched";
    screenshot(QStringLiteral("media_gallery"));

    QTest::keyClick(gallery, Qt::Key_Right);
    EXPECT_EQ(gallery->counterText(), QStringLiteral("3 из 3"));
    // Waits for the failure to be recorded, so that the next keys are pressed with a broken
    // picture on show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->imageCache().hasFailed(urls.at(2)); }, 5000));
    QTest::keyClick(gallery, Qt::Key_Right);
    EXPECT_EQ(gallery->currentIndex(), 2) << "the last stays the last";
    // Two steps back from index 2 reach index 0, past the broken picture.
    QTest::keyClick(gallery, Qt::Key_Left);
    QTest::keyClick(gallery, Qt::Key_Left);
    EXPECT_EQ(gallery->currentIndex(), 0);
    EXPECT_TRUE(popsOnEscape(gallery));
}

// Index 7 in a list of one is brought back to 0, so the counter reads 1 of 1. The close button
// must then pop one page, as Escape does.
TEST_F(MediaScreensTest, TheGalleryKeepsAStartIndexOutsideItsListInside)
{
    auto *gallery = open<MediaGalleryScreen, MediaGalleryRoute>(
        { QStringList { media(QStringLiteral("photo.jpg")) }, 7 });
    ASSERT_TRUE(gallery);
    EXPECT_EQ(gallery->counterText(), QStringLiteral("1 из 1"));
    auto *close = gallery->findChild<QToolButton *>(QStringLiteral("galleryClose"));
    ASSERT_TRUE(close);
    const qsizetype before = navigator()->pages().size();
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return navigator()->pages().size() == before - 1; }, 3000));
}

TEST_F(MediaScreensTest, TheVideoPlayerPlaysTheAddressOnBlackAndPausesOnAClick)
{
    auto *player = open<VideoPlayerScreen, VideoPlayerRoute>({ media(QStringLiteral("clip.mov")) });
    ASSERT_TRUE(player);
    // Counts only frames shown after this point. Waiting for two of them asks for running
    // playback, where one could be a still.
    QSignalSpy frames(player, &VideoPlayerScreen::frameShown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() >= 2; }, 20000))
        << "state " << int(player->state());
    EXPECT_EQ(player->state(), VideoPlayerScreen::State::Playing);
    // This is the size of the decoded frame, not of the widget it is drawn in.
    EXPECT_EQ(player->currentFrame().size(), QSize(160, 120));
    const QImage shot = player->grab().toImage();
    // A 160 by 120 frame is 4:3, so on a wider screen the bars lie left and right, and x = 2 at
    // half height falls in the left one.
    EXPECT_EQ(shot.pixelColor(2, shot.height() / 2), QColor(Qt::black)) << "letterboxed on black";
    screenshot(QStringLiteral("video_player"));

    QTest::mouseClick(player, Qt::LeftButton, {}, player->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->isPaused(); }, 3000));
    QTest::keyClick(player, Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player->isPaused(); }, 3000));
    EXPECT_TRUE(popsOnEscape(player));
}

// Three ways to fail: a file the server does not have, an address with no scheme or host, and an
// empty one. They must end in the same state with the same two texts.
TEST_F(MediaScreensTest, AVideoThatCannotPlayShowsItsErrorAndRetriesOnTheButton)
{
    for (const QString &url :
        { media(QStringLiteral("missing.mov")), QStringLiteral("clip.mov"), QString() }) {
        auto *player = open<VideoPlayerScreen, VideoPlayerRoute>({ url });
        ASSERT_TRUE(player);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return player->state() == VideoPlayerScreen::State::Failed; }, 20000))
            << url.toStdString();
        EXPECT_TRUE(hasLabel(player, QStringLiteral("Ошибка загрузки видео")));
        EXPECT_TRUE(hasLabel(player, QStringLiteral("Не удалось воспроизвести медиа-файл")));
        // Only the first address names the server, so only there can a retry be seen as a further
        // request.
        if (url.startsWith(QLatin1String("http"))) {
            screenshot(QStringLiteral("video_player_error"));
            // The player is Failed both before and after the retry, so the end state alone proves
            // nothing. The first recorded change must be Loading, which shows that the click
            // started a new attempt.
            QSignalSpy states(player, &VideoPlayerScreen::stateChanged);
            auto *retry = player->findChild<QPushButton *>(QStringLiteral("videoRetry"));
            ASSERT_TRUE(retry);
            const int before = server.requestCount(QStringLiteral("/media/missing.mov"));
            QTest::mouseClick(retry, Qt::LeftButton);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return player->state() == VideoPlayerScreen::State::Failed; }, 20000));
            EXPECT_EQ(
                states.first().first().value<VideoPlayerScreen::State>(), VideoPlayerScreen::State::Loading);
            EXPECT_GT(server.requestCount(QStringLiteral("/media/missing.mov")), before) << "loaded again";
        }
        EXPECT_TRUE(popsOnEscape(player));
    }
}

TEST_F(MediaScreensTest, TheInstantViewPageHoldsItsAddressAndClosesWithEscape)
{
    const QString url = QStringLiteral("https://example.org/article");
    auto *page = open<InstantViewScreen, InstantViewRoute>({ url });
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url(), url);
    EXPECT_TRUE(hasLabel(page, url));
    screenshot(QStringLiteral("instant_view"));
    EXPECT_TRUE(popsOnEscape(page));
}

} // namespace
