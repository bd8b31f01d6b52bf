/*
 * Plays whole starts of the client against a temporary home and a local server, and checks what
 * appMain returns and leaves behind. A test calls newContext(), puts its state into the
 * preferences and the secure store, runs start() or startFails(), and then looks at the key, the
 * box files and the first screen. The next newContext() carries the leftovers over while the
 * Documents folder stays on disk, so a chain of these calls acts like a chain of program runs.
 * Time comes from a fake clock that begins at startTime.
 */
#include "core/app/app_context.h"
#include "core/app/app_main.h"
#include "core/app/app_settings_provider.h"
#include "core/app/first_frame.h"
#include "core/app/screen_registry.h"
#include "core/app/startup_error.h"
#include "core/cache/client_temp_folder.h"
#include "core/store/message_store_service.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/placeholder_screen.h"
#include "core/ui/navigation/status_screen_route.h"
#include "core/ui/shell/first_screen.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/shell/messenger_app.h"
#include "core/ui/shell/startup_gate.h"
#include "core/ui/shell/startup_gate_view.h"
#include "db/qelt.h"
#include "platform/connectivity.h"
#include "platform/incoming_call_ui.h"
#include "platform/preferences.h"
#include "platform/push_messaging.h"
#include "platform/secure_store.h"
#include "platform/url_launcher.h"
#include "security/ui/security_screens.h"
#include "security/ui/status_screen.h"
#include "server/test_server.h"
#include "support/fake_clock.h"
#include "support/local_leftovers.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Messages built here belong to the conversation with user 5, which is the one the tests load.
ChatMessage message(qint64 id, const QString &text)
{
    return ChatMessage(
        QJsonObject { { "id", id }, { "sender_id", 5 }, { "receiver_id", 1 }, { "text", text } });
}

// Joins id and text in the order the store returned them, so one comparison covers order, ids and
// contents. A message without an id shows as 0.
QStringList idsOf(const QList<ChatMessage> &messages)
{
    QStringList ids;
    for (const ChatMessage &m : messages)
        ids << QString::number(m.id().value_or(0)) + ":" + m.text();
    return ids;
}

// An unreadable file gives a word that no 32-byte digest can equal, so a file that vanished
// between two calls shows up as a change.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The permission bits of a path, as stat gives them.
unsigned modeOf(const QString &path)
{
    struct stat info
    {
    };
    // If stat fails, the result has all permission bits set. That matches neither 0700 nor 0600,
    // so a path that does not exist fails the check instead of passing it.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 07777;
    // Drops the file type but keeps the set-id and sticky bits, so a stray one of those would be
    // noticed too.
    return info.st_mode & 07777;
}

// What the user's home holds between two starts: the secure store's entries
// and the preferences; the Documents folder is on disk.
class AppMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        documents = home.folder("Documents");
    }

    void TearDown() override
    {
        context.reset();
        // Objects released through deleteLater are destroyed here, within their own test, instead
        // of lingering until some later event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A new context over what the last one left, as a new start of the program.
    AppContext &newContext()
    {
        if (context) {
            // Has to come before the reset, because the old stores go away with their context.
            leftovers.keep(*context, { "qelt_key", "jwt_token" });
            // A context still alive would hold its box open, and the next start would stop with
            // boxLocked.
            context.reset();
        }
        auto store = leftovers.secureStore();
        auto preferences = leftovers.preferenceStore();
        PlatformServices platform;
        auto fakeClock = std::make_unique<FakeClock>(startTime);
        // A borrowed pointer, as is the one for push below: the platform services take ownership,
        // so both are good until the next newContext() or TearDown. A test must not keep a copy
        // across starts.
        clock = fakeClock.get();
        platform.clock = std::move(fakeClock);
        auto pushMessaging = std::make_unique<LocalPushMessaging>();
        push = pushMessaging.get();
        platform.pushMessaging = std::move(pushMessaging);
        context = std::make_unique<AppContext>(ServerConfig::forOrigin(server.origin()),
            std::move(preferences), std::move(store), std::move(platform));
        registerCoreScreens(context->screens());
        registerSecurityScreens(context->screens());
        return *context;
    }

    // An unset folder is pointed at the temporary home, so a test can pass options for other
    // things without naming a folder.
    StartupResult start(StartupOptions options = {})
    {
        if (options.documentsFolder.isEmpty())
            options.documentsFolder = documents;
        return runTask(appMain(context.get(), options));
    }

    // Expects the start to throw a StartupError that has a text for the user, and returns its
    // reason. An exception of another type passes through. If nothing is thrown the test is marked
    // as failed, and the value returned then is a mere filler.
    StartupError::Reason startFails(StartupOptions options = {})
    {
        try {
            start(options);
        } catch (const StartupError &e) {
            EXPECT_FALSE(e.userMessage().isEmpty());
            return e.reason();
        }
        ADD_FAILURE() << "start-up went on";
        return StartupError::Reason::boxUnavailable;
    }

    // The activity time is written after the first paint, so this reports the paint and then waits
    // up to two seconds for the value. A value left from an earlier start satisfies it at once; to
    // prove a new write, the preference has to be absent beforehand.
    bool activityStoredAfterTheFirstFrame()
    {
        context->firstFrame().markPainted();
        return QTest::qWaitFor(
            [&] { return context->preferences().getString("dead_man_last_activity_time").has_value(); },
            2000);
    }

    // Casting to a reference throws if the context holds another kind of store, so a mix-up does
    // not end in a null pointer.
    MemorySecureStore &memoryStore() { return dynamic_cast<MemorySecureStore &>(context->secureStore()); }
    QString boxFile() const { return documents + "/messages.qelt"; }
    QStringList documentsListing() const
    {
        return QDir(documents).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    // Both values are needed: with the id alone a start still ends at LoginScreen.
    void signIn(qint64 id, const QString &name)
    {
        context->preferences().setInt("myId", id);
        context->preferences().setString("myName", name);
    }

    TempHome home;
    TestServer server;
    QString documents;
    LocalLeftovers leftovers;
    LocalPushMessaging *push = nullptr;
    // Replaced along with the context, so a test that moves time across starts changes startTime
    // and not this clock.
    FakeClock *clock = nullptr;
    // Where the next context's clock starts.
    QDateTime startTime { QDate(2026, 1, 1), QTime(10, 0), Qt::UTC };
    std::unique_ptr<AppContext> context;
};

TEST_F(AppMainTest, TheFirstRunMakesKeyAndBoxAndTheSecondReusesThem)
{
    newContext();
    const StartupResult first = start();
    EXPECT_EQ(first.firstScreen.name, "LoginScreen");
    EXPECT_TRUE(first.notices.isEmpty());
    EXPECT_TRUE(first.environment.isEmpty()) << "the shipped .env is empty";
    const std::optional<QString> key = memoryStore().peek("qelt_key");
    ASSERT_TRUE(key);
    // 32 bytes make ten groups of three with two bytes over, so eleven groups of four characters:
    // 44, the last one being the equals sign.
    EXPECT_EQ(key->size(), 44) << "base64url with its fill";
    // The abort flag matters: by default the decoder skips characters outside the alphabet, and a
    // malformed key could pass.
    const auto decoded = QByteArray::fromBase64Encoding(
        key->toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.decoded.size(), 32);
    EXPECT_TRUE(QFile::exists(boxFile()));
    EXPECT_FALSE(context->preferences().getString("dead_man_last_activity_time"))
        << "the write would only delay the first frame";
    EXPECT_TRUE(activityStoredAfterTheFirstFrame());
    context->messageStore().save(message(1, "первое"));
    context->messageStore().saveOwnCopy(message(-20, "local"));

    newContext();
    // Takes away the value carried over from the first run, so the check at the end sees a write
    // made by this start.
    context->preferences().remove("dead_man_last_activity_time");
    start();
    EXPECT_EQ(memoryStore().peek("qelt_key"), key);
    // The local copy was saved last yet comes first, so the list does not follow the order of
    // saving.
    EXPECT_EQ(idsOf(context->messageStore().loadConversation(5, std::nullopt)),
        (QStringList { "-20:local", "1:первое" }));
    EXPECT_TRUE(activityStoredAfterTheFirstFrame()) << "every start records activity";
}

TEST_F(AppMainTest, AStartBuildsNoStoredMessageAheadAndAChatBuildsOnlyItsOwn)
{
    newContext();
    start();
    for (int id = 1; id <= 30; ++id)
        context->messageStore().save(message(id, QString("m%1").arg(id)));
    for (int id = 31; id <= 60; ++id) {
        ChatMessage other = message(id, QString("o%1").arg(id));
        // Changing the sender in the message's own JSON moves it into the conversation with user
        // 6, while both chats share one box.
        other.json().insert("sender_id", 6);
        context->messageStore().save(other);
    }

    // A new start, so that the records come from the file and are not the objects just saved.
    newContext();
    start();
    ASSERT_TRUE(activityStoredAfterTheFirstFrame());
    const auto builtValues = [this] {
        const EagerBox::Values values = context->qelt().box(MessageStoreService::kBoxName)->values();
        int built = 0;
        // The iterator is asked whether the value was built and is not dereferenced, because
        // reading a value could build it and spoil the count.
        for (auto record = values.begin(); record != values.end(); ++record)
            built += record.valueBuilt() ? 1 : 0;
        return built;
    };
    EXPECT_EQ(builtValues(), 0) << "the first frame is out, and nothing built the records";
    EXPECT_EQ(context->messageStore().loadConversation(5, std::nullopt).size(), 30);
    EXPECT_EQ(builtValues(), 30) << "the other chat's records stay as they were read";
}

TEST_F(AppMainTest, EveryFileOfTheBoxIsPrivateWhateverTheUmaskAndOldOnesAreTightenedAtStart)
{
    // With this mask a plainly created file would be 0644 and a folder 0755, so the private modes
    // must be set by the client itself. The mask belongs to the whole process, hence the old one
    // is put back at the end.
    const mode_t previous = ::umask(022);
    StartupOptions options;
    options.documentsFolder = documents + "/box"; // made by the engine
    const auto expectPrivate = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(modeOf(options.documentsFolder), 0700u);
        const QDir dir(options.documentsFolder);
        const QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Makes sure that the box, its lock and a recovered copy are there. Without this the mode
        // check could pass simply because such a file had not been made.
        for (const char *pattern : { "messages.qelt", "messages.lock", "messages.qelt.recovered*" })
            EXPECT_FALSE(dir.entryList({ pattern }, QDir::AllEntries | QDir::Hidden).isEmpty()) << pattern;
        for (const QString &name : names)
            EXPECT_EQ(modeOf(dir.filePath(name)), 0600u) << name.toStdString();
    };

    // A box that is written and compacted, recovers a damaged tail, and keeps
    // aside what another key cannot read.
    newContext();
    start(options);
    context->messageStore().save(message(1, "a"));
    // Replaces the message with the same id, which gives compact an outdated record to drop.
    context->messageStore().save(message(1, "a again"));
    context->qelt().box(MessageStoreService::kBoxName)->compact();
    newContext();
    {
        QFile file(options.documentsFolder + "/messages.qelt");
        ASSERT_TRUE(file.open(QIODevice::Append));
        // The length is passed explicitly, 4 + 24 = 28 bytes, because the zero bytes would end a
        // plain C string after the first character.
        file.write(QByteArray("\x40\x00\x00\x00garbage that is no frame", 28));
    }
    // The engine reports a recovery on standard output; capturing it keeps the test's own output
    // readable.
    testing::internal::CaptureStdout();
    start(options);
    newContext();
    // A well-formed key, but not the one the frames were written with. The start therefore goes
    // on, and the engine keeps a copy of what it cannot read.
    memoryStore().put(
        "qelt_key", QString::fromLatin1(QByteArray(32, 'z').toBase64(QByteArray::Base64UrlEncoding)));
    start(options);
    testing::internal::GetCapturedStdout();
    context->messageStore().save(message(2, "b"));
    expectPrivate("as the client made them");

    // What an older client left readable by everyone is tightened at the next start.
    const QDir dir(options.documentsFolder);
    {
        QFile aside(dir.filePath("messages.qelt.aside-20250101-000000"));
        ASSERT_TRUE(aside.open(QIODevice::WriteOnly));
    }
    // Opens up each file in the folder, the set-aside one included, so the second check cannot
    // pass on modes left from the first run.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        QFile::setPermissions(dir.filePath(name),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                | QFileDevice::ReadOther);
    newContext();
    start(options);
    expectPrivate("after a start over files left 0644");
    ::umask(previous);
}

TEST_F(AppMainTest, ABoxWithADamagedTailOpensWithTheFramesBeforeIt)
{
    newContext();
    start();
    context->messageStore().save(message(1, "a"));
    context->messageStore().save(message(2, "b"));
    // Closes the box by ending its context before the file is changed from outside; the bytes are
    // then found by the next start.
    newContext();
    {
        QFile file(boxFile());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray("\x40\x00\x00\x00garbage that is no frame", 28));
    }
    testing::internal::CaptureStdout();
    const StartupResult result = start();
    const std::string printed = testing::internal::GetCapturedStdout();
    // The printed line proves that the damage was noticed. Without it, the intact messages below
    // could also mean that the added bytes were never looked at.
    EXPECT_NE(printed.find("Recovering corrupted box."), std::string::npos);
    EXPECT_TRUE(result.notices.isEmpty()) << "nothing was set aside";
    EXPECT_EQ(
        idsOf(context->messageStore().loadConversation(5, std::nullopt)), (QStringList { "1:a", "2:b" }));
}

TEST_F(AppMainTest, ABoxWrittenWithAnotherKeyOpensEmptyAndKeepsItsBytesAside)
{
    newContext();
    start();
    context->messageStore().save(message(1, "a"));
    newContext();
    // Has the right length and alphabet, so it passes the key check and the mismatch shows when
    // the frames are read.
    memoryStore().put(
        "qelt_key", QString::fromLatin1(QByteArray(32, 'z').toBase64(QByteArray::Base64UrlEncoding)));
    testing::internal::CaptureStdout();
    const StartupResult result = start();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.firstScreen.name, "LoginScreen");
    // An empty conversation rather than an error: a box under another key counts as readable but
    // without usable frames, so the start needs no notice or new file name.
    EXPECT_TRUE(context->messageStore().loadConversation(5, std::nullopt).isEmpty());
    EXPECT_FALSE(QDir(documents).entryList({ "messages.qelt.recovered*" }, QDir::Files).isEmpty())
        << "the frames it could not read were copied aside by the engine";
}

TEST_F(AppMainTest, ABoxThatCannotBeOpenedIsSetAsideAndMadeAnew)
{
    newContext();
    // A folder where the box file belongs: no open can read it.
    ASSERT_TRUE(QDir(documents).mkpath("messages.qelt"));
    // A file inside the folder serves as a marker: finding it later shows that the old content was
    // moved as a whole.
    QFile kept(boxFile() + "/kept.txt");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("old history");
    kept.close();

    const StartupResult result = start();
    ASSERT_EQ(result.notices.size(), 1);
    const QStringList aside = QDir(documents).entryList({ "messages.qelt.aside-*" }, QDir::AllEntries);
    ASSERT_EQ(aside.size(), 1);
    // The notice has to contain the new name, since the user could not find the old history
    // without it.
    EXPECT_TRUE(result.notices.first().contains(aside.first()));
    EXPECT_TRUE(QFile::exists(documents + "/" + aside.first() + "/kept.txt")) << "set aside, not deleted";
    // At the old path there is now a regular file, the new box, and the save below shows that it
    // takes messages.
    EXPECT_TRUE(QFileInfo(boxFile()).isFile());
    context->messageStore().save(message(3, "new"));
    EXPECT_EQ(idsOf(context->messageStore().loadConversation(5, std::nullopt)), QStringList { "3:new" });
}

TEST_F(AppMainTest, ABoxHeldByAnotherCopyStopsStartUpWithoutTouchingAFile)
{
    newContext();
    start();
    context->messageStore().save(message(1, "a"));
    newContext();
    // The second engine needs the very key the first start made, taken from what the last context
    // left.
    const auto keyBytes
        = QByteArray::fromBase64(leftovers.secrets.value("qelt_key").toLatin1(), QByteArray::Base64UrlEncoding);
    // Stays open until the end of the test and so holds the box. The lock works between two
    // engines of one process, so no second program is needed.
    QeltEngine otherCopy;
    otherCopy.init(documents.toStdString());
    otherCopy.openBox("messages", BoxCipher(std::vector<std::uint8_t>(keyBytes.begin(), keyBytes.end())));

    // Listing, hash and modification time are taken after the other engine has opened the box, so
    // that its own traces are not put down to the failed start.
    const QStringList listing = documentsListing();
    const QByteArray content = fileHash(boxFile());
    const QDateTime modified = QFileInfo(boxFile()).lastModified();
    EXPECT_EQ(startFails(), StartupError::Reason::boxLocked);
    EXPECT_EQ(documentsListing(), listing);
    EXPECT_EQ(fileHash(boxFile()), content);
    EXPECT_EQ(QFileInfo(boxFile()).lastModified(), modified);
    // The holder still sees its message, so the refused start has not disturbed the copy that was
    // running.
    EXPECT_EQ(otherCopy.box("messages")->length(), std::size_t(1));
}

TEST_F(AppMainTest, AKeyStoreThatCannotAnswerOrAKeyThatIsNoKeyStopsStartUp)
{
    newContext();
    // An unreachable store is different from an empty one. Treating it as empty would create a
    // second key, and the existing box could not be read with that.
    memoryStore().setUnreachable(true);
    EXPECT_EQ(startFails(), StartupError::Reason::keyStoreUnreachable);
    memoryStore().setUnreachable(false);
    EXPECT_EQ(memoryStore().size(), 0) << "no new key while the store cannot say whether one exists";
    EXPECT_FALSE(QFile::exists(boxFile()));

    // Correctly encoded but half the required length, so the check must look at the decoded size
    // and not just at the characters.
    const QString sixteenBytes
        = QString::fromLatin1(QByteArray(16, 'k').toBase64(QByteArray::Base64UrlEncoding));
    // The repeated byte 0xfb encodes to groups of +/v7. Plus and slash do not belong to the
    // base64url alphabet, so the value is refused although it holds 32 bytes.
    const QString standardAlphabet = QString::fromLatin1(QByteArray(32, char(0xfb)).toBase64());
    for (const QString &stored :
        { QStringLiteral("not a key"), sixteenBytes, standardAlphabet, QStringLiteral("ключ") }) {
        // The same context is used for all four values: each failed start must leave it fit for
        // another try, with no box file made.
        memoryStore().put("qelt_key", stored);
        EXPECT_EQ(startFails(), StartupError::Reason::storedKeyInvalid) << stored.toStdString();
        EXPECT_EQ(memoryStore().peek("qelt_key"), stored) << "never overwritten";
        EXPECT_FALSE(QFile::exists(boxFile()));
    }
}

TEST_F(AppMainTest, TheEnvironmentAssetIsRequiredAndParsed)
{
    newContext();
    StartupOptions options;
    options.environmentAsset = home.path() + "/missing.env";
    EXPECT_EQ(startFails(options), StartupError::Reason::environmentAsset);
    // The start stopped before it created a key, so the environment asset is checked ahead of the
    // key store.
    EXPECT_EQ(memoryStore().size(), 0);

    QFile env(home.path() + "/.env");
    ASSERT_TRUE(env.open(QIODevice::WriteOnly));
    // Covers a comment, a plain pair, an empty line, a quoted value with blanks around the equals
    // sign, and a line without a pair. Just the two pairs may come out, the second without its
    // quotes.
    env.write("# deployment\nAPI_NAME=velmora\n\nQUOTED = \"two words\"\nbroken line\n");
    env.close();
    options.environmentAsset = env.fileName();
    const StartupResult result = start(options);
    EXPECT_EQ(result.environment.value("API_NAME"), "velmora");
    EXPECT_EQ(result.environment.value("QUOTED"), "two words");
    EXPECT_EQ(result.environment.size(), 2);
}

TEST_F(AppMainTest, TheFirstScreenFollowsTheSignInPreferences)
{
    struct Case
    {
        const char *name;
        QHash<QString, Preferences::Value> preferences;
        QString screen;
        bool locked;
    };
    // The banned case has an id and a name as well, which shows that a ban takes precedence over a
    // valid sign-in. The lock does not change the name of the first screen, it is reported
    // separately.
    const Case cases[] = {
        { "nobody", {}, "LoginScreen", false },
        { "id without name", { { "myId", qint64(4) } }, "LoginScreen", false },
        { "signed in", { { "myId", qint64(4) }, { "myName", QString("Alice") } }, "UsersListScreen", false },
        { "app lock",
            { { "myId", qint64(4) }, { "myName", QString("Alice") }, { "myAvatarUrl", QString("/a.png") },
                { "is_app_locked", true } },
            "UsersListScreen", true },
        { "banned",
            { { "myId", qint64(4) }, { "myName", QString("Alice") }, { "is_hard_banned", true },
                { "ban_reason", QString("spam") } },
            "StatusScreen", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        newContext();
        // The previous case's preferences were carried over by newContext(), so they have to go
        // before this case sets its own.
        context->preferences().clear();
        for (auto it = c.preferences.begin(); it != c.preferences.end(); ++it)
            context->preferences().setValue(it.key(), it.value());
        const FirstScreen first = start().firstScreen;
        EXPECT_EQ(first.name, c.screen);
        EXPECT_EQ(first.appLocked, c.locked);
        // The test owns the widget and deletes it at the end of the case, before the next
        // newContext() takes away the context it was built on.
        std::unique_ptr<QWidget> widget(createFirstScreen(*context, first));
        if (c.screen == "UsersListScreen") {
            EXPECT_EQ(widget->objectName(), c.locked ? "AppLockGate" : "UsersListScreen");
            // findChildren searches below a widget and does not count the widget itself. Without
            // the lock the list is the root and the count is 0; with it, one placeholder sits
            // inside the gate.
            EXPECT_EQ(widget->findChildren<PlaceholderScreen *>().size(), c.locked ? 1 : 0);
        }
        if (c.screen == "StatusScreen") {
            auto *status = qobject_cast<StatusScreen *>(widget.get());
            ASSERT_TRUE(status);
            EXPECT_EQ(status->type(), StatusType::banned);
            EXPECT_EQ(status->reason(), QString("spam"));
        }
    }
}

TEST_F(AppMainTest, PushIsSetUpAndItsTokenSentOnlyForASignedInAccountThatIsNotBanned)
{
    const TestServer::CreatedUser user = server.createUser("alice");
    struct Case
    {
        const char *name;
        bool signedIn;
        bool banned;
    };
    for (const Case c : { Case { "signed in", true, false }, Case { "signed out", false, false },
             Case { "banned", true, true } }) {
        SCOPED_TRACE(c.name);
        newContext();
        context->preferences().clear();
        // The login token is present in all three cases, so whether the push token is sent depends
        // on the sign-in and the ban alone.
        memoryStore().put("jwt_token", user.token);
        if (c.signedIn)
            signIn(user.id, "alice");
        context->preferences().setBool("is_hard_banned", c.banned);
        push->setToken(QStringLiteral("device-token-%1").arg(c.name));
        // Forgets the requests of the case before, so the count below belongs to this start.
        server.clearRequests();
        start();
        // Initialised once in each case, even for a banned or signed-out user. What differs is the
        // background handler, left out for the banned account, and the sending of the token.
        EXPECT_EQ(push->initializeCount(), 1);
        EXPECT_EQ(push->hasBackgroundHandler(), !c.banned);
        const bool sent = c.signedIn && !c.banned;
        // Read straight after start() returns, so the request has to be finished by then and not
        // merely begun.
        EXPECT_EQ(server.requestCount("/update_fcm_token"), sent ? 1 : 0);
        if (sent) {
            EXPECT_EQ(
                server.accounts().find(user.id)->pushToken, QStringLiteral("device-token-%1").arg(c.name));
        }
    }

    // Neither a failing push platform nor an unreachable server stops start-up.
    newContext();
    context->preferences().clear();
    signIn(user.id, "alice");
    // Has to follow newContext(), which replaced the push object; a setting made on the earlier
    // one would be lost.
    push->setFailing(true);
    server.stop();
    LogCapture log;
    EXPECT_EQ(start().firstScreen.name, "UsersListScreen");
    EXPECT_TRUE(log.contains("appMain: Firebase init error:"));
}

TEST_F(AppMainTest, TheDeadMansSwitchWipesAfterItsMonthsOfSilence)
{
    // Three months count as 90 days here, so these two values lie on either side of the limit.
    for (const int days : { 89, 90 }) {
        SCOPED_TRACE(days);
        newContext();
        context->preferences().clear();
        memoryStore().put("jwt_token", "token");
        memoryStore().put("my_private_key", "secret");
        signIn(7, "Alice");
        context->preferences().setInt("self_destruct_months", 3);
        // The extra minute puts the age a little past the whole number of days, so the outcome
        // does not hang on an exact match.
        const QDateTime last = clock->now().toLocalTime().addDays(-days).addSecs(-60);
        context->preferences().setString("dead_man_last_activity_time", last.toString(Qt::ISODateWithMs));
        // Two settings away from their defaults, so that a later return to the defaults is
        // visible.
        runTask(context->appSettings().update({ .themeMode = ThemeMode::dark, .swapPanels = true }));
        const QString tempFolder = context->tempFolder().subfolder(QStringLiteral("images"));
        QFile picture(tempFolder + QStringLiteral("/picture"));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write("cached");
        picture.close();
        LogCapture log;
        const StartupResult result = start();
        EXPECT_EQ(result.wiped, days >= 90);
        // One day short of the limit, key, settings, box and cached picture must all still be
        // there; the checks after this block are for the wipe alone.
        if (days < 90) {
            EXPECT_EQ(result.firstScreen.name, "UsersListScreen");
            EXPECT_TRUE(QFile::exists(boxFile()));
            EXPECT_EQ(memoryStore().peek("my_private_key"), QString("secret"));
            EXPECT_EQ(context->appSettings().themeMode(), ThemeMode::dark);
            EXPECT_TRUE(QFileInfo::exists(tempFolder + QStringLiteral("/picture")));
            continue;
        }
        EXPECT_TRUE(log.contains("Wipe executed via Dead Man's Switch on boot."));
        EXPECT_EQ(result.firstScreen.name, "LoginScreen");
        EXPECT_EQ(memoryStore().keys(), QStringList { "qelt_key" }) << "only the fresh box's key";
        // The setting for the months is gone too, so the switch is off after a wipe. The activity
        // time is not back yet because no frame has been painted.
        EXPECT_TRUE(context->preferences().keys().isEmpty());
        // The settings the context read at its start went with the wipe.
        EXPECT_EQ(context->appSettings().themeMode(), ThemeMode::light);
        EXPECT_FALSE(context->appSettings().swapPanels());
        EXPECT_FALSE(QFileInfo::exists(tempFolder)) << "cached copies of the history go too";
    }
}

TEST_F(AppMainTest, AfterAWipeStartUpOpensAFreshBoxUnderANewKey)
{
    newContext();
    start();
    const std::optional<QString> oldKey = memoryStore().peek("qelt_key");
    context->messageStore().save(message(1, "before"));
    memoryStore().put("jwt_token", "token");
    signIn(7, "Alice");
    context->preferences().setInt("self_destruct_months", 1);
    // The next context's clock begins at startTime again, so exactly 30 days have passed. The wipe
    // that follows shows that reaching the limit is enough, it need not be exceeded.
    context->preferences().setString("dead_man_last_activity_time",
        clock->now().toLocalTime().addDays(-30).toString(Qt::ISODateWithMs));

    newContext();
    LogCapture log;
    const StartupResult result = start();
    ASSERT_TRUE(result.wiped);
    EXPECT_EQ(memoryStore().keys(), QStringList { "qelt_key" });
    // Reusing the old key would keep any surviving copy of the old box readable.
    EXPECT_NE(memoryStore().peek("qelt_key"), oldKey);
    EXPECT_TRUE(context->preferences().keys().isEmpty());
    EXPECT_EQ(result.firstScreen.name, "LoginScreen");
    EXPECT_TRUE(result.notices.isEmpty());
    // The wipe happens in the middle of a start, so the box has to be open again by the time
    // start() returns.
    ASSERT_TRUE(context->qelt().isBoxOpen(MessageStoreService::kBoxName));
    EXPECT_TRUE(QFile::exists(boxFile()));
    EXPECT_TRUE(context->messageStore().loadConversation(5, std::nullopt).isEmpty());
    // A user who signs in again at once keeps what is stored.
    context->messageStore().saveOwnCopy(ChatMessage(QJsonObject {
        { "id", -20 }, { "sender_id", 5 }, { "receiver_id", 1 }, { "text", "queued" }, { "status", "error" } }));
    // Shows that the store works on the fresh box. If it still pointed at the wiped one, the save
    // would fail and nothing would be pending.
    EXPECT_EQ(context->messageStore().pendingMessages().size(), 1);
    EXPECT_FALSE(log.contains("Error saving to Qelt"));

    // The next start opens that box with that key.
    const std::optional<QString> newKey = memoryStore().peek("qelt_key");
    newContext();
    EXPECT_FALSE(start().wiped);
    EXPECT_EQ(memoryStore().peek("qelt_key"), newKey);
    EXPECT_EQ(idsOf(context->messageStore().loadConversation(5, std::nullopt)), QStringList { "-20:queued" });
}

TEST_F(AppMainTest, DailyStartsWithoutAChatStillWipeAndTheStartAfterIsAsWithTheSwitchOff)
{
    newContext();
    start();
    signIn(7, "Alice");
    context->preferences().setInt("self_destruct_months", 1);
    // Set once, on day 0. While the switch is armed, a mere start must not renew this time, or
    // opening the client daily would put the wipe off for ever.
    context->preferences().setString(
        "dead_man_last_activity_time", clock->now().toLocalTime().toString(Qt::ISODateWithMs));
    for (int day = 1; day <= 30; ++day) {
        SCOPED_TRACE(day);
        // Feeds the clock of the next context, so each round is a start one day later.
        startTime = startTime.addDays(1);
        newContext();
        const StartupResult result = start();
        // The paint and a turn of the event loop give a postponed activity write its chance. If
        // one happened, day 30 would find a recent time and not wipe.
        context->firstFrame().markPainted();
        QCoreApplication::processEvents();
        EXPECT_EQ(result.wiped, day == 30);
        // The wipe also ended the sign-in, so the check for the users list no longer applies.
        if (result.wiped)
            break;
        EXPECT_EQ(result.firstScreen.name, "UsersListScreen");
    }
    startTime = startTime.addDays(1);
    newContext();
    // Confirms that the setting went with the wipe, which makes the last start one without the
    // switch.
    EXPECT_FALSE(context->preferences().getInt("self_destruct_months"));
    EXPECT_FALSE(start().wiped);
    EXPECT_TRUE(activityStoredAfterTheFirstFrame()) << "a start with the switch off records activity";
}

TEST_F(AppMainTest, ABannedAccountOpensTheStatusScreenAfterTheSplash)
{
    newContext();
    context->preferences().setBool("is_hard_banned", true);
    context->preferences().setString("ban_reason", "Спам");
    context->preferences().setString("ban_until", "None");
    const StartupResult result = start();
    auto *gate = new StartupGate(*context, createFirstScreen(*context, result.firstScreen));
    MessengerApp app(*context, gate);
    app.window()->show();
    // The splash must have asked the fake clock for its minimum time before the clock is moved.
    // Advancing earlier would not count towards that wait, and the splash would stay. The 20
    // seconds are real time.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return clock->requested.contains(StartupGateView::kMinimumSplashMs); }, 20000));
    // Moves the clock in one step, so the splash's minimum passes without real waiting.
    clock->advance(2200);
    // The top of the navigator is polled, since the change from the splash to the next screen
    // needs some turns of the event loop.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<StatusScreen *>(app.window()->navigator()->top()); }, 2000));
    auto *status = qobject_cast<StatusScreen *>(app.window()->navigator()->top());
    EXPECT_EQ(status->type(), StatusType::banned);
    EXPECT_EQ(status->reason(), QString("Спам"));
}

} // namespace
