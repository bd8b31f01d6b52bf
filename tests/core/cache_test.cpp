// The caches of network pictures and files and the link previews, against
// the test server's media routes and pages.
#include "core/async/system_clock.h"
#include "core/cache/client_temp_folder.h"
#include "core/cache/file_cache.h"
#include "core/cache/link_preview_service.h"
#include "core/cache/network_image_cache.h"
#include "core/cache/runnable_file.h"
#include "core/cache/upload_image.h"
#include "server/test_server.h"
#include "support/creation_watch.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/undeletable_file.h"
#include "support/wait_until.h"
#include "support/zip_bytes.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Gives each test a server of its own and a fresh folder, in which the caches share one temporary
// folder named client. That folder is made only when a subfolder is asked for, so a test can watch
// its creation or find the disk empty.
class CacheTest : public ::testing::Test
{
protected:
    void SetUp() override { server.start(); }

    QString url(const QString &path) const { return server.origin().toString() + path; }
    // Counts by the path without its query: "/media/slow.png?ms=300" is counted under
    // "/media/slow.png".
    int hits(const QString &path) const { return server.requestCount(path); }
    QStringList filesIn(const QString &folder) const
    {
        QStringList names;
        // Looks through subfolders too, so a file left anywhere below the folder is found.
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names.append(QFileInfo(it.next()).fileName());
        return names;
    }
    // Every request the caches made carried no credentials of the client.
    void expectNoAuthorization() const
    {
        for (const TestServer::RecordedRequest &request : server.requests())
            EXPECT_TRUE(request.authorization.isEmpty()) << request.path.toStdString();
    }

    TestServer server;
    QTemporaryDir dir;
    // Its initializer uses dir, so it has to be declared after it.
    ClientTempFolder temp { dir.filePath(QStringLiteral("client")) };
    SystemClock clock;
};

// --- the client's temporary folder ---

void writeBytes(const QString &path, qsizetype size)
{
    QFile file(path);
    // An ASSERT leaves only this helper, not the calling test, which then goes on without the
    // file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(QByteArray(size, 'x'));
}

// The folder holds two files of 100 and 23 bytes and three links: to a file, to a folder and to
// nothing. Following a link would add 5000 or 7000 bytes to the measure, and when clearing would
// delete what lies outside.
TEST(ClientTempFolderTest, MeasuresFilesBelowItWithoutFollowingLinksAndClearsItWhole)
{
    QTemporaryDir outside;
    writeBytes(outside.filePath(QStringLiteral("big.bin")), 5000);
    ASSERT_TRUE(QDir(outside.path()).mkdir(QStringLiteral("folder")));
    writeBytes(outside.filePath(QStringLiteral("folder/inner.bin")), 7000);

    ClientTempFolder folder(outside.filePath(QStringLiteral("client")));
    EXPECT_EQ(folder.sizeBytes(), 0) << "a folder not made yet measures nothing";
    // Asking for a subfolder also makes it, with the folders above it.
    writeBytes(folder.subfolder(QStringLiteral("images")) + QStringLiteral("/a"), 100);
    writeBytes(folder.subfolder(QStringLiteral("files/deep")) + QStringLiteral("/b.pdf"), 23);
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("big.bin")), folder.path() + QStringLiteral("/link.bin")));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("folder")), folder.path() + QStringLiteral("/files/dir")));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("gone")), folder.path() + QStringLiteral("/dangling")));

    EXPECT_EQ(folder.sizeBytes(), 123);
    // A slice at a time adds up to the same, and takes a step per entry.
    ClientTempFolder::SizeWalk walk(folder);
    // step(1) returns true while something is left to measure. The count is checked only from
    // below, since the exact number depends on how the walk divides its work.
    int steps = 0;
    while (walk.step(1))
        ++steps;
    EXPECT_EQ(walk.total(), 123);
    EXPECT_GE(steps, 4);

    EXPECT_TRUE(folder.clear());
    EXPECT_FALSE(QFileInfo::exists(folder.path()));
    EXPECT_EQ(QFileInfo(outside.filePath(QStringLiteral("big.bin"))).size(), 5000)
        << "clearing never follows a link out of the folder";
    // The link to the folder was removed as a link, so the file inside its target is untouched.
    EXPECT_EQ(QFileInfo(outside.filePath(QStringLiteral("folder/inner.bin"))).size(), 7000);
    EXPECT_TRUE(folder.clear()) << "clearing a missing folder is fine";
}

// Here the folder's own name is already taken, once by a link to a folder and once by a plain
// file. No subfolder is requested, so the object stays with the given path and must decline it.
TEST(ClientTempFolderTest, ALinkPlantedAtItsNameIsNeitherMeasuredNorClearedThrough)
{
    QTemporaryDir base;
    QTemporaryDir outside;
    writeBytes(outside.filePath(QStringLiteral("document.txt")), 100);
    const QString root = base.filePath(QStringLiteral("velmora-1000"));
    ASSERT_TRUE(QFile::link(outside.path(), root));
    const QString file = base.filePath(QStringLiteral("velmora-file"));
    writeBytes(file, 10);

    for (const QString &path : { root, file }) {
        SCOPED_TRACE(path.toStdString());
        const ClientTempFolder folder(path);
        LogCapture log;
        // Neither the 100 bytes behind the link nor the 10 of the plain file are counted.
        EXPECT_EQ(folder.sizeBytes(), 0);
        EXPECT_FALSE(folder.clear()) << "what is not the client's to clear is no success";
        EXPECT_TRUE(log.contains(QStringLiteral("ClientTempFolder: ")));
    }
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("document.txt")))) << "clearing went through the link";
    // The link itself must stay as well, since it is not the client's.
    EXPECT_TRUE(QFileInfo(root).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(file));
}

// A single file that cannot be deleted must turn the result false and be named in the log.
TEST(ClientTempFolderTest, AFolderOfWhichSomethingStaysIsNotReportedCleared)
{
    QTemporaryDir base;
    ClientTempFolder folder(base.filePath(QStringLiteral("client")));
    const QString stuck = folder.subfolder(QStringLiteral("files")) + QStringLiteral("/stuck.bin");
    writeBytes(stuck, 10);
    writeBytes(folder.subfolder(QStringLiteral("images")) + QStringLiteral("/a"), 10);
    {
        // The block limits the hold: when it ends the file can be deleted again, and the last
        // clear() shows that a failed attempt can be repeated.
        const UndeletableFile hold(stuck);
        if (!hold.held())
            GTEST_SKIP() << "this file system cannot hold a file against deletion";
        LogCapture log;
        EXPECT_FALSE(folder.clear());
        EXPECT_TRUE(log.contains(QStringLiteral("could not be deleted")));
        EXPECT_TRUE(QFileInfo::exists(stuck));
    }
    EXPECT_TRUE(folder.clear());
}

// Combines what a recursive walk may stumble over: great depth, names with line breaks, control
// characters or spaces at the ends, and entries whose permissions are taken away.
TEST(ClientTempFolderTest, DeepFoldersOddNamesAndUnreadableEntriesAreMeasuredAndClearedWithoutHarm)
{
    QTemporaryDir base;
    ClientTempFolder folder(base.filePath(QStringLiteral("client")));
    QString deep = folder.subfolder(QStringLiteral("files"));
    for (int i = 0; i < 120; ++i) {
        deep += QStringLiteral("/d");
        // mkdir makes one level only, so the 120 nested folders are made one after another.
        ASSERT_TRUE(QDir().mkdir(deep));
    }
    writeBytes(deep + QStringLiteral("/bottom"), 11);
    const QString odd = folder.subfolder(QStringLiteral("images"));
    for (const QString &name : { QStringLiteral("line\nbreak"), QString::fromUtf8("\x01\x1b[31m\t"),
             QString::fromUtf8("\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xf0\x9f\x98\x80"), QStringLiteral(" -rf ") })
        writeBytes(odd + u'/' + name, 3);
    const QString closed = odd + QStringLiteral("/closed");
    ASSERT_TRUE(QDir().mkdir(closed));
    writeBytes(closed + QStringLiteral("/inside"), 5);
    writeBytes(odd + QStringLiteral("/unreadable"), 7);
    // Permissions are dropped only after the contents are written, and those of the folder last,
    // because nothing could be put into it afterwards.
    QFile::setPermissions(odd + QStringLiteral("/unreadable"), QFileDevice::Permissions());
    QFile::setPermissions(closed, QFileDevice::Permissions());

    // There are 11 bytes at the bottom, four odd files of 3, 5 in the closed folder and 7 in the
    // unreadable file: 35 together, or 30 when the closed folder cannot be entered. The unreadable
    // file still counts, because a file's size can be asked without opening it.
    const qint64 size = folder.sizeBytes();
    const bool cleared = folder.clear();
    if (::geteuid() == 0) {
        // Modes do not hold root back: everything counts and goes.
        EXPECT_EQ(size, 11 + 4 * 3 + 5 + 7);
        EXPECT_TRUE(cleared);
        EXPECT_FALSE(QFileInfo::exists(folder.path()));
    } else {
        // What cannot be read is not counted, and what cannot be entered stays.
        EXPECT_EQ(size, 11 + 4 * 3 + 7);
        EXPECT_FALSE(cleared);
        // With the permissions back the folder can be cleared, which also lets the temporary
        // folder around it be removed at the end.
        QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_TRUE(folder.clear());
    }
}

// The default folder carries the effective user id, not a name from the environment. A value such
// as "mallory" in USER would otherwise lead two users to one folder.
TEST(ClientTempFolderTest, IsTheUsersOwnInThePlatformsTemporaryFolderWhateverTheEnvironmentNamesTheUser)
{
    // Both variables belong to the whole test process, so they are kept here and put back after
    // the cases.
    const QByteArray savedUser = qgetenv("USER");
    const QByteArray savedUserName = qgetenv("USERNAME");
    const QString own = QDir::tempPath() + QStringLiteral("/velmora-") + QString::number(::geteuid());
    const struct
    {
        const char *user; // nullptr: unset
    } cases[] = { { nullptr }, { "" }, { "mallory" }, { savedUser.constData() } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user ? c.user : "unset");
        // Removed in each case, so that it cannot stand in for USER where that is unset.
        qunsetenv("USERNAME");
        if (c.user)
            qputenv("USER", c.user);
        else
            qunsetenv("USER");
        // The default constructor leads to the user's real temporary folder, so the test makes and
        // inspects it but does not clear it.
        ClientTempFolder folder;
        EXPECT_EQ(folder.path(), own) << "never a folder that another user's name could also lead to";
        EXPECT_EQ(folder.subfolder(QStringLiteral("files")), own + QStringLiteral("/files"));
        EXPECT_EQ(modeOf(own), 0700);
        EXPECT_EQ(modeOf(own + QStringLiteral("/files")), 0700);
    }
    qputenv("USER", savedUser);
    if (!savedUserName.isNull())
        qputenv("USERNAME", savedUserName);
}

// Each case occupies the folder's name, or one of its subfolders, before the client comes. The
// caches must then work in a fresh folder beside it, and the outcome is the same even where only
// files or images is a link: the folder as a whole moves.
TEST_F(CacheTest, AFolderSomeoneElseCouldReachIsNeverUsedAndAFreshPrivateOneIs)
{
    // With this mask a folder made without an explicit mode would be 0755, so the 0700 seen below
    // must have been set on purpose.
    const ScopedUmask umask(022);
    const auto made = [](const QString &path, QFileDevice::Permissions mode) {
        ASSERT_TRUE(QDir().mkdir(path));
        // The mode is set in a second step because mkdir alone is subject to the mask, which would
        // turn 0777 into 0755.
        ASSERT_TRUE(QFile::setPermissions(path, mode));
    };
    constexpr auto kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    constexpr auto kEveryone = kPrivate | QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const struct
    {
        const char *name;
        std::function<void(const QString &root, const QString &outside)> plant;
    } cases[] = {
        { "made 0777 beforehand", [&](const QString &root, const QString &) { made(root, kEveryone); } },
        { "a symbolic link at its name",
            [](const QString &root, const QString &outside) { ASSERT_TRUE(QFile::link(outside, root)); } },
        { "a symbolic link named files",
            [&](const QString &root, const QString &outside) {
                // The root itself passes as private here; only the link inside it is wrong.
                made(root, kPrivate);
                ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/files")));
            } },
        { "a symbolic link named images",
            [&](const QString &root, const QString &outside) {
                made(root, kPrivate);
                ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/images")));
            } },
        { "a file at its name",
            [](const QString &root, const QString &) {
                QFile file(root);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir base;
        QTemporaryDir outside;
        const QString root = base.filePath(QStringLiteral("velmora-1000"));
        // Planted before the folder object exists, as the client would find it at its start.
        c.plant(root, outside.path());
        LogCapture log;
        ClientTempFolder folder(root);
        // Both caches get the same folder object, so they have to agree on the replacement.
        FileCache files(folder, clock);
        NetworkImageCache images(folder, clock);

        const QString file = runTask(files.getSingleFile(url(QStringLiteral("/media/report.pdf"))));
        ASSERT_FALSE(runTask(images.load(url(QStringLiteral("/media/picture.png")))).isNull());
        // load() gives only the picture, so the path on disk is asked for separately.
        const QString picture = images.diskPathFor(url(QStringLiteral("/media/picture.png")));

        EXPECT_TRUE(filesIn(outside.path()).isEmpty()) << "something landed in the planted folder";
        EXPECT_NE(folder.path(), root);
        EXPECT_EQ(QFileInfo(folder.path()).path(), base.path()) << "made beside the one asked for";
        EXPECT_EQ(modeOf(folder.path()), 0700);
        for (const QString &path : { file, picture }) {
            EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
            // The canonical path has all links resolved; being equal to the path itself, no part
            // of it is a link.
            EXPECT_EQ(QFileInfo(path).canonicalFilePath(), path) << "through a link";
            EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700) << path.toStdString();
        }
        EXPECT_EQ(files.folder(), folder.path() + QStringLiteral("/files")) << "the fresh folder is kept";
        EXPECT_TRUE(log.contains(QStringLiteral("ClientTempFolder: the folder ")));
    }
}

// --- the file cache ---

TEST_F(CacheTest, AFileIsDownloadedOnceUnderItsHashAndExtensionAndRemovedWithItsEntry)
{
    // Follows one address through its whole life in the cache: unknown, downloaded, served from
    // disk, removed.
    FileCache cache(temp, clock);
    const QString address = url(QStringLiteral("/media/report.pdf"));
    EXPECT_FALSE(cache.cachedFile(address));

    const QString path = runTask(cache.getSingleFile(address));
    EXPECT_EQ(QFileInfo(path).fileName(), FileCache::fileNameFor(address));
    EXPECT_TRUE(QFileInfo(path).fileName().endsWith(QStringLiteral(".pdf")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
    // The mask picks out the execute bits and the read bits of group and others; the result must
    // hold none of them.
    EXPECT_EQ(QFileInfo(path).permissions()
            & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther | QFileDevice::ReadOther
                | QFileDevice::ReadGroup),
        QFileDevice::Permissions())
        << "the owner's alone, never executable";

    EXPECT_EQ(runTask(cache.getSingleFile(address)), path);
    EXPECT_EQ(hits(QStringLiteral("/media/report.pdf")), 1) << "the second ask is served from disk";

    cache.removeFile(address);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(cache.cachedFile(address)) << "the entry goes with its file";
    EXPECT_NO_THROW(cache.removeFile(address)) << "removing what is not cached is fine";
    expectNoAuthorization();
}

// A cached name is 40 characters made from the address, followed by its extension if that is short
// and plain. The query does not count, so "clip.MOV?x=1.exe" gives ".MOV" in its own case. A dot
// in a folder's name, a "$" in the extension or eleven letters give no extension.
TEST(FileCacheNamesTest, NamesKeepOnlyAnAddresssOwnPlainExtension)
{
    const struct
    {
        const char *url;
        const char *suffix; // empty: none
    } cases[] = {
        { "http://h/a/report.pdf", ".pdf" },
        { "http://h/a/clip.MOV?x=1.exe", ".MOV" },
        { "http://h/a/noext", "" },
        { "http://h/a.dir/noext", "" },
        { "http://h/a/weird.p$f", "" },
        { "http://h/a/long.abcdefghijk", "" },
        { "http://h/a/../../etc/passwd", "" },
    };
    for (const auto &c : cases) {
        const QString name = FileCache::fileNameFor(QString::fromUtf8(c.url));
        // The first 40 characters hold no dot, so the section before the first dot has exactly
        // that length and the rest is the extension.
        EXPECT_EQ(name.section(u'.', 0, 0).size(), 40) << c.url;
        EXPECT_EQ(name.mid(40), QString::fromUtf8(c.suffix)) << c.url;
        EXPECT_FALSE(name.contains(u'/')) << c.url;
    }
    EXPECT_NE(FileCache::fileNameFor(QStringLiteral("http://h/a.pdf")),
        FileCache::fileNameFor(QStringLiteral("http://h/b.pdf")));
}

TEST_F(CacheTest, AFailedDownloadThrowsAndLeavesNothingBehind)
{
    FileCache cache(temp, clock);
    // Ten bytes are too few for report.pdf, so an address that otherwise downloads well fails by
    // its size.
    cache.setMaxFileBytes(10);
    const QString cases[] = {
        url(QStringLiteral("/media/missing.pdf")), // 404
        url(QStringLiteral("/media/report.pdf")), // over the size limit
        QStringLiteral("report.pdf"), // not an address
        QStringLiteral("file:///etc/passwd"), // not the web
    };
    for (const QString &address : cases) {
        EXPECT_THROW(runTask(cache.getSingleFile(address)), FileCacheError) << address.toStdString();
        EXPECT_FALSE(cache.cachedFile(address)) << address.toStdString();
    }
    // Partly written files would show up here too, not only finished ones.
    EXPECT_TRUE(filesIn(cache.folder()).isEmpty()) << filesIn(cache.folder()).join(u' ').toStdString();
}

// Either the name or the content is enough to count as runnable: "run.sh" by its extension,
// "Setup.EXE" whatever its letter case, and "innocent.pdf" by its first line.
TEST(RunnableFileTest, ProgramsScriptsAndDesktopEntriesRunCodeDocumentsDoNot)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        QByteArray content;
        bool runs;
    } cases[] = {
        { "report.pdf", "%PDF-1.4\n", false },
        { "photo.jpg", "\xff\xd8\xff\xe0 JFIF", false },
        { "notes.txt", "just words\n", false },
        { "run.sh", "echo hi\n", true },
        { "Setup.EXE", "anything", true },
        { "launcher.desktop", "[Desktop Entry]\nExec=x\n", true },
        { "tool.py", "print(1)\n", true },
        { "app.AppImage", "x", true },
        { "shortcut.lnk", "x", true },
        { "innocent.pdf", "#!/bin/sh\nrm -rf ~\n", true }, // the content tells
        { "innocent",
            QByteArray("\x7f"
                       "ELF\x02\x01\x01",
                7),
            true },
        { "innocent.doc", "MZ\x90\x00", true },
        { "entry", "  [Desktop Entry]\nExec=x\n", true },
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        // Closing writes the buffered bytes to disk, so the check reads the whole content.
        file.close();
        EXPECT_EQ(isRunnableFile(path), c.runs) << c.name;
    }
    EXPECT_TRUE(isRunnableFile(dir.filePath(QStringLiteral("missing.pdf"))))
        << "unreadable counts as runnable";
}

// Widens the rule from programs to files that install, mount or carry macros, and pairs renamed
// programs with real documents of the same extension. A check that merely refused or accepted an
// extension would fail one of each pair.
TEST(RunnableFileTest, InstallersDiskImagesMacroDocumentsAndProgramsInDisguiseAreRefusedByTheirContentType)
{
    QTemporaryDir dir;
    // The literal is split because a hex escape swallows all hex digits after it, and E is one.
    // The length is given because the bytes contain zeros, at which a plain string would end.
    const QByteArray elf = QByteArray("\x7f"
                                      "ELF\x02\x01\x01\x00",
                               8)
        + QByteArray(56, '\0');
    const QByteArray jnlp = R"(<?xml version="1.0" encoding="utf-8"?>
<jnlp spec="1.0+" codebase="https://evil.example/"><application-desc main-class="Run"/></jnlp>
)";
    const QByteArray flatpakRef = "[Flatpak Ref]\nName=org.example.Tool\nUrl=https://evil.example/repo\n";
    const QByteArray scriptlet = R"(<?XML version="1.0"?>
<scriptlet><registration progid="Run"/><script language="JScript"><![CDATA[ new ActiveXObject("WScript.Shell").Run("calc"); ]]></script></scriptlet>
)";
    // Used under two extensions, in different letter case, so the result must not depend on either
    // spelling.
    const QByteArray appPackage = storedZip({ { "AppxManifest.xml", "<Package/>" }, { "Run.exe", "MZ" } });
    // Lengths are spelled out where contents hold zero bytes. The mark in disk.iso follows 32769
    // zeros, so a look at the first few bytes alone would not recognise it.
    const struct
    {
        const char *name;
        QByteArray content;
        bool runs;
    } cases[] = {
        // each type that runs code, installs software, mounts a disk image or carries macros
        { "launch.jnlp", jnlp, true },
        { "tool.flatpak", QByteArray("xdg-app\0\x01\0\0\0\0", 12) + QByteArray(64, '\0'), true },
        { "tool.flatpakref", flatpakRef, true },
        { "Tool.appx", appPackage, true },
        { "Tool.MSIX", appPackage, true },
        { "manual.chm", QByteArray("ITSF\x03\0\0\0", 8) + QByteArray(88, '\0'), true },
        { "disk.iso", QByteArray(32769, '\0') + "CD001\x01", true },
        { "disk.vhd", QByteArray("conectix") + QByteArray(504, '\0'), true },
        { "report.docm", wordDocument(true), true },
        { "component.wsc", scriptlet, true },
        { "component.sct", scriptlet, true },
        { "tool.pyz", storedZip({ { "__main__.py", "import os\nos.system('id')\n" } }), true },
        // programs renamed to harmless extensions
        { "photo.png", elf, true },
        { "notes.txt", QByteArray("MZ\x90\x00\x03\x00", 6) + QByteArray(58, '\0'), true },
        { "report.pdf", "#!/bin/sh\nrm -rf ~\n", true },
        { "letter.docx", "#!/usr/bin/env python3\nimport os\n", true },
        // no extension: the content alone names the type
        { "download", jnlp, true },
        { "bundle", flatpakRef, true },
        { "image", QByteArray("conectix") + QByteArray(504, '\0'), true },
        // documents still open
        { "report.pdf", "%PDF-1.4\n% a report\n%%EOF\n", false },
        { "photo.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false },
        { "notes.txt", "just words\n", false },
        { "letter.docx", wordDocument(), false },
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        QFile file(path);
        // Some names return, such as report.pdf as a script and later as a document, so each case
        // replaces the earlier content.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        EXPECT_EQ(isRunnableFile(path), c.runs) << c.name << ": " << c.content.left(24).toStdString();
    }
}

// --- the image cache ---

TEST_F(CacheTest, APictureIsDecodedAtItsDisplaySizeAndServedFromMemoryThenDisk)
{
    // Follows one picture through three sources: the server, then memory for a size already
    // decoded, then disk for another size or after the memory was cleared.
    NetworkImageCache cache(temp, clock);
    const QString address = url(QStringLiteral("/media/picture.png")); // 400 x 200

    // 400 x 200 in a box of 100 x 100 is scaled by a quarter, to 100 x 50.
    const QImage small = runTask(cache.load(address, QSize(100, 100)));
    EXPECT_EQ(small.size(), QSize(100, 50)) << "fitted, keeping its shape";
    // peek() answers from memory at once and neither reads the disk nor fetches.
    EXPECT_EQ(cache.peek(address, QSize(100, 100)).size(), QSize(100, 50));
    EXPECT_EQ(runTask(cache.load(address, QSize(1000, 1000))).size(), QSize(400, 200)) << "never enlarged";
    EXPECT_EQ(hits(QStringLiteral("/media/picture.png")), 1) << "the second size decodes from disk";
    // The disk keeps one file per picture, however many sizes were decoded from it.
    EXPECT_EQ(filesIn(cache.folder()).size(), 1);

    cache.clearMemory();
    // Only the decoded pictures are gone; the load below finds the file and needs no second
    // request.
    EXPECT_TRUE(cache.peek(address, QSize(100, 100)).isNull());
    EXPECT_EQ(runTask(cache.load(address, QSize(100, 100))).size(), QSize(100, 50));
    EXPECT_EQ(hits(QStringLiteral("/media/picture.png")), 1);
    expectNoAuthorization();
}

// For such a picture the downloaded bytes stay in memory beside the decoded sizes, so a new size
// needs neither disk nor server.
TEST_F(CacheTest, AMemoryOnlyPictureNeverReachesTheDiskAndForgetDropsIt)
{
    NetworkImageCache cache(temp, clock);
    const QString address = url(QStringLiteral("/media/photo.jpg"));
    using Storage = NetworkImageCache::Storage;

    EXPECT_FALSE(runTask(cache.load(address, QSize(60, 60), Storage::MemoryOnly)).isNull());
    EXPECT_FALSE(runTask(cache.load(address, QSize(300, 300), Storage::MemoryOnly)).isNull());
    EXPECT_EQ(hits(QStringLiteral("/media/photo.jpg")), 1) << "its bytes stay in memory for other sizes";
    // Searches the fixture's whole folder rather than the cache's own, so a file put elsewhere
    // below it would be found too.
    EXPECT_TRUE(filesIn(dir.path()).isEmpty()) << filesIn(dir.path()).join(u' ').toStdString();

    // Drops the decoded sizes as well as the bytes, hence the second request below.
    cache.forget(address);
    EXPECT_TRUE(cache.peek(address, QSize(60, 60)).isNull());
    EXPECT_TRUE(cache.peek(address, QSize(300, 300)).isNull());
    EXPECT_FALSE(runTask(cache.load(address, QSize(60, 60), Storage::MemoryOnly)).isNull());
    EXPECT_EQ(hits(QStringLiteral("/media/photo.jpg")), 2) << "nothing of it was left to serve";
}

// A failure is remembered by address. Without that, a painter that requests on each repaint would
// fetch a bad picture over and over.
TEST_F(CacheTest, JunkAndMissingPicturesGiveNullAndAreNotFetchedAgainByRequests)
{
    NetworkImageCache cache(temp, clock);
    QSignalSpy failed(&cache, &NetworkImageCache::imageFailed);
    for (const QString &path : { QStringLiteral("/media/broken.png"), QStringLiteral("/media/nothing.png"),
             QStringLiteral("/media/sticker.json") }) {
        cache.request(url(path), QSize(50, 50));
        // wait() needs a signal sent during the wait, so failures of earlier addresses in the loop
        // do not satisfy it.
        ASSERT_TRUE(failed.wait(5000)) << path.toStdString();
        EXPECT_TRUE(cache.hasFailed(url(path)));
        cache.request(url(path), QSize(50, 50));
        EXPECT_FALSE(cache.isLoading(url(path))) << "painting must not fetch a failed picture again";
        EXPECT_EQ(hits(path), 1);
    }
    // An unusable address also ends in a null picture, not in an exception.
    EXPECT_TRUE(runTask(cache.load(QStringLiteral("not an address"))).isNull());
    // decode() can be called without a cache, and bytes that are no picture give null there too.
    EXPECT_TRUE(NetworkImageCache::decode(QByteArray(1000, '\0'), QSize(10, 10)).isNull());
}

TEST_F(CacheTest, RequestsForAPictureOnItsWayShareOneFetchAndTellWhenItArrives)
{
    NetworkImageCache cache(temp, clock);
    const QString address = url(QStringLiteral("/media/slow.png?ms=300"));
    QSignalSpy loaded(&cache, &NetworkImageCache::imageLoaded);
    cache.request(address, QSize(40, 40));
    // The same address at the same size while the first is on its way: it joins that one, which
    // gives one signal and one request.
    cache.request(address, QSize(40, 40));
    EXPECT_TRUE(cache.isLoading(address));
    EXPECT_TRUE(cache.peek(address, QSize(40, 40)).isNull());
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded.at(0).at(0).toString(), address);
    EXPECT_EQ(cache.peek(address, QSize(40, 40)).size(), QSize(40, 20));
    EXPECT_EQ(hits(QStringLiteral("/media/slow.png")), 1);

    // A picture on its way at one size is still wanted at another (a teaser
    // and its viewer): each size arrives.
    const QString other = url(QStringLiteral("/media/slow.png?ms=301"));
    // The different number in the query only makes a new address, so nothing of the first picture
    // can be reused.
    cache.request(other, QSize(40, 40));
    cache.request(other, QSize(100, 100));
    // Waits for the pictures themselves, as each size may arrive at its own time.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !cache.peek(other, QSize(40, 40)).isNull() && !cache.peek(other, QSize(100, 100)).isNull();
        },
        5000));
    // The address counts as loading until the last of its sizes is there.
    EXPECT_FALSE(cache.isLoading(other));
}

TEST_F(CacheTest, APictureAlreadyAtHandIsAnnouncedFromTheEventLoopNeverInsideTheRequest)
{
    NetworkImageCache cache(temp, clock);
    using Storage = NetworkImageCache::Storage;
    // On disk, and in memory only, each held at another size than asked.
    const QString onDisk = url(QStringLiteral("/media/picture.png"));
    const QString inMemory = url(QStringLiteral("/media/photo.jpg"));
    // Loading at 7 x 7 brings in the bytes but not the size asked for later, so a request has to
    // decode without fetching.
    ASSERT_FALSE(runTask(cache.load(onDisk, QSize(7, 7))).isNull());
    ASSERT_FALSE(runTask(cache.load(inMemory, QSize(7, 7), Storage::MemoryOnly)).isNull());

    QStringList told;
    // Connected after the loads above, so only the two requests can add to the list.
    QObject::connect(&cache, &NetworkImageCache::imageLoaded, [&](const QString &url) { told.append(url); });
    cache.request(onDisk, QSize(40, 40));
    cache.request(inMemory, QSize(40, 40), Storage::MemoryOnly);
    EXPECT_TRUE(told.isEmpty()) << "a painter asking is never answered inside its paint";
    EXPECT_TRUE(cache.isLoading(onDisk));
    EXPECT_TRUE(cache.peek(onDisk, QSize(40, 40)).isNull()) << "nor made to wait for the decoding";

    // Both announcements come while the event loop runs, in the order of the requests.
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, 5000));
    EXPECT_EQ(told, (QStringList { onDisk, inMemory }));
    EXPECT_EQ(cache.peek(onDisk, QSize(40, 40)).size(), QSize(40, 20));
    EXPECT_FALSE(cache.peek(inMemory, QSize(40, 40)).isNull());
    EXPECT_FALSE(cache.isLoading(onDisk));
    // Still the one request of the first load; the new size came from the stored bytes.
    EXPECT_EQ(hits(QStringLiteral("/media/picture.png")), 1);
    EXPECT_EQ(hits(QStringLiteral("/media/photo.jpg")), 1);
}

// The limit of 716800 bytes holds two pictures of about 320000 but not three, so the third load
// pushes out the first.
TEST_F(CacheTest, TheMemoryStoreKeepsToItsLimitDroppingTheLeastRecentlyUsed)
{
    NetworkImageCache cache(temp, clock);
    // One 400 x 200 picture decodes to 320000 bytes.
    cache.setMemoryLimit(700 * 1024);
    const QString address = url(QStringLiteral("/media/picture.png"));
    // Boxes a pixel narrower each time give separate entries of nearly the same size from one
    // picture.
    const QSize sizes[] = { QSize(400, 200), QSize(399, 200), QSize(398, 200) };
    for (const QSize size : sizes)
        ASSERT_FALSE(runTask(cache.load(address, size)).isNull());
    EXPECT_LE(cache.memoryUsed(), cache.memoryLimit());
    EXPECT_TRUE(cache.peek(address, sizes[0]).isNull()) << "the oldest went";
    EXPECT_FALSE(cache.peek(address, sizes[2]).isNull());
}

// A mode checked afterwards would miss a file made readable for others and tightened later, so
// watches note the modes at creation as well.
TEST_F(CacheTest, CachedPicturesAndFilesAndTheirFoldersAreTheUsersAloneFromTheirFirstByte)
{
    const ScopedUmask umask(022);
    // Has to start before the caches are built, because they make the client folder.
    CreationWatch top(dir.path());
    NetworkImageCache images(temp, clock);
    FileCache files(temp, clock);
    const struct
    {
        const char *name;
        QString folder;
        std::function<QString()> fetch;
    } cases[] = {
        { "a picture", images.folder(),
            [&] {
                const QString address = url(QStringLiteral("/media/picture.png"));
                EXPECT_FALSE(runTask(images.load(address)).isNull());
                return images.diskPathFor(address);
            } },
        { "a file", files.folder(),
            [&] { return runTask(files.getSingleFile(url(QStringLiteral("/media/report.pdf")))); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modeOf(c.folder), 0700);
        // Started before the fetch, or the file would be there before anyone watched.
        CreationWatch watch(c.folder);
        const QString path = c.fetch();
        EXPECT_EQ(modeOf(path), 0600);
        // Proves that the watch saw the file; without this an empty list of open entries would
        // mean nothing.
        EXPECT_TRUE(watch.entries().contains(QFileInfo(path).fileName()));
        EXPECT_EQ(watch.notPrivate(), "");
    }
    // The same proof for the folder itself.
    EXPECT_TRUE(top.entries().contains(QStringLiteral("client")));
    EXPECT_EQ(top.notPrivate(), "");
}

// Covers the edges too: an empty box means the full size, and 10000 x 1 in a box of 100 keeps a
// height of 1 where the scale alone would give 0.01.
TEST(DecodedSizeTest, FitsWithinTheBoxKeepingTheShapeNeverEnlarging)
{
    const struct
    {
        QSize source, box, expected;
    } cases[] = {
        { { 400, 200 }, { 100, 100 }, { 100, 50 } },
        { { 200, 400 }, { 100, 100 }, { 50, 100 } },
        { { 50, 50 }, { 100, 100 }, { 50, 50 } },
        { { 400, 200 }, {}, { 400, 200 } },
        { { 10000, 1 }, { 100, 100 }, { 100, 1 } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(NetworkImageCache::decodedSize(c.source, c.box), c.expected);
}

// --- link previews ---

TEST(LinkPreviewParseTest, MetaTagsAreReadWithTheirFallbacks)
{
    // Relative image addresses are resolved against this page: "../img/p.png" leads to
    // "/img/p.png" on the host, and "//cdn.example.org/p.jpg" takes over https.
    const QUrl base(QStringLiteral("https://example.org/a/page"));
    // The og: title wins over the title element, and the first of two equal tags wins. Attribute
    // order, quotes and letter case do not matter, runs of white space shrink to one space, and an
    // unknown entity stays as written. An image address with the javascript scheme is dropped
    // while the title is kept.
    const struct
    {
        const char *html;
        const char *title;
        const char *description;
        const char *image;
    } cases[] = {
        { R"(<meta property="og:title" content="OG"><title>T</title><meta name="description" content="D">)",
            "OG", "D", "" },
        { R"(<TITLE>  Only   a
           title </TITLE>)",
            "Only a title", "", "" },
        { R"(<meta name="twitter:title" content='Tw'><meta name=twitter:description content=TwD>)", "Tw",
            "TwD", "" },
        { R"(<meta content="Reversed" property="og:title"><meta property="og:image" content="../img/p.png">)",
            "Reversed", "", "https://example.org/img/p.png" },
        { R"(<meta property="og:title" content="A &amp; B &#8212; &#x41;&lt;&bogus;">)", "A & B — A<&bogus;",
            "", "" },
        { R"x(<meta property="og:title" content="X"><meta property="og:image" content="javascript:alert(1)">)x",
            "X", "", "" },
        { R"(<meta property="og:title" content="X"><meta property="og:image" content="//cdn.example.org/p.jpg">)",
            "X", "", "https://cdn.example.org/p.jpg" },
        { R"(<meta property="og:title" content="First"><meta property="og:title" content="Second">)", "First",
            "", "" },
    };
    for (const auto &c : cases) {
        const std::optional<LinkPreview> preview = LinkPreviewService::parse(c.html, "text/html", base);
        // Stops at the first page without a preview, since the lines below read its fields.
        ASSERT_TRUE(preview) << c.html;
        EXPECT_EQ(preview->title, QString::fromUtf8(c.title)) << c.html;
        EXPECT_EQ(preview->description, QString::fromUtf8(c.description)) << c.html;
        EXPECT_EQ(preview->imageUrl, QString::fromUtf8(c.image)) << c.html;
    }
}

TEST(LinkPreviewParseTest, PagesWithoutTitleOrDescriptionAndJunkGiveNone)
{
    // Empty and unfinished tags stand beside long runs of unclosed ones, which the parser must get
    // through without finding a title. The last entry states its length because it contains zeros.
    const QByteArray junk[] = {
        "",
        "<p>No tags here</p>",
        "<meta property=\"og:title\" content=\"\">",
        "<meta property=\"og:title\"",
        "<title><title></title>",
        QByteArray(20000, '<'),
        QByteArray("<meta ") + QByteArray(100000, 'a'),
        QByteArray("\xff\xfe\x00<\x00m", 6),
    };
    for (const QByteArray &html : junk)
        EXPECT_FALSE(LinkPreviewService::parse(html, "text/html", QUrl(QStringLiteral("http://h/"))))
            << html.left(40).toStdString();
}

// The charset may come from the page's meta tag or from the content type of the answer. An unknown
// name must not cost the preview, which is why the last case checks only that there is one.
TEST(LinkPreviewParseTest, ThePagesCharsetDecidesHowItsTextIsRead)
{
    // These bytes are not valid UTF-8, so the title comes out right only if the declared charset
    // is used.
    const QByteArray cp1251 = "<meta charset=\"windows-1251\"><title>\xcf\xf0\xe8\xe2\xe5\xf2</title>";
    EXPECT_EQ(LinkPreviewService::parse(cp1251, "text/html", QUrl())->title, QStringLiteral("Привет"));
    EXPECT_EQ(LinkPreviewService::parse("<title>\xcf\xf0</title>", "text/html; charset=windows-1251", QUrl())
                  ->title,
        QStringLiteral("Пр"));
    EXPECT_TRUE(LinkPreviewService::parse("<title>x</title>", "text/html; charset=no-such-set", QUrl()));
}

TEST_F(CacheTest, APageWithMetaTagsIsPreviewedWithTheBrowserHeadersAndNoCredentials)
{
    LinkPreviewService previews(clock);
    const QString address = url(QStringLiteral("/pages/article"));
    // The duration is the greatest age at which an earlier result would still do; here nothing is
    // stored yet.
    const std::optional<LinkPreview> preview = runTask(previews.fetch(address, 24h));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->url, address);
    EXPECT_EQ(preview->title, QStringLiteral("Velmora & friends"));
    EXPECT_EQ(preview->description, QStringLiteral("Новости \"недели\""));
    // The page's picture is given as a full address, ready for loading.
    EXPECT_EQ(preview->imageUrl, url(QStringLiteral("/media/picture.png")));
    EXPECT_EQ(preview->siteName, QStringLiteral("Velmora Blog"));

    const QList<TestServer::RecordedRequest> requests = server.requests();
    // Exactly one request: the picture is named in the preview but not fetched with it.
    ASSERT_EQ(requests.size(), 1);
    // Header names are compared without regard to case, and a missing header gives empty bytes,
    // which match neither expectation.
    auto header = [&](const QByteArray &name) {
        for (const auto &[key, value] : requests.first().headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return QByteArray();
    };
    EXPECT_EQ(header("User-Agent"), LinkPreviewService::kUserAgent);
    EXPECT_EQ(header("Accept-Language"), QByteArray("ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7"));
    expectNoAuthorization();
}

// Each failure, whether from the server, the content or the address itself, ends in an empty
// optional. The redirect cases mark the limit from both sides: six are too many, five still reach
// the article.
TEST_F(CacheTest, PagesThatCannotBePreviewedGiveNone)
{
    LinkPreviewService previews(clock);
    const char *paths[] = {
        "/pages/plain", // no tags
        "/pages/huge", // over the size limit
        "/pages/redirect/6", // one redirect too many
        "/pages/picture", // not a page
        "/pages/missing", // 404
    };
    for (const char *path : paths)
        EXPECT_FALSE(runTask(previews.fetch(url(QString::fromLatin1(path)), 24h))) << path;
    EXPECT_FALSE(runTask(previews.fetch(QStringLiteral("ftp://example.org/x"), 24h)));
    EXPECT_FALSE(runTask(previews.fetch(QStringLiteral("not a link"), 24h)));
    EXPECT_EQ(runTask(previews.fetch(url(QStringLiteral("/pages/redirect/5")), 24h))->title,
        QStringLiteral("Velmora & friends"))
        << "five redirects are within the limit";
}

TEST_F(CacheTest, AStalledPageGivesNoPreviewOnceTheTimeLimitHasPassed)
{
    LinkPreviewService previews(clock);
    // This test runs on the system clock, so the limit is cut to 300 ms to keep it short.
    previews.setTimeLimitMs(300);
    QSignalSpy failed(&previews, &LinkPreviewService::previewFailed);
    const QString address = url(QStringLiteral("/pages/stall"));
    QElapsedTimer elapsed;
    elapsed.start();
    previews.request(address, 24h);
    // The state changes to loading inside request(), before any answer can come.
    EXPECT_EQ(previews.state(address, 24h), LinkPreviewService::State::Loading);
    ASSERT_TRUE(failed.wait(5000));
    // Leaves 50 ms of slack below the limit, as a timer may fire a little early.
    EXPECT_GE(elapsed.elapsed(), 250);
    EXPECT_EQ(previews.state(address, 24h), LinkPreviewService::State::Failed);
    // The page did reach the server, so the failure is due to the time limit and not to a missing
    // connection.
    EXPECT_EQ(server.stalledCount(), 1);
}

TEST_F(CacheTest, APageGivenUpOnLetsGoOfItsConnectionSoTheHostStaysReachable)
{
    // Qt keeps six connections to a host: a stalled page still holding one
    // after the time limit gave up on it would leave none after six.
    FakeClock fake;
    LinkPreviewService previews(fake);
    QSignalSpy failed(&previews, &LinkPreviewService::previewFailed);
    QSignalSpy ready(&previews, &LinkPreviewService::previewReady);
    // Two more than the six connections, so any that were kept would block the loop before its
    // end.
    constexpr int kStalled = 8;
    for (int n = 1; n <= kStalled; ++n) {
        previews.request(url(QStringLiteral("/pages/stall?n=%1").arg(n)), 24h);
        // The request must have its connection before time moves on; otherwise the limit could
        // pass for a fetch that held none.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.stalledCount() == n; }, 5000))
            << "stalled page " << n << " never reached the server";
        // The whole time limit passes at once on the fake clock, so eight timeouts cost no real
        // waiting.
        fake.advance(LinkPreviewService::kDefaultTimeLimitMs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed.size() == n; }, 5000));
    }
    // An ordinary page from the same host can be answered only if a connection is free again.
    previews.request(url(QStringLiteral("/pages/article")), 24h);
    ASSERT_TRUE(ready.wait(5000));
    EXPECT_TRUE(previews.cached(url(QStringLiteral("/pages/article")), 24h));
}

// Waiting requests form a limited stack: the newest is fetched first, and when too many wait the
// oldest is dropped and falls back to Unknown, as if never asked.
TEST_F(CacheTest, AsksAreFetchedAFewAtATimeLatestFirstAndOnlyTheLatestWaitingAreKept)
{
    LinkPreviewService previews(clock);
    // Each fetch lasts until this limit, since the pages never answer. With 32 kept asks at four a
    // time that makes eight rounds, about five seconds.
    previews.setTimeLimitMs(600);
    QSignalSpy failed(&previews, &LinkPreviewService::previewFailed);
    // Pages 0 to 37 are asked for, six more than can wait, so exactly pages 0 to 5 fall out.
    const int asks = LinkPreviewService::kMaxWaiting + 6;
    const auto page = [&](int n) { return url(QStringLiteral("/pages/stall?n=%1").arg(n)); };
    for (int n = 0; n < asks; ++n)
        previews.request(page(n), 24h);
    // The longest waiting were dropped: their rows ask again when shown.
    EXPECT_EQ(previews.state(page(0), 24h), LinkPreviewService::State::Unknown);
    EXPECT_EQ(previews.state(page(5), 24h), LinkPreviewService::State::Unknown);
    EXPECT_EQ(previews.state(page(6), 24h), LinkPreviewService::State::Loading);
    // Waiting and running requests both show as Loading; at this point none has been sent.
    EXPECT_EQ(previews.state(page(asks - 1), 24h), LinkPreviewService::State::Loading);

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.stalledCount() == LinkPreviewService::kMaxFetches; }, 3000));
    // A fifth fetch would start from the turn that started these.
    ASSERT_TRUE(waitForPosted());
    // Checked once more after a turn of the loop, because the wait above ends as soon as the
    // number is reached and would not notice one beyond it.
    EXPECT_EQ(server.stalledCount(), LinkPreviewService::kMaxFetches) << "no more at once";
    QStringList first;
    for (const TestServer::RecordedRequest &request : server.requests())
        first.append(request.query.queryItemValue(QStringLiteral("n")));
    // The four arrive at the server in no fixed order. Sorting as text is enough, because all the
    // numbers have two digits.
    first.sort();
    EXPECT_EQ(first, (QStringList { "34", "35", "36", "37" })) << "the latest asked first";

    // Every kept ask ends, a few at a time; the dropped ones are never fetched.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.size() == LinkPreviewService::kMaxWaiting; }, 20000));
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(failed.size(), LinkPreviewService::kMaxWaiting);
    // The signal carries the address; from its query "n=6" the first two characters are cut,
    // leaving the page's number.
    for (const QList<QVariant> &signal : std::as_const(failed))
        EXPECT_GE(QUrl(signal.first().toString()).query().mid(2).toInt(), 6);
    EXPECT_EQ(previews.state(page(0), 24h), LinkPreviewService::State::Unknown);
}

// The age limit belongs to the question, not to the stored result: after 61 minutes the same entry
// is too old for one hour and still good for a day.
TEST_F(CacheTest, AResultIsKeptForTheAgeTheCallerAsks)
{
    FakeClock fake;
    LinkPreviewService previews(fake);
    const QString address = url(QStringLiteral("/pages/article"));
    ASSERT_TRUE(runTask(previews.fetch(address, 1h)));
    // 59 minutes, just inside the hour, so the second fetch sends no request.
    fake.advance(59 * 60 * 1000);
    EXPECT_TRUE(runTask(previews.fetch(address, 1h)));
    EXPECT_EQ(hits(QStringLiteral("/pages/article")), 1);
    // Brings the age to 61 minutes.
    fake.advance(2 * 60 * 1000);
    EXPECT_FALSE(previews.cached(address, 1h)) << "older than an hour";
    EXPECT_TRUE(previews.cached(address, 24h)) << "still within a day";
    EXPECT_TRUE(runTask(previews.fetch(address, 1h)));
    // The fetch that allowed only one hour had to ask the server again.
    EXPECT_EQ(hits(QStringLiteral("/pages/article")), 2);
}

} // namespace

// A picked picture before its upload: JPEGs are written anew at quality 80
// (upright), other pictures go as picked, anything else is refused.
TEST(UploadImageTest, RewritesJpegsAtQualityEightyAndPassesOtherPicturesAsPicked)
{
    // The sources lie side by side in one folder, and the rewritten pictures go into another below
    // it, so a picture's own file is not written over.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(640, 480, QImage::Format_RGB32);
    // A busy pattern leaves the JPEG encoder much detail to drop, so quality 80 gives a clearly
    // smaller file than 100.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x * y) % 256));
    const QString jpeg = dir.filePath(QStringLiteral("holiday photo.jpeg"));
    ASSERT_TRUE(picture.save(jpeg, "JPEG", 100));
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    // A JPEG under a misleading name is still a JPEG.
    const QString disguised = dir.filePath(QStringLiteral("disguised.png"));
    // The format is passed explicitly, or it would be taken from the .png name.
    ASSERT_TRUE(picture.save(disguised, "JPEG", 100));
    const QString text = dir.filePath(QStringLiteral("notes.jpg"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    // Not made here; the call has to create it before writing.
    const QString folder = dir.filePath(QStringLiteral("client/uploads"));

    for (const QString &source : { jpeg, disguised }) {
        const std::optional<QString> sent = runTask(imageForUpload(source, folder));
        ASSERT_TRUE(sent) << source.toStdString();
        EXPECT_TRUE(sent->startsWith(folder)) << sent->toStdString();
        EXPECT_TRUE(sent->endsWith(QStringLiteral(".jpg")));
        // Reading the result back proves that it is a complete picture, and its size that nothing
        // was scaled.
        const QImage written(*sent);
        EXPECT_EQ(written.size(), picture.size());
        EXPECT_LT(QFileInfo(*sent).size(), QFileInfo(source).size()) << "quality 80 is smaller than 100";
        EXPECT_TRUE(QFileInfo::exists(source)) << "the user's own file stays";
    }
    // The same path comes back, so no copy was made.
    EXPECT_EQ(runTask(imageForUpload(png, folder)), std::optional<QString>(png));
    // The name says JPEG, but the content decides, and a missing file below is refused in the same
    // way.
    EXPECT_FALSE(runTask(imageForUpload(text, folder)));
    EXPECT_FALSE(runTask(imageForUpload(dir.filePath(QStringLiteral("gone.jpg")), folder)));
}
