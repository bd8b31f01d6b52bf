// The real camera backend on a machine without a camera (CI): the feed says
// so instead of hanging or crashing, and the scanner then offers the image.
#include "platform/qt_cameras.h"
#include "support/wait_until.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(QtCamerasTest, WithoutACameraTheFeedReportsUnavailableAndSendsNoFrame)
{
    QtCameras cameras;
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    QObject owner;
    CameraFeed *feed = cameras.openDefault(&owner);
    QSignalSpy unavailable(feed, &CameraFeed::unavailable);
    QSignalSpy frames(feed, &CameraFeed::frameReady);
    feed->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return unavailable.count() == 1; }, 5000));
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(unavailable.count(), 1);
    EXPECT_TRUE(frames.isEmpty());
    // Stopping a feed that never ran, and starting it again, are harmless.
    feed->stop();
    feed->start();
    EXPECT_EQ(unavailable.count(), 2);
    EXPECT_FALSE(feed->hasTorch());
    feed->setTorch(true);
    EXPECT_FALSE(feed->isTorchOn());
}

TEST(QtCamerasTest, TheListNamesTheMachinesCamerasAndACameraThatIsGoneIsUnavailable)
{
    QtCameras cameras;
    const QList<CameraDevice> devices = cameras.devices();
    ASSERT_EQ(devices.size(), QMediaDevices::videoInputs().size());
    if (!devices.isEmpty()) {
        EXPECT_EQ(devices.first().id, QMediaDevices::defaultVideoInput().id());
    }
    QObject owner;
    CameraFeed *feed = cameras.open(QByteArrayLiteral("no-such-camera"), &owner);
    QSignalSpy unavailable(feed, &CameraFeed::unavailable);
    feed->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return unavailable.count() == 1; }, 5000));
    EXPECT_FALSE(feed->hasTorch());
}

} // namespace
