// Files and folders the client writes outside the box: the user's alone from
// their first byte, under the usual umask 022 that would leave them readable.
#include "platform/private_files.h"
#include "support/creation_watch.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as empty, so callers compare with a text that is not empty.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the file the ordinary way, with the mode the umask leaves, or overwrites the one already
// there.
void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Hidden and system entries are listed too, so a leftover temporary file with a leading dot, or a
// dangling link, would show up.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST(PrivateFilesTest, AWholeWriteIsPrivateFromItsFirstByteWhateverWasAtItsName)
{
    // Under 022 a file created without a mode of its own ends up as 0666 less 022, which is 0644.
    // A 0600 below must therefore come from the code under test.
    const ScopedUmask umask(022);
    // The link points out of the watched folder, so writing through it would change a file here,
    // which the last check would notice.
    QTemporaryDir outside;
    const QString linkTarget = outside.filePath(QStringLiteral("elsewhere.txt"));
    const struct
    {
        const char *name;
        // Puts something at the target name before the write is tried.
        std::function<void(const QString &path)> before;
    } cases[] = {
        { "nothing", [](const QString &) {} },
        { "a readable copy an older client wrote", [](const QString &path) { writePlain(path, "old"); } },
        { "a symbolic link",
            [&](const QString &path) {
                writePlain(linkTarget, "theirs");
                ASSERT_TRUE(QFile::link(linkTarget, path));
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secret.txt"));
        c.before(path);
        // Started after the preparation, because the older copy is readable on purpose and must
        // not be reported.
        CreationWatch watch(dir.path());
        QString error;
        ASSERT_TRUE(PrivateFiles::writeWhole(path, "the phrase", &error)) << error.toStdString();
        EXPECT_EQ(contentOf(path), QByteArray("the phrase"));
        EXPECT_EQ(modeOf(path), 0600);
        // The final mode cannot show that a file was readable for a moment after its creation; the
        // watch looks at the creations themselves.
        EXPECT_EQ(watch.notPrivate(), "");
        EXPECT_EQ(namesIn(dir.path()), QStringList { QStringLiteral("secret.txt") }) << "nothing left beside";
    }
    EXPECT_EQ(contentOf(linkTarget), QByteArray("theirs")) << "a link at the name is replaced, not followed";
}

TEST(PrivateFilesTest, AFileBeingWrittenIsPrivateAndOnlyCommitPutsItInPlace)
{
    const ScopedUmask umask(022);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("download.pdf"));
    writePlain(path, "before");
    {
        // The new content goes to partPath() and the old file stays whole meanwhile. Leaving the
        // block without a commit drops the part file.
        PrivateSaveFile file(path);
        ASSERT_TRUE(file.open());
        file.device()->write("half");
        EXPECT_EQ(modeOf(file.partPath()), 0600) << "private before its first byte";
        EXPECT_EQ(contentOf(path), QByteArray("before"));
    }
    EXPECT_EQ(contentOf(path), QByteArray("before")) << "dropped before commit";
    {
        PrivateSaveFile file(path);
        ASSERT_TRUE(file.open());
        file.device()->write("half");
        file.cancel();
        // After a cancel the commit must refuse, or the half-written text would replace the old
        // file.
        EXPECT_FALSE(file.commit());
    }
    // Checks both blocks at once: neither the dropped nor the cancelled write left its part file
    // behind.
    EXPECT_EQ(namesIn(dir.path()), QStringList { QStringLiteral("download.pdf") });
    EXPECT_EQ(contentOf(path), QByteArray("before"));

    QString error;
    // A write into a missing folder fails and says why. The next call leaves out the error text,
    // which is optional, and fails on an empty path.
    EXPECT_FALSE(PrivateFiles::writeWhole(dir.filePath(QStringLiteral("no/such/folder/x")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(PrivateFiles::writeWhole(QString(), "x"));
}

TEST(PrivateFilesTest, AFolderIsClaimedOnlyWhenItIsARealFolderOfTheUsersAlone)
{
    const ScopedUmask umask(022);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    // The target itself is private, so in the link case only the link can be the reason for
    // refusing.
    ASSERT_TRUE(QDir().mkdir(target, PrivateFiles::kFolderMode));
    // Returns a preparation step for the table; mode is captured by value because the step runs
    // after this call has returned. The mode is set separately, since mkdir is subject to the
    // umask: asking for 0777 under 022 would give 0755.
    const auto madeWith = [](QFileDevice::Permissions mode) {
        return [mode](const QString &path) {
            ASSERT_TRUE(QDir().mkdir(path));
            ASSERT_TRUE(QFile::setPermissions(path, mode));
        };
    };
    constexpr auto kEveryone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const struct
    {
        const char *name;
        std::function<void(const QString &path)> before;
        // The expected outcome, which also decides below whether the path itself or a folder
        // inside it is claimed.
        bool claimed;
    } cases[] = {
        { "missing", [](const QString &) {}, true },
        { "made 0700 before", madeWith(PrivateFiles::kFolderMode), true },
        { "made 0777 before", madeWith(kEveryone), false },
        { "made 0755 before",
            madeWith(PrivateFiles::kFolderMode | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                | QFileDevice::ReadOther | QFileDevice::ExeOther),
            false },
        { "a symbolic link to a private folder",
            [&](const QString &path) { ASSERT_TRUE(QFile::link(target, path)); }, false },
        { "a file", [](const QString &path) { writePlain(path, "x"); }, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the folder name, so the cases can share one parent: "made 0700
        // before" becomes made_0700_before.
        const QString path = dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'_'));
        c.before(path);
        // Used only for the refused cases, where the preparation has put something at the path.
        const int modeBefore = modeOf(path);
        // A missing folder is made with its missing parent.
        const QString claimed = c.claimed ? path + QStringLiteral("/inner") : path;
        // Returns a description of the problem, or nothing when the folder was claimed.
        const std::optional<QString> problem = PrivateFiles::claimFolder(claimed);
        if (c.claimed) {
            EXPECT_FALSE(problem) << problem.value_or(QString()).toStdString();
            // For the missing case both levels are new, so the parent must be made as private as
            // the folder inside it.
            EXPECT_EQ(modeOf(path), 0700);
            EXPECT_EQ(modeOf(claimed), 0700);
        } else {
            EXPECT_TRUE(problem) << "claimed";
            // A folder that is too open is refused and not tightened: one made 0777 still has 0777
            // afterwards.
            EXPECT_EQ(modeOf(path), modeBefore) << "left as it was";
        }
    }
    EXPECT_TRUE(namesIn(target).isEmpty()) << "nothing was made through the link";
}

TEST(PrivateFilesTest, WhatALibraryCreatesInsideRunCreatingPrivatelyIsPrivateAndTheProcessUmaskStays)
{
    const ScopedUmask umask(022);
    QTemporaryDir dir;
    CreationWatch watch(dir.path());
    // Set inside the callback and checked outside, which also shows that the callback ran.
    bool locked = false;
    PrivateFiles::runCreatingPrivately([&] {
        // QLockFile and QSaveFile take no mode: they create with the umask.
        QLockFile lock(dir.filePath(QStringLiteral("settings.lock")));
        locked = lock.tryLock();
        // Checked here because QLockFile removes its file when the lock is released at the end of
        // the callback.
        EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("settings.lock"))), 0600);
        QSaveFile file(dir.filePath(QStringLiteral("settings.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        ASSERT_TRUE(file.commit());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("made/by/it"))));
    });
    EXPECT_TRUE(locked);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("settings.ini"))), 0600);
    // Folders start from 0777 where files start from 0666, so a private one ends at 0700 and not
    // 0600.
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("made/by/it"))), 0700);
    EXPECT_EQ(watch.notPrivate(), "");

    // umask() can only be read by setting it: it returns the previous mask. Setting 022 again
    // changes nothing if the mask is as expected.
    const mode_t now = ::umask(022);
    EXPECT_EQ(now, mode_t(022)) << "the process's umask never changed";
    writePlain(dir.filePath(QStringLiteral("plain")), "x");
    // 0666 less 022, the ordinary result, now that the private section is over.
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("plain"))), 0644) << "other writers keep the process's umask";

    EXPECT_THROW(PrivateFiles::runCreatingPrivately([] { throw std::runtime_error("failed"); }),
        std::runtime_error)
        << "a failure reaches the caller";
}

} // namespace
