/*
 * Checks that work handed to after() waits for markPainted(), or for a delay on the clock if no
 * frame comes, and that a paint only queues it for the event loop. The tests call processEvents()
 * to give queued work its turn.
 */
#include "core/app/first_frame.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QtCore/qtestsupport_core.h>

#include <memory>

TEST(FirstFrame, WorkWaitsForTheFrameAndRunsAfterTheEventThatPaintedItInOrder)
{
    FakeClock clock;
    FirstFrame frame(clock);
    QObject receiver;
    QList<int> ran;
    frame.after(&receiver, [&] { ran.append(1); });
    frame.after(&receiver, [&] { ran.append(2); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.isEmpty()) << "no frame yet";

    frame.markPainted();
    EXPECT_TRUE(ran.isEmpty()) << "the painting event is not over yet";
    // Work added between the paint and its run joins the queue behind the first two.
    frame.after(&receiver, [&] { ran.append(3); });
    EXPECT_TRUE(ran.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (QList<int> { 1, 2, 3 }));

    frame.markPainted();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (QList<int> { 1, 2, 3 })) << "a later paint runs nothing again";
}

TEST(FirstFrame, WorkOfAReceiverGoneBeforeItRunsIsDropped)
{
    FakeClock clock;
    FirstFrame frame(clock);
    bool ran = false;
    auto goneBeforeTheFrame = std::make_unique<QObject>();
    auto goneAfterTheFrame = std::make_unique<QObject>();
    frame.after(goneBeforeTheFrame.get(), [&] { ran = true; });
    frame.after(goneAfterTheFrame.get(), [&] { ran = true; });
    goneBeforeTheFrame.reset();
    frame.markPainted();
    // The frame has come and the work is queued, but it must still not run for a receiver
    // destroyed before its turn.
    goneAfterTheFrame.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(FirstFrame, WithoutAFrameWorkRunsAfterTheLatestDelayAndOnlyOnce)
{
    FakeClock clock;
    FirstFrame frame(clock, nullptr, 30);
    QObject receiver;
    int runs = 0;
    frame.after(&receiver, [&] { ++runs; });
    clock.advance(29);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "the delay is not over yet";
    clock.advance(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 5000));
    // A late frame must not run the work a second time; the next call brings the count to 2, not
    // 3.
    frame.markPainted();
    frame.after(&receiver, [&] { ++runs; });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2) << "nothing waits once the delay is over";
}
