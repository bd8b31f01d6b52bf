#include "db/db_test_util.h"
#include "db/qelt.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs child() in a forked process; returns a pipe end that yields one byte
// once the child reached its pause, and the child's pid. The child waits for
// one byte on its own pipe (written by release()) and then exits with the
// status child() returned, without running the parent's exit handlers.
struct Child
{
    pid_t pid = -1;
    int ready = -1;
    int go = -1;

    template <class F> static Child start(F child)
    {
        int readyPipe[2];
        int goPipe[2];
        if (::pipe(readyPipe) != 0 || ::pipe(goPipe) != 0)
            throw std::runtime_error("pipe failed");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(readyPipe[0]);
            ::close(goPipe[1]);
            int status = 1;
            try {
                status = child([&] {
                    char byte = 'r';
                    (void)!::write(readyPipe[1], &byte, 1);
                    (void)!::read(goPipe[0], &byte, 1);
                });
            } catch (...) {
                status = 2;
            }
            ::_exit(status);
        }
        ::close(readyPipe[1]);
        ::close(goPipe[0]);
        return Child { pid, readyPipe[0], goPipe[1] };
    }

    bool waitReady() const
    {
        char byte;
        return ::read(ready, &byte, 1) == 1;
    }

    int release()
    {
        char byte = 'g';
        (void)!::write(go, &byte, 1);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(ready);
        ::close(go);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(BoxLock, AnotherProcessCannotOpenAnOpenBox)
{
    dbtest::TempDir dir;
    Child child = Child::start([&](auto pause) {
        QeltEngine engine;
        engine.init(dir.path());
        auto box = engine.openBox("messages", dbtest::cipher());
        box->put(1, "from the child");
        pause();
        box->close();
        return 0;
    });
    ASSERT_TRUE(child.waitReady());

    QeltEngine engine;
    engine.init(dir.path());
    EXPECT_THROW(engine.openBox("messages", dbtest::cipher()), BoxLockedError);
    EXPECT_FALSE(engine.isBoxOpen("messages"));
    EXPECT_TRUE(fs::exists(dir.file("messages.lock"))); // the holder's lock file is left alone

    EXPECT_EQ(child.release(), 0);
    auto box = engine.openBox("messages", dbtest::cipher());
    EXPECT_EQ(box->get(1), Value("from the child"));
}

TEST(BoxLock, AStaleLockFileDoesNotBlockTheNextOpen)
{
    dbtest::TempDir dir;
    Child child = Child::start([&](auto pause) {
        QeltEngine engine;
        engine.init(dir.path());
        auto box = engine.openBox("messages", dbtest::cipher());
        box->put(1, "before the crash");
        pause();
        ::_exit(0); // dies with the box open: no close, the lock file stays
        return 1;
    });
    ASSERT_TRUE(child.waitReady());
    EXPECT_EQ(child.release(), 0);
    ASSERT_TRUE(fs::exists(dir.file("messages.lock")));

    QeltEngine engine;
    engine.init(dir.path());
    auto box = engine.openBox("messages", dbtest::cipher());
    EXPECT_EQ(box->get(1), Value("before the crash"));
}

TEST(BoxLock, TwoEnginesInOneProcessAlsoExcludeEachOther)
{
    dbtest::TempDir dir;
    QeltEngine first;
    QeltEngine second;
    first.init(dir.path());
    second.init(dir.path());
    auto box = first.openBox("messages", dbtest::cipher());
    try {
        second.openBox("messages", dbtest::cipher());
        ADD_FAILURE() << "opened twice";
    } catch (const BoxLockedError &e) {
        EXPECT_EQ(e.path(), dir.file("messages.lock").string());
    }
    // A failed open touches nothing of the box that is open: not even a compaction copy.
    dbtest::writeFile(dir.file("messages.qeltc"), { 1, 2, 3 });
    EXPECT_THROW(second.openBox("messages", dbtest::cipher()), BoxLockedError);
    EXPECT_TRUE(fs::exists(dir.file("messages.qeltc")));
    box->close();
    EXPECT_NO_THROW(second.openBox("messages", dbtest::cipher()));
}

} // namespace
