// Local capture on the GStreamer backend: which devices exist, what sizes
// they give, and the screen.
#include "platform/webrtc/gst/gst_web_rtc_engine.h"
#include "platform/webrtc/media_stream.h"
#include "platform/webrtc/media_stream_track.h"
#include "platform/webrtc/video_renderer.h"
#include "platform/webrtc/webrtc_types.h"
#include "support/run_task.h"
#include "support/thrown.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QJsonObject videoOf(int width, int height)
{
    return QJsonObject {{QStringLiteral("audio"), true},
        {QStringLiteral("video"),
            QJsonObject {{QStringLiteral("facingMode"), QStringLiteral("user")}, {QStringLiteral("width"), width},
                {QStringLiteral("height"), height}, {QStringLiteral("frameRate"), 30}}}};
}

GstWebRtcSettings fakeSettings(QList<FakeCaptureDevices::Camera> cameras, std::optional<int> tone)
{
    GstWebRtcSettings settings;
    FakeCaptureDevices devices;
    devices.cameras = std::move(cameras);
    devices.microphoneToneHz = tone;
    settings.fakeDevices = devices;
    return settings;
}

// The first frame `stream` shows (null when none comes).
QImage frameOf(GstWebRtcEngine &engine, const std::shared_ptr<MediaStream> &stream)
{
    auto renderer = engine.createRenderer();
    runTask(renderer->initialize());
    renderer->setSource(stream);
    QTest::qWaitFor([&] { return !renderer->frame().isNull(); }, 10000);
    const QImage frame = renderer->frame();
    renderer->dispose();
    return frame;
}

bool redAtCentre(const QImage &frame)
{
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    return centre.red() > 200 && centre.green() < 40 && centre.blue() < 40;
}

TEST(WebRtcCapture, aMissingDeviceFailsTheCapture)
{
    const FakeCaptureDevices::Camera camera {QStringLiteral("front"), Qt::red, {1920, 1080}};
    struct Case
    {
        const char *name;
        GstWebRtcSettings settings;
        QJsonObject constraints;
    };
    const QList<Case> cases {
        {"no camera", fakeSettings({}, 440), videoOf(640, 480)},
        {"no microphone", fakeSettings({camera}, std::nullopt), videoOf(640, 480)},
        {"no microphone for a voice call", fakeSettings({camera}, std::nullopt),
            QJsonObject {{QStringLiteral("audio"), true}, {QStringLiteral("video"), false}}},
        {"neither kind asked", fakeSettings({camera}, 440),
            QJsonObject {{QStringLiteral("audio"), false}, {QStringLiteral("video"), false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GstWebRtcEngine engine(c.settings);
        EXPECT_TRUE(thrown<WebRtcError>([&] { runTask(engine.getUserMedia(c.constraints)); }));
    }
}

TEST(WebRtcCapture, aSmallCameraFailsTheFirstConstraintsAndPassesTheFallback)
{
    GstWebRtcEngine engine(fakeSettings({{QStringLiteral("front"), Qt::red, {640, 480}}}, 440));
    const auto failure = thrown<WebRtcError>([&] { runTask(engine.getUserMedia(videoOf(1280, 720))); });
    ASSERT_TRUE(failure);
    EXPECT_TRUE(QString::fromUtf8(failure->what()).contains(QLatin1String("1280")));

    const auto stream = runTask(engine.getUserMedia(videoOf(640, 480)));
    ASSERT_EQ(stream->tracks().size(), 2);
    EXPECT_EQ(stream->audioTracks().size(), 1);
    EXPECT_EQ(stream->videoTracks().first()->label(), QStringLiteral("front"));
    const QImage frame = frameOf(engine, stream);
    EXPECT_EQ(frame.size(), QSize(640, 480));
    EXPECT_TRUE(redAtCentre(frame)) << frame.pixelColor(320, 240).name().toStdString();
    stream->dispose();
    EXPECT_TRUE(stream->tracks().isEmpty());
}

TEST(WebRtcCapture, framesComeAtTheSizeAsked)
{
    GstWebRtcEngine engine(fakeSettings({{QStringLiteral("front"), Qt::red, {1920, 1080}}}, 440));
    for (const QSize size : {QSize(320, 240), QSize(1280, 720)}) {
        const auto stream = runTask(engine.getUserMedia(videoOf(size.width(), size.height())));
        const QImage frame = frameOf(engine, stream);
        EXPECT_EQ(frame.size(), size);
        EXPECT_TRUE(redAtCentre(frame));
        stream->dispose();
    }
}

// Off the X11 display there is no screen to capture.
TEST(WebRtcScreenCapture, failsWithoutAnX11Display)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "runs on an X11 display; the xvfb run covers it";
    GstWebRtcEngine engine;
    EXPECT_TRUE(thrown<WebRtcError>([&] {
        runTask(engine.getDisplayMedia(QJsonObject {{QStringLiteral("video"), true}, {QStringLiteral("audio"), false}}));
    }));
}

class ColourWindow final : public QRasterWindow
{
public:
    explicit ColourWindow(QColor colour)
        : m_colour(colour)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), m_colour);
        painted = true;
    }

public:
    bool painted = false;

private:
    QColor m_colour;
};

// Under xvfb-run: a full-screen window of a known colour is what the screen sends.
TEST(WebRtcScreenCapture, sendsTheScreenOfAnX11Display)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X11 display (the xvfb run)";
    const QColor colour(200, 40, 160);
    ColourWindow window(colour);
    // No window manager runs under xvfb: the window covers the screen itself.
    window.setGeometry(window.screen()->geometry());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.painted; }, 5000));

    GstWebRtcEngine engine;
    const auto stream = runTask(engine.getDisplayMedia(QJsonObject {{QStringLiteral("video"),
        QJsonObject {{QStringLiteral("width"), 320}, {QStringLiteral("height"), 240}}}}));
    auto renderer = engine.createRenderer();
    runTask(renderer->initialize());
    renderer->setSource(stream);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage frame = renderer->frame();
            if (frame.isNull())
                return false;
            // Off the centre, where the pointer is drawn.
            const QColor centre = frame.pixelColor(frame.width() / 4, frame.height() / 4);
            return std::abs(centre.red() - colour.red()) < 20 && std::abs(centre.green() - colour.green()) < 20
                && std::abs(centre.blue() - colour.blue()) < 20;
        },
        10000))
        << renderer->frame().pixelColor(80, 60).name().toStdString();
    EXPECT_EQ(renderer->frame().size(), QSize(320, 240));
    renderer->dispose();
    stream->dispose();
}

} // namespace
