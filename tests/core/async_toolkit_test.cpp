// The async toolkit and the frame router: guards, the latch, the fake clock,
// the wait for a turn of the event loop, and frames handed out one at a time per subscriber.
#include "core/async/clock_timer.h"
#include "core/async/latch.h"
#include "core/async/lifetime.h"
#include "core/async/next_turn.h"
#include "core/net/frame_router.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// The type chooses the handler; the id only tells frames apart in the logs.
QJsonObject frame(const char *type, int id)
{
    return QJsonObject { { QStringLiteral("type"), QLatin1String(type) }, { QStringLiteral("id"), id } };
}

// A handler that waits at the gate between its two log lines.
QCoro::Task<void> slowHandler(QStringList *log, Latch *gate, QJsonObject frame)
{
    // The frame is a parameter by value, so the coroutine keeps its own copy across the wait. The
    // log and the gate are only pointed to and must outlive it.
    const QString id = QString::number(frame.value(QLatin1String("id")).toInt());
    log->append(QStringLiteral("start ") + id);
    co_await gate->wait();
    log->append(QStringLiteral("end ") + id);
}

QCoro::Task<void> failingHandler(QJsonObject)
{
    throw std::runtime_error("cannot handle this one");
    // Never reached, but it makes the function a coroutine: the exception is then kept in the task
    // and surfaces where the task is awaited, not from the call.
    co_return;
}

} // namespace

TEST(FrameRouterTest, ASubscriberGetsItsFramesOneAtATimeWhileOthersGoOn)
{
    FrameRouter router;
    QObject slow, quick;
    Latch gate(false);
    QStringList slowLog, quickLog;
    // A handler given to on() returns a task that the router waits for, while one given to
    // onPlain() is done when it returns. Both kinds share the subscriber's one queue, which is why
    // an edit cannot overtake the message before it.
    router.subscribe(&slow)
        .on(QLatin1StringView("message"),
            [&](QJsonObject f) { return slowHandler(&slowLog, &gate, std::move(f)); })
        .onPlain(QLatin1StringView("edit_message"), [&](const QJsonObject &f) {
            slowLog.append(QStringLiteral("edit %1").arg(f.value("id").toInt()));
        });
    router.subscribe(&quick).onPlain(QLatin1StringView("message"), [&](const QJsonObject &f) {
        quickLog.append(QStringLiteral("message %1").arg(f.value("id").toInt()));
    });

    router.route(frame("message", 1));
    router.route(frame("edit_message", 1));
    router.route(frame("typing", 1)); // nobody's type
    router.route(frame("message", 2));
    // Frame 1 stands at the closed gate, so the edit and message 2 wait in the queue of this
    // subscriber alone.
    EXPECT_EQ(slowLog, QStringList { "start 1" });
    EXPECT_EQ(quickLog, (QStringList { "message 1", "message 2" }));

    gate.open();
    // The whole queue drains inside open(), without the event loop. Message 2 does not stop at the
    // gate, because it stays open.
    EXPECT_EQ(slowLog, (QStringList { "start 1", "end 1", "edit 1", "start 2", "end 2" }));
}

// The router keeps the exception to itself, and the queue moves on to the next frame. "good" has
// no handler of its own and therefore lands in onOthers.
TEST(FrameRouterTest, AFailingHandlerEndsOnlyItsOwnFrame)
{
    FrameRouter router;
    QObject subscriber;
    QStringList log;
    router.subscribe(&subscriber)
        .on(QLatin1StringView("bad"), [](QJsonObject f) { return failingHandler(std::move(f)); })
        .onOthers([&](const QJsonObject &f) { log.append(f.value("type").toString()); });
    router.route(frame("bad", 1));
    router.route(frame("good", 2));
    EXPECT_EQ(log, QStringList { "good" });
}

// Leaving by unsubscribe and by destruction must have the same effect, so one body runs for both.
TEST(FrameRouterTest, LeavingDropsTheQueuedFramesAndLetsTheRunningOneFinish)
{
    for (const bool destroy : { false, true }) {
        SCOPED_TRACE(destroy ? "destroyed" : "unsubscribed");
        FrameRouter router;
        auto subscriber = std::make_unique<QObject>();
        Latch gate(false);
        QStringList log;
        router.subscribe(subscriber.get()).on(QLatin1StringView("message"), [&](QJsonObject f) {
            return slowHandler(&log, &gate, std::move(f));
        });
        router.route(frame("message", 1));
        // Frame 1 is already waiting at the gate, so this one is queued and must be dropped.
        router.route(frame("message", 2));
        if (destroy)
            subscriber.reset();
        else
            router.unsubscribe(subscriber.get());
        EXPECT_EQ(router.subscriberCount(), 0);
        router.route(frame("message", 3));
        // The running handler is resumed after its subscriber has left. It uses only the log and
        // the gate, which are still there.
        gate.open();
        EXPECT_EQ(log, (QStringList { "start 1", "end 1" }));
    }
}

TEST(LifeGuardTest, AGuardSaysWhetherItsOwnerLivesAndKeepsItsConversation)
{
    EXPECT_FALSE(LifeGuard().alive());

    // Declared outside the block so that it outlives the Lifetime it came from.
    LifeGuard taken;
    {
        Lifetime lifetime;
        taken = lifetime.guard();
        EXPECT_TRUE(taken.current());
        // Starting a new conversation leaves earlier guards alive but no longer current; a guard
        // taken afterwards is both.
        lifetime.nextConversation();
        EXPECT_TRUE(taken.alive());
        EXPECT_FALSE(taken.current());
        EXPECT_TRUE(lifetime.guard().current());
        // After end() even a newly taken guard is dead, although the Lifetime object still exists.
        lifetime.end();
        EXPECT_FALSE(lifetime.guard().alive());
    }
    EXPECT_FALSE(taken.alive()); // and asking touched nothing freed

    // A plain QObject can be an owner as well, and its destruction reaches each of its guards.
    auto owner = std::make_unique<QObject>();
    const LifeGuard first(owner.get());
    const LifeGuard second(owner.get());
    EXPECT_TRUE(first.current() && second.current());
    owner.reset();
    EXPECT_FALSE(first.alive());
    EXPECT_FALSE(second.alive());
}

// One advance must pass through the due moments in order and show each handler its own time, not
// the time at the end of the advance.
TEST(FakeClockTest, TimersFireInTheOrderTheyAreDueWithNowAtThatMoment)
{
    FakeClock clock;
    const qint64 start = clock.nowMs();
    QStringList fired;
    std::unique_ptr<ClockTimer> late(clock.createTimer(nullptr));
    std::unique_ptr<ClockTimer> repeating(clock.createTimer(nullptr));
    repeating->setSingleShot(false);
    QObject::connect(late.get(), &ClockTimer::timeout,
        [&] { fired.append(QStringLiteral("late@%1").arg(clock.nowMs() - start)); });
    QObject::connect(repeating.get(), &ClockTimer::timeout,
        [&] { fired.append(QStringLiteral("tick@%1").arg(clock.nowMs() - start)); });
    late->start(250);
    repeating->start(100);
    clock.advance(99);
    EXPECT_TRUE(fired.isEmpty());
    // 99 + 251 = 350, so this single step covers the due times 100, 200, 250 and 300.
    clock.advance(251);
    EXPECT_EQ(fired, (QStringList { "tick@100", "tick@200", "late@250", "tick@300" }));
    EXPECT_EQ(clock.nowMs() - start, 350);
    EXPECT_FALSE(late->isActive());
    repeating->stop();
    // The single shot has fired and the repeating timer is stopped, so the clock holds nothing
    // more.
    EXPECT_EQ(clock.waiting(), 0);

    bool slept = false;
    // The pointers are parameters because a coroutine copies its parameters into its frame,
    // whereas captures stay in the lambda object.
    const auto sleeper = [](Clock *clock, bool *slept) -> QCoro::Task<void> {
        co_await clock->sleep(std::chrono::milliseconds(1000));
        *slept = true;
    };
    sleeper(&clock, &slept);
    clock.advance(999);
    EXPECT_FALSE(slept);
    clock.advance(1);
    EXPECT_TRUE(slept);
}

namespace {

QCoro::Task<void> sleepThenNote(
    Clock *clock, std::chrono::milliseconds duration, QStringList *notes, QString name)
{
    // The note follows however the sleep ends, whether due or cut short, so the tests see that the
    // coroutine was resumed.
    co_await clock->sleep(duration);
    notes->append(name);
}

} // namespace

namespace {

QCoro::Task<void> turnThenNote(QObject *owner, QStringList *notes, QString name)
{
    co_await nextTurn(*owner);
    // The owner may be gone by now, so nothing after the wait touches it.
    notes->append(name);
}

} // namespace

// A wait for a turn that the loop no longer takes (the program ends) would
// never be resumed, and never freed: its owner's going ends it.
TEST(NextTurnTest, EndsOnTheLoopsNextTurnOrWhenItsOwnerGoesFirst)
{
    QStringList notes;
    auto owner = std::make_unique<QObject>();
    turnThenNote(owner.get(), &notes, QStringLiteral("turned"));
    EXPECT_TRUE(notes.isEmpty()) << "not before the loop turns";
    QElapsedTimer waited;
    waited.start();
    // Turns the loop by hand, for at most five seconds in case the wait never ends.
    while (notes.isEmpty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(notes, QStringList { "turned" });

    turnThenNote(owner.get(), &notes, QStringLiteral("owner gone"));
    // The destruction itself resumes the waiter; the loop is not turned again before the check.
    owner.reset();
    EXPECT_EQ(notes, (QStringList { "turned", "owner gone" }));
}

// A suspended coroutine that nobody resumes is never freed: at the end every
// sleep ends, so that its waiter can ask its guard and finish.
TEST(FakeClockTest, SleepsStillWaitingEndWhenTheClockEndsThemOrGoes)
{
    QStringList notes;
    auto clock = std::make_unique<FakeClock>();
    sleepThenNote(clock.get(), std::chrono::milliseconds(100), &notes, QStringLiteral("due"));
    sleepThenNote(clock.get(), std::chrono::hours(1), &notes, QStringLiteral("ended"));
    // Only the first sleep is due at 100 ms; the one of an hour stays suspended.
    clock->advance(100);
    EXPECT_EQ(notes, QStringList { "due" });
    clock->endSleeps();
    EXPECT_EQ(notes, (QStringList { "due", "ended" }));

    sleepThenNote(clock.get(), std::chrono::hours(1), &notes, QStringLiteral("with the clock"));
    // The sleep ends while the clock is being destroyed. The notes were declared before the clock
    // and still exist.
    clock.reset();
    EXPECT_EQ(notes, (QStringList { "due", "ended", "with the clock" }));
}
