/*
 * Runs both sides of the single-instance hand-over in one process: a listening SingleInstance, and
 * peers that call handOff or write raw bytes to the same local socket name. A message the running
 * copy accepts makes handOff return true and raises one activated signal with the link. With no
 * listener, or with an oversized link, handOff returns false.
 */
#include "core/app/single_instance.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoro/QCoroLocalSocket>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString uniqueName(const char *tag)
{
    // Counts across the whole process, so two calls with the same tag still give different names.
    static int counter = 0;
    return SingleInstance::serverName(
        QStringLiteral("/tmp/velmora-single-instance-%1-%2").arg(tag).arg(++counter));
}

// A peer that writes raw bytes and reports whether the running copy answered.
QCoro::Task<QByteArray> sendRaw(QString name, QByteArray bytes)
{
    QLocalSocket socket;
    if (!co_await qCoro(socket).connectToServer(name, QIODevice::ReadWrite, std::chrono::milliseconds(2000)))
        co_return QByteArray("no connection");
    socket.write(bytes);
    // A peer that gets no answer, or is cut off, ends up with an empty array here.
    co_await qCoro(socket).waitForReadyRead(std::chrono::milliseconds(500));
    co_return socket.readAll();
}

TEST(SingleInstance, ALaterStartHandsItsLinkToTheRunningCopy)
{
    const QString name = uniqueName("handoff");
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(runTask(SingleInstance::handOff(name, "velmora://stickerpack/cats", 5000)))
        << "no copy runs yet";
    // Half the time-out it was given: a wait for a listener that is not there
    // would use all of it.
    EXPECT_LT(timer.elapsed(), 2500) << "every ordinary start asks first: no listener must answer at once";

    SingleInstance running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy activated(&running, &SingleInstance::activated);
    EXPECT_TRUE(runTask(SingleInstance::handOff(name, "velmora://stickerpack/cats")));
    EXPECT_TRUE(runTask(SingleInstance::handOff(name, QString())));
    ASSERT_EQ(activated.size(), 2);
    EXPECT_EQ(activated.at(0).at(0).toString(), "velmora://stickerpack/cats");
    EXPECT_EQ(activated.at(1).at(0).toString(), "") << "a start without a link only asks for the window";

    SingleInstance second(name);
    EXPECT_FALSE(second.listen()) << "the name belongs to the running copy";
}

TEST(SingleInstance, WhatIsNotAMessageIsDropped)
{
    const QString name = uniqueName("garbage");
    SingleInstance running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy activated(&running, &SingleInstance::activated);
    EXPECT_EQ(runTask(sendRaw(name, "open /etc/passwd\n")), QByteArray());
    EXPECT_EQ(runTask(sendRaw(name, QByteArray(SingleInstance::kMaxMessageBytes + 10, 'x'))), QByteArray());
    // A link that fills the whole limit by itself is refused as well.
    EXPECT_FALSE(runTask(SingleInstance::handOff(name, QString(SingleInstance::kMaxMessageBytes, u'y'))));
    // A line break inside a link cannot smuggle a second command.
    EXPECT_TRUE(runTask(SingleInstance::handOff(name, "velmora://stickerpack/a\nshow")));
    // The three rejected inputs raised no signal, so the one counted here is the last hand-off,
    // its line break turned into a space.
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.at(0).at(0).toString(), "velmora://stickerpack/a show");
}

TEST(SingleInstance, TheSocketOfACopyThatCrashedIsTakenOver)
{
    const QString name = uniqueName("stale");
    // A plain file at the socket's path plays the leftover of a dead copy; listen has to clear it
    // rather than fail because the name exists.
    QFile stale(name);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance running(name);
    ASSERT_TRUE(running.listen());
    EXPECT_TRUE(runTask(SingleInstance::handOff(name, QString())));
}

TEST(SingleInstance, NamesFollowTheBoxFolderInsideTheUsersRuntimeFolder)
{
    const QString a = SingleInstance::serverName("/home/u/Documents");
    // A trailing slash does not change the name, so both spellings of a folder reach the same
    // running copy.
    EXPECT_EQ(a, SingleInstance::serverName("/home/u/Documents/"));
    EXPECT_NE(a, SingleInstance::serverName("/home/u/Other"));
#ifndef Q_OS_WIN
    EXPECT_TRUE(a.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/velmora-")) << a.toStdString();
#endif
}

} // namespace
