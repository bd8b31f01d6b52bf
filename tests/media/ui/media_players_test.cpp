// The players that bubbles draw, and animated stickers.
#include "core/async/system_clock.h"
#include "core/cache/client_temp_folder.h"
#include "core/cache/file_cache.h"
#include "core/ui/theme/app_theme.h"
#include "media/lottie_animation.h"
#include "media/ui/inline_video_player.h"
#include "media/ui/lottie_sticker.h"
#include "media/ui/video_note_player.h"
#include "media/ui/voice_message_player.h"
#include "server/test_server.h"
#include "support/fake_clock.h"
#include "support/temp_home.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

ColorScheme scheme()
{
    return ColorScheme::fromSeed(QColor(103, 58, 183), Brightness::light);
}

// The pictures are for a person to look at; no test here reads them back.
void saveOutput(const QImage &image, const QString &name)
{
    image.save(testOutputDir() + u'/' + name + QStringLiteral(".png"));
}

QImage canvas(QSize size, QColor fill = Qt::white)
{
    // A new QImage holds undefined pixels, so the fill is needed before single pixels can be
    // compared.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

TEST(MediaPlayersTest, TheInlineVideoIsABlackBoxWithAWhiteBadgeInItsMiddle)
{
    QImage image = canvas(QSize(300, InlineVideoPlayer::kHeight));
    QPainter painter(&image);
    InlineVideoPlayer(QStringLiteral("http://h/v.mp4")).paint(painter, QRectF(image.rect()));
    // Painting is ended before the pixels are read and the image is saved.
    painter.end();
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::black));
    // Three pixels inside the left edge of the badge, well away from its middle, where a symbol
    // would cover the plain badge colour.
    const QColor badge = image.pixelColor(150 - InlineVideoPlayer::kBadgeRadius + 3, 90);
    // White at 60 % over black gives about 0.6 * 255 = 153, so a bound of 120 leaves room for
    // rounding and smoothing while still ruling out the bare black box.
    EXPECT_GT(badge.lightness(), 120) << "white at 60 % over black";
    saveOutput(image, QStringLiteral("inline_video_player"));
}

TEST(MediaPlayersTest, AVideoNoteIsABlackCircleInAPrimaryRingAndWithoutAddressAPlaceholder)
{
    const ColorScheme colours = scheme();
    QImage withUrl = canvas(QSize(200, 200));
    QPainter painter(&withUrl);
    VideoNotePlayer(QStringLiteral("http://h/n.mp4")).paint(painter, QRectF(withUrl.rect()), colours);
    painter.end();
    EXPECT_EQ(withUrl.pixelColor(100, 100), QColor(Qt::black));
    // One pixel below the top of the ring, which is centred on (100, 100).
    EXPECT_EQ(withUrl.pixelColor(100, 100 - VideoNotePlayer::kRingSize / 2 + 1), colours.primary);
    EXPECT_EQ(withUrl.pixelColor(2, 2), QColor(Qt::white)) << "round, not square";

    QImage empty = canvas(QSize(200, 200));
    // The same painter may be used for another image because it was ended on the first.
    painter.begin(&empty);
    VideoNotePlayer(QString()).paint(painter, QRectF(empty.rect()), colours);
    painter.end();
    // Checks the same spot as above, so a ring drawn around the placeholder would be noticed.
    EXPECT_NE(empty.pixelColor(100, 100 - VideoNotePlayer::kRingSize / 2 + 1), colours.primary);
    saveOutput(withUrl, QStringLiteral("video_note_player"));
}

TEST(MediaPlayersTest, TheVoicePlayerShowsItsNotReadyLookInTheSendersColours)
{
    const ColorScheme colours = scheme();
    // The canvas takes the colour the player would lie on: primary for one's own message, surface
    // for another's.
    for (const bool isMe : { true, false }) {
        QImage image = canvas(QSize(VoiceMessagePlayer::kWidth, VoiceMessagePlayer::kHeight),
            isMe ? colours.primary : colours.surface);
        QPainter painter(&image);
        VoiceMessagePlayer player(QStringLiteral("http://h/v.m4a"), isMe);
        // The player was only just built and nothing has been loaded, so what is painted next is
        // its waiting look.
        EXPECT_FALSE(player.isReady());
        player.paint(painter, QRectF(image.rect()), colours);
        painter.end();
        // The ring stands in the waveform's place.
        bool ringDrawn = false;
        // Taken after painting, near the right edge and top, as the reference for pixels that
        // nothing was drawn on.
        const QColor background = image.pixelColor(VoiceMessagePlayer::kWidth - 2, 2);
        // Walks along the middle row across the area to the right of the button. One pixel that
        // differs from the background is enough, so the test does not depend on the ring's exact
        // size or place.
        for (int x = VoiceMessagePlayer::kButtonSize;
             x < VoiceMessagePlayer::kButtonSize + VoiceMessagePlayer::kAreaWidth; ++x)
            ringDrawn = ringDrawn || image.pixelColor(x, VoiceMessagePlayer::kHeight / 2) != background;
        EXPECT_TRUE(ringDrawn) << isMe;
        saveOutput(image, isMe ? QStringLiteral("voice_player_own") : QStringLiteral("voice_player_other"));
    }
}

// --- Lottie ---

QByteArray validLottie()
{
    // A 100 by 100 animation of 30 frames at 30 per second. Its one layer is a red bar, 60 by 20,
    // centred at (50, 50), that makes a full turn from frame 0 to frame 30.
    return R"({"v":"5.7.4","fr":30,"ip":0,"op":30,"w":100,"h":100,"layers":[{"ddd":0,"ind":1,"ty":4,"nm":"b",
"sr":1,"ks":{"o":{"a":0,"k":100},"r":{"a":1,"k":[{"t":0,"s":[0],"i":{"x":[0.5],"y":[0.5]},"o":{"x":[0.5],"y":[0.5]}},
{"t":30,"s":[360]}]},"p":{"a":0,"k":[50,50,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ao":0,
"shapes":[{"ty":"rc","d":1,"s":{"a":0,"k":[60,20]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},
{"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":1}],"ip":0,"op":30,"st":0,"bm":0}]})";
}

TEST(LottieAnimationTest, AValidAnimationRendersItsFramesAndLoops)
{
    const auto animation = LottieAnimation::fromJson(validLottie());
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->size(), QSize(100, 100));
    EXPECT_EQ(animation->frameCount(), 30);
    // 30 frames at 30 per second last 1000 ms, so 500 ms falls on frame 15, and 1500 ms wraps
    // round to 500 ms and the same frame.
    EXPECT_EQ(animation->durationMs(), 1000);
    EXPECT_EQ(animation->frameAt(0), 0);
    EXPECT_EQ(animation->frameAt(500), 15);
    EXPECT_EQ(animation->frameAt(1500), 15) << "loops";
    const QImage first = animation->render(0, QSize(50, 50));
    // By frame 7 the bar has turned 7/30 of 360 degrees, which is 84, so it stands almost upright
    // and clearly differs from the flat bar of frame 0.
    const QImage turned = animation->render(7, QSize(50, 50));
    ASSERT_EQ(first.size(), QSize(50, 50));
    // At half size the bar is 30 by 10 around (25, 25), so this pixel is covered.
    EXPECT_GT(qAlpha(first.pixel(25, 25)), 0) << "the bar crosses the middle";
    EXPECT_NE(first, turned) << "the bar turns";
    // A size without area gives a null image instead of an attempt to draw.
    EXPECT_TRUE(animation->render(0, QSize(0, 10)).isNull());
}

TEST(LottieAnimationTest, DamagedAndHostileJsonGivesNoAnimation)
{
    const QByteArray valid = validLottie();
    // After the wrong top-level values come files with a single fault each: no layers, a frame
    // rate of zero, an end before the start, a width that is huge or negative, a frame rate given
    // as text. The last entry is one byte over the size limit.
    QList<QByteArray> junk = {
        "",
        "null",
        "[]",
        "{}",
        R"({"fr":30,"ip":0,"op":30,"w":100,"h":100,"layers":[]})",
        R"({"fr":0,"ip":0,"op":30,"w":100,"h":100,"layers":[{}]})",
        R"({"fr":30,"ip":30,"op":0,"w":100,"h":100,"layers":[{}]})",
        R"({"fr":30,"ip":0,"op":30,"w":1e9,"h":100,"layers":[{}]})",
        R"({"fr":30,"ip":0,"op":30,"w":-5,"h":100,"layers":[{}]})",
        R"({"fr":"x","ip":0,"op":30,"w":100,"h":100,"layers":[{}]})",
        QByteArray(LottieAnimation::kMaxJsonBytes + 1, ' '),
    };
    // Every cut of a valid file.
    for (qsizetype cut = 0; cut < valid.size(); cut += 7)
        junk.append(valid.left(cut));
    // The cuts are taken at lengths 0, 7, 14 and so on, always below the full length, so each
    // lacks at least the closing brace and is not complete JSON.
    for (const QByteArray &json : junk)
        EXPECT_FALSE(LottieAnimation::fromJson(json)) << json.left(60).toStdString();

    // Layers of the wrong kinds and shapes pass the check and must still not
    // bring the renderer down.
    const QByteArray odd[] = {
        R"({"fr":30,"ip":0,"op":30,"w":10,"h":10,"layers":[{"ty":99}]})",
        R"({"fr":30,"ip":0,"op":30,"w":10,"h":10,"layers":[1,"a",null]})",
        R"({"fr":30,"ip":0,"op":30,"w":10,"h":10,"layers":[{"ty":4,"shapes":[{"ty":"rc"}]}]})",
        R"({"fr":30,"ip":0,"op":30,"w":10,"h":10,"layers":[{"ty":0,"refId":"missing"}]})",
    };
    for (const QByteArray &json : odd) {
        // Being refused is also an acceptable outcome. If an animation is made, it has to render
        // to an image, even one with nothing visible on it.
        if (const auto animation = LottieAnimation::fromJson(json)) {
            EXPECT_FALSE(animation->render(3, QSize(10, 10)).isNull()) << json.toStdString();
        }
    }
}

// Loads stickers over HTTP from the test server through a real file cache. The members build on
// one another in declaration order: the folder needs the directory's path, and the cache needs the
// folder and a clock.
class LottieStickerTest : public ::testing::Test
{
protected:
    void SetUp() override { server.start(); }
    QString media(const QString &name) const
    {
        return server.origin().toString() + QStringLiteral("/media/") + name;
    }

    TestServer server;
    QTemporaryDir dir;
    SystemClock systemClock;
    // The sticker runs on this clock, so the tests move its animation by hand; the cache is given
    // the system clock instead.
    FakeClock clock;
    ClientTempFolder temp { dir.path() };
    FileCache files { temp, systemClock };
};

TEST_F(LottieStickerTest, AStickerAnimatesOnlyWhileItIsDrawn)
{
    LottieSticker sticker(files, clock, media(QStringLiteral("sticker.json")));
    QSignalSpy changed(&sticker, &LottieSticker::changed);
    // Loading needs the event loop, which this wait keeps running; it is bounded by real time, not
    // by the fake clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sticker.state() != LottieSticker::State::Loading; }, 5000));
    ASSERT_EQ(sticker.state(), LottieSticker::State::Ready);
    EXPECT_FALSE(sticker.isAnimating()) << "not drawn yet";
    EXPECT_EQ(sticker.frame(QSize(140, 140)).size(), QSize(140, 140));

    // A view that draws on every change keeps it going.
    QObject view;
    // Stands in for a widget: each change leads to a repaint, and the repaint reports itself
    // through painted(), which asks for the next frame.
    QObject::connect(&sticker, &LottieSticker::changed, &view, [&] { sticker.painted(); });
    // The first painting has to be reported by hand, since no change is signalled before the
    // animation runs.
    sticker.painted();
    EXPECT_TRUE(sticker.isAnimating());
    // Ten steps of 34 ms, each just over a frame at 30 per second, make 340 ms, by which time the
    // index must have reached at least 9.
    for (int i = 0; i < 10; ++i)
        clock.advance(34);
    EXPECT_TRUE(sticker.isAnimating());
    EXPECT_GE(sticker.frameIndex(), 9);

    // Scrolled away: nobody draws it, and the next tick stops it.
    QObject::disconnect(&sticker, &LottieSticker::changed, &view, nullptr);
    // Two steps, because the last painted() came before the first of them and may still count for
    // it; by the second, nothing has been drawn since.
    clock.advance(34);
    clock.advance(34);
    EXPECT_FALSE(sticker.isAnimating());
    const int stoppedAt = sticker.frameIndex();
    // A stopped sticker must not move on however much time goes by.
    clock.advance(1000);
    EXPECT_EQ(sticker.frameIndex(), stoppedAt);
    sticker.painted();
    EXPECT_TRUE(sticker.isAnimating()) << "drawn again, it moves again";
}

TEST_F(LottieStickerTest, ADamagedOrMissingStickerFailsWithoutAnimating)
{
    // One name stands for a file that is served but damaged, the other for one that is not there;
    // both have to end in the same state.
    for (const QString &name : { QStringLiteral("broken.json"), QStringLiteral("missing.json") }) {
        LottieSticker sticker(files, clock, media(name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sticker.state() != LottieSticker::State::Loading; }, 5000));
        EXPECT_EQ(sticker.state(), LottieSticker::State::Failed) << name.toStdString();
        // Being drawn starts a ready sticker, but must not start one that failed, as it has no
        // frames to show.
        sticker.painted();
        EXPECT_FALSE(sticker.isAnimating());
        EXPECT_TRUE(sticker.frame(QSize(140, 140)).isNull());
    }
}

} // namespace
