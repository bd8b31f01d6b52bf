// The camera path of the QR scanner, fed synthetic frames on a fake clock
// (CI has no camera): what is read when, and what ends the scan; then the
// page around it with a scripted camera.
#include "core/app/locale_provider.h"
#include "core/ui/navigation/navigator.h"
#include "platform/camera_feed.h"
#include "platform/qr_code_painter.h"
#include "security/ui/qr_scanner_frame_reader.h"
#include "security/ui/qr_scanner_screen.h"
#include "support/camera_frame.h"
#include "support/fake_clock.h"
#include "support/screen_fixture.h"
#include "support/wait_until.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kPrefix = QStringLiteral("qorv_sync:");
const QString kLinkCode = kPrefix + QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString kOtherCode = QStringLiteral("https://example.org/profile/42");

// A 1280 × 720 frame with the code near its centre, slightly turned, with noise.
QImage frameWith(const QString &text, qreal degrees, quint32 seed)
{
    return syntheticCameraFrame({ { QrCodePainter::paint(text, 300), QPointF(600, 380) } }, degrees, seed);
}

// Waits for the next frameRead() and hands back its count of codes; -1 when none came.
int nextRead(QSignalSpy &reads)
{
    const qsizetype before = reads.count();
    if (!QTest::qWaitFor([&] { return reads.count() > before; }, 10000))
        return -1;
    return reads.last().at(0).toInt();
}

TEST(QrScannerFrameReaderTest, ReadsAFrameAtMostEvery150MsAndTheFirstLinkCodeEndsTheScanOnce)
{
    FakeClock clock;
    const QDateTime start = clock.now();
    QrScannerFrameReader reader(clock, kPrefix);
    QSignalSpy detected(&reader, &QrScannerFrameReader::detected);
    QSignalSpy reads(&reader, &QrScannerFrameReader::frameRead);
    const QImage empty = syntheticCameraFrame({}, 0, 3);
    const QImage other = frameWith(kOtherCode, -3, 5);
    const QImage link = frameWith(kLinkCode, 4, 7);

    struct Step
    {
        qint64 atMs;
        const QImage *frame;
        bool taken;
        int codesFound; // in a taken frame
    };
    const Step steps[] = {
        { 0, &empty, true, 0 }, // read, nothing in it
        { 100, &link, false, 0 }, // inside the window
        { 149, &link, false, 0 },
        { 150, &other, true, 1 }, // another code: read, not accepted
        { 310, &link, true, 1 }, // ends the scan
        { 460, &link, false, 0 },
        { 5000, &link, false, 0 },
    };
    for (const Step &step : steps) {
        clock.setNow(start.addMSecs(step.atMs));
        EXPECT_EQ(reader.offer(*step.frame), step.taken) << step.atMs;
        if (step.taken) {
            EXPECT_EQ(nextRead(reads), step.codesFound) << step.atMs;
        }
        if (step.atMs < 310) {
            EXPECT_TRUE(detected.isEmpty()) << step.atMs;
        }
    }
    ASSERT_EQ(detected.count(), 1);
    EXPECT_EQ(detected.at(0).at(0).toStringList(), QStringList { kLinkCode });
    EXPECT_EQ(reads.count(), 3);
    EXPECT_FALSE(reader.isScanning());
}

TEST(QrScannerFrameReaderTest, FramesWhileOneIsReadAreSkippedAndResumeScansAgain)
{
    FakeClock clock;
    QrScannerFrameReader reader(clock, kPrefix);
    QSignalSpy detected(&reader, &QrScannerFrameReader::detected);
    QSignalSpy reads(&reader, &QrScannerFrameReader::frameRead);
    const QImage link = frameWith(kLinkCode, -5, 11);

    ASSERT_TRUE(reader.offer(link));
    clock.advance(1000);
    // Still being read: the event loop has not run since.
    EXPECT_FALSE(reader.offer(link));
    EXPECT_EQ(nextRead(reads), 1);
    EXPECT_EQ(detected.count(), 1);

    reader.resume();
    EXPECT_TRUE(reader.isScanning());
    clock.advance(150);
    ASSERT_TRUE(reader.offer(link));
    EXPECT_EQ(nextRead(reads), 1);
    EXPECT_EQ(detected.count(), 2);

    // A reader that goes while a frame is read waits for it (the sanitizer
    // build sees any late answer).
    auto going = std::make_unique<QrScannerFrameReader>(clock, kPrefix);
    ASSERT_TRUE(going->offer(link));
    going.reset();
    EXPECT_TRUE(waitForPosted());
}

class QrScannerScreenTest : public ScreenFixture
{
protected:
    QrScannerScreenTest() { onFakeClock = true; }

    void SetUp() override
    {
        ScreenFixture::SetUp();
        // The page the scanner is pushed over, so that it can be left.
        navigator()->push(new QWidget);
    }

    QrScannerScreen *openScanner()
    {
        auto *page = new QrScannerScreen(*context, kPrefix);
        navigator()->push(page);
        return page;
    }

    static QLabel *status(QrScannerScreen *page)
    {
        return page->findChild<QLabel *>(QStringLiteral("cameraStatus"));
    }
};

TEST_F(QrScannerScreenTest, TheCameraPictureFillsThePageAndItsFirstLinkCodeGoesOutOnce)
{
    cameras->setPresent(true);
    QrScannerScreen *page = openScanner();
    QSignalSpy detected(page, &QrScannerScreen::detected);
    QSignalSpy reads(page->frameReader(), &QrScannerFrameReader::frameRead);
    QPointer<ScriptedCameraFeed> feed = cameras->lastFeed();
    ASSERT_TRUE(feed && feed->isRunning());
    EXPECT_TRUE(page->isCameraAvailable());
    EXPECT_FALSE(status(page)->isVisible());

    const QImage link = frameWith(kLinkCode, 3, 17);
    feed->deliver(syntheticCameraFrame({}, 0, 19));
    EXPECT_EQ(nextRead(reads), 0);
    for (int frame = 0; frame < 6; ++frame) {
        clock->advance(40); // 25 frames a second
        feed->deliver(link);
    }
    EXPECT_EQ(nextRead(reads), 1);
    ASSERT_EQ(detected.count(), 1);
    EXPECT_EQ(detected.at(0).at(0).toStringList(), QStringList { kLinkCode });
    for (int frame = 0; frame < 10; ++frame) {
        clock->advance(40);
        feed->deliver(link);
    }
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(detected.count(), 1);
    EXPECT_TRUE(screenshot(QStringLiteral("qr_scanner_camera.png")));

    // Leaving the page turns the camera off.
    navigator()->pop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return feed.isNull(); }));
}

TEST_F(QrScannerScreenTest, WithoutACameraOrWithAFailingOneThePageKeepsTheImageButton)
{
    // No camera at all.
    QrScannerScreen *page = openScanner();
    EXPECT_FALSE(page->isCameraAvailable());
    EXPECT_TRUE(QTest::qWaitFor([&] { return status(page)->isVisible(); }));
    EXPECT_EQ(status(page)->text(), QStringLiteral("Камера недоступна"));
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("openImageButton"))->isVisible());
    context->locale().setLanguage(QStringLiteral("en"));
    EXPECT_TRUE(screenshot(QStringLiteral("linking_scanner_en.png")));
    ASSERT_TRUE(navigator()->pop());

    // A camera that fails while in use (unplugged, taken by another program).
    cameras->setPresent(true);
    page = openScanner();
    ScriptedCameraFeed *feed = cameras->lastFeed();
    feed->deliver(syntheticCameraFrame({}, 0, 23));
    EXPECT_TRUE(page->isCameraAvailable());
    feed->fail(QStringLiteral("device busy"));
    EXPECT_FALSE(page->isCameraAvailable());
    EXPECT_TRUE(QTest::qWaitFor([&] { return status(page)->isVisible(); }));
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("openImageButton"))->isVisible());
    // The image path still reads codes.
    QSignalSpy detected(page, &QrScannerScreen::detected);
    page->scanImage(QrCodePainter::paint(kLinkCode));
    EXPECT_EQ(detected.count(), 1);
}

} // namespace
