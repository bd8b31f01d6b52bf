/*
 * Runs the offline queue of real test clients against a local test server and checks what is
 * posted and what stays in the box. A test stores unsent copies, starts a run through sync() or by
 * connecting, and compares the server's messages with the copies still pending. A run takes the
 * copies oldest first, uploads a local file, seals the text where the recipient has a key, and
 * posts; on success the server's record replaces the copy, on failure the copy stays for a later
 * run. The server can be stopped, made to hold a request or given a fixed answer, which places a
 * failure at an exact step. Two rules run through the tests: an accepted copy is not posted twice,
 * and what should be sealed does not go out in clear.
 */
#include "core/store/chat_message.h"
#include "core/store/message_store_service.h"
#include "db/key.h"
#include "db/qelt.h"
#include "security/envelope_prefixes.h"
#include "security/group_key_wrapper.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/log_capture.h"
#include "support/test_client.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Receiver whose messages go out in clear; the queue does not even ask the server for a public key
// under this id.
constexpr qint64 kAssistant = 777;

class OfflineQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clients are constructed with the server, so it has to be running first.
        server.start();
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"));
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"));
        // The last argument leaves Dave without a public key. Messages to him go out in clear,
        // which lets tests compare the posted text directly.
        dave = std::make_unique<TestClient>(server, QStringLiteral("dave"), false);
    }

    void TearDown() override
    {
        // The clients go while the server they talk to still exists.
        dave.reset();
        bob.reset();
        alice.reset();
    }

    // A copy the chat kept because sending failed: its id is minus the moment
    // it was made.
    ChatMessage localCopy(qint64 createdMs, QJsonObject fields, const char *status = "error")
    {
        // These four fields replace what the caller passed in. A copy made at 1000 gets the id
        // -1000 and one made at 1010 gets -1010, so each copy in a test needs a moment of its own
        // or it overwrites another.
        fields.insert(QStringLiteral("id"), -createdMs);
        fields.insert(QStringLiteral("sender_id"), alice->id());
        fields.insert(QStringLiteral("sender_name"), QStringLiteral("Я"));
        fields.insert(QStringLiteral("status"), QLatin1String(status));
        ChatMessage copy(fields);
        // saveOwnCopy() and not save(): only the former stores a negative id and lets the queue
        // regard the record as its own.
        alice->messages().saveOwnCopy(copy);
        return copy;
    }

    static QJsonObject toUser(qint64 receiver, const QString &text)
    {
        return QJsonObject { { QStringLiteral("receiver_id"), receiver }, { QStringLiteral("text"), text } };
    }

    // The server's messages in the order it took them, whoever sent them. A request that was given
    // a fixed answer does not show up here.
    QList<QJsonObject> posted() { return TestMessages::of(server).all(); }

    // The stored record under this id, if any.
    std::optional<ChatMessage> stored(qint64 id) const
    {
        // Pending copies are searched first, then the chat with Bob. For a copy to Dave or to a
        // group, an empty result therefore only says that it is no longer pending.
        for (const ChatMessage &m : alice->messages().pendingMessages())
            if (m.id() == id)
                return m;
        for (const ChatMessage &m : alice->messages().loadConversation(bob->id(), std::nullopt))
            if (m.id() == id)
                return m;
        return std::nullopt;
    }

    // Opens text that Alice sealed for Bob; her public key is part of the decryption, so it does
    // not work for other senders.
    QString openedByBob(const QString &text) const
    {
        return runTask(bob->e2ee().decryptFromPeer(text, alice->publicKey));
    }

    TestServer server;
    std::unique_ptr<TestClient> alice, bob, dave;
    // One minute in the past, so that the small offsets the tests add still give moments before
    // now.
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch() - 60000;
};

TEST_F(OfflineQueueTest, CopiesThatFailedWhileTheServerWasDownGoOutOnceEachInOrderAfterItStartsAgain)
{
    // The spy is attached before connecting, because the run starts on its own and its signal
    // could otherwise be missed.
    QSignalSpy runs(&alice->queue(), &OfflineQueueService::runFinished);
    ASSERT_TRUE(alice->connect());
    ASSERT_TRUE(runs.wait(5000)); // the run of the first connect, with nothing to send
    // Kept so that the server can come back at the same address, where the client tries to
    // reconnect.
    const quint16 port = server.port();
    server.stop();

    // Made one after another, so the later a copy, the smaller its id.
    for (int i = 0; i < 10; ++i)
        localCopy(t0 + i * 10, toUser(bob->id(), QStringLiteral("офлайн %1").arg(i)));
    {
        // Without the server no key can be looked up, and none goes in clear.
        LogCapture log;
        runTask(alice->queue().sync());
        EXPECT_TRUE(
            log.contains(QStringLiteral("OfflineQueueService: Failed to encrypt offline queue message: ")));
    }
    // Failing to find a key is no reason to drop anything: all ten copies wait for the next run.
    ASSERT_EQ(alice->messages().pendingMessages().size(), 10);
    EXPECT_TRUE(posted().isEmpty());

    server.start(port);
    // No sync() here: the client has to reconnect and start the run by itself. Ten posts alone are
    // not enough to wait for, as the last copy is replaced in the box only after its answer, so
    // the end of the run is awaited too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted().size() == 10 && !alice->queue().isRunning(); }, 20000));
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject message = posted().at(i);
        EXPECT_EQ(message.value(QLatin1String("receiver_id")).toInteger(), bob->id());
        EXPECT_TRUE(message.value(QLatin1String("text")).toString().startsWith(kPeerEnvelopeV1Prefix));
        EXPECT_EQ(
            openedByBob(message.value(QLatin1String("text")).toString()), QStringLiteral("офлайн %1").arg(i));
    }
    // The box holds the server's records with the texts as shown.
    EXPECT_TRUE(alice->messages().pendingMessages().isEmpty());
    const QList<ChatMessage> conversation = alice->messages().loadConversation(bob->id(), std::nullopt);
    ASSERT_EQ(conversation.size(), 10);
    for (int i = 0; i < 10; ++i) {
        // The chat is sorted by id and the server numbers messages as they arrive, so equal
        // positions also prove that the posts went out in order.
        EXPECT_EQ(conversation.at(i).id(), posted().at(i).value(QLatin1String("id")).toInteger());
        EXPECT_EQ(conversation.at(i).status(), QStringLiteral("sent"));
        EXPECT_EQ(conversation.at(i).text(), QStringLiteral("офлайн %1").arg(i));
    }

    // Later connects post nothing again.
    runs.clear();
    // Cutting the connections forces a reconnect and with it another run; waiting for its end
    // makes the unchanged count of ten meaningful.
    server.dropAllSockets();
    ASSERT_TRUE(runs.wait(20000));
    EXPECT_EQ(posted().size(), 10);
}

// The run must look at the box again before each post. If it worked from the list it read at the
// start, it would send a message the user has deleted in the meantime.
TEST_F(OfflineQueueTest, ACopyDeletedWhileARunIsUnderWayIsNotPosted)
{
    const ChatMessage first = localCopy(t0 + 10, toUser(bob->id(), QStringLiteral("первое")));
    const ChatMessage second = localCopy(t0 + 20, toUser(bob->id(), QStringLiteral("из удалённого чата")));
    // The first post is held by the server, which stops the run between its first and second copy.
    server.hold(QStringLiteral("/send_message"), "POST");
    // The task is started but not awaited. It is kept in a variable and finished further down,
    // once the held request has been released.
    QCoro::Task<void> run = alice->queue().sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount() == 1; }, 10000));

    // The chat is deleted meanwhile, with its waiting copies.
    alice->messages().deleteMessage(*second.id());
    // The hold is lifted before the release, so a wrongly sent second post would go through and be
    // counted instead of hanging unseen.
    server.clearControls();
    server.releaseHeld();
    runTask(std::move(run));
    ASSERT_EQ(posted().size(), 1);
    EXPECT_EQ(openedByBob(posted().first().value(QLatin1String("text")).toString()), QStringLiteral("первое"));
    EXPECT_FALSE(stored(*second.id()));
}

// One run over every kind of recipient. A copy that cannot be prepared fails alone and the rest
// still go out, unlike an error status from the post itself, which ends the run.
TEST_F(OfflineQueueTest, EachRecordIsSealedForItsRecipientOrFailsAloneAndNoneGoesInClearWithAKey)
{
    TestGroups &groups = TestGroups::of(server);
    const qint64 openGroup = groups.create(alice->id(), QStringLiteral("open"), { bob->id() });
    const qint64 sealedGroup = groups.create(alice->id(), QStringLiteral("sealed"), { bob->id() });
    const qint64 damagedGroup = groups.create(alice->id(), QStringLiteral("damaged"), { bob->id() });
    const QByteArray groupKey = GroupKeyWrapper::generateGroupKey();
    runTask(alice->groups().storeGroupKey(sealedGroup, groupKey));
    // An entry exists but is no usable key. That has to count as a failure and not as a group
    // without a key, or the text would go out in clear.
    alice->store->put(GroupE2eeManager::keyEntry(damagedGroup), QStringLiteral("not a key"));
    TestClient carol(server, QStringLiteral("carol"));
    // A failed look-up differs from the answer that there is no key: Carol's message has to wait,
    // while Dave's may go in clear.
    server.answerWith(QStringLiteral("/get_public_key/%1").arg(carol.id()), 500, "{}");
    const auto toGroup = [](qint64 group, const QString &text) {
        return QJsonObject { { QStringLiteral("group_id"), group }, { QStringLiteral("text"), text } };
    };
    QJsonObject withRich = toUser(bob->id(), QStringLiteral("для Боба"));
    withRich.insert(QStringLiteral("rich_text"), QStringLiteral("[{\"insert\":\"для Боба\\n\"}]"));
    QJsonObject missingFile = toUser(bob->id(), QStringLiteral("файл"));
    missingFile.insert(QStringLiteral("file_url"), QStringLiteral("file:///nonexistent/velmora/x.png"));

    // A group id of 0 names no group: the text is still sealed for the peer.
    QJsonObject toPeerInGroup0 = toUser(bob->id(), QStringLiteral("не в группе"));
    toPeerInGroup0.insert(QStringLiteral("group_id"), 0);

    enum class Expect { failed, clear, e2e, group };
    struct Case
    {
        const char *name;
        QJsonObject fields;
        Expect expect;
    };
    // The failing cases come first on purpose: their copies are the oldest, so the others only
    // arrive if the run carries on past them.
    const std::vector<Case> cases = {
        { "a local file that is gone", missingFile, Expect::failed },
        { "a group whose stored key cannot be read", toGroup(damagedGroup, QStringLiteral("g1")),
            Expect::failed },
        { "a peer whose key cannot be looked up", toUser(carol.id(), QStringLiteral("для Кэрол")),
            Expect::failed },
        { "a peer with a key", withRich, Expect::e2e },
        { "a peer with a key and group 0", toPeerInGroup0, Expect::e2e },
        { "a peer without a key", toUser(dave->id(), QStringLiteral("для Дейва")), Expect::clear },
        { "the assistant", toUser(kAssistant, QStringLiteral("вопрос ассистенту")), Expect::clear },
        { "a group without a key", toGroup(openGroup, QStringLiteral("всем")), Expect::clear },
        { "a group with a key", toGroup(sealedGroup, QStringLiteral("секрет группы")), Expect::group },
    };
    QList<qint64> localIds;
    // Alternates between the two statuses, as the queue has to pick up both "error" and "pending".
    for (qsizetype i = 0; i < qsizetype(cases.size()); ++i)
        localIds.append(localCopy(t0 + i, cases.at(i).fields, i % 2 ? "pending" : "error").id().value());

    runTask(alice->queue().sync());

    // A copy of the list that the loop consumes from the front, one message for each case that was
    // to be sent.
    QList<QJsonObject> sent = posted();
    for (qsizetype i = 0; i < qsizetype(cases.size()); ++i) {
        const Case &c = cases.at(i);
        SCOPED_TRACE(c.name);
        const QString text = c.fields.value(QLatin1String("text")).toString();
        if (c.expect == Expect::failed) {
            const std::optional<ChatMessage> record = stored(localIds.at(i));
            ASSERT_TRUE(record);
            EXPECT_EQ(record->status(), QStringLiteral("error"));
            // No message has been taken off the list yet while the failing cases are checked, so
            // this looks through everything that was posted.
            for (const QJsonObject &m : sent)
                EXPECT_NE(m.value(QLatin1String("text")).toString(), text);
            continue;
        }
        ASSERT_FALSE(sent.isEmpty());
        // Takes the next message as this case's own; a copy sent out of turn would fail the checks
        // of its case.
        const QJsonObject message = sent.takeFirst(); // in the order the copies were made
        const QString onWire = message.value(QLatin1String("text")).toString();
        switch (c.expect) {
        case Expect::clear:
            EXPECT_EQ(onWire, text);
            break;
        case Expect::e2e:
            EXPECT_TRUE(onWire.startsWith(kPeerEnvelopeV1Prefix));
            EXPECT_EQ(openedByBob(onWire), text);
            // The formatted version repeats the words of the message, so it has to be sealed as
            // well.
            if (c.fields.contains(QLatin1String("rich_text"))) {
                EXPECT_EQ(openedByBob(message.value(QLatin1String("rich_text")).toString()),
                    c.fields.value(QLatin1String("rich_text")).toString());
            }
            break;
        case Expect::group:
            EXPECT_TRUE(onWire.startsWith(kGroupEnvelopeV1Prefix));
            EXPECT_EQ(GroupE2eeManager::decryptWithGroupKey(onWire, groupKey), text);
            break;
        case Expect::failed:
            break;
        }
        // Once sent, nothing may remain under the local id.
        EXPECT_FALSE(stored(localIds.at(i)));
    }
    // Anything left over would be a message no case accounts for, such as a second post of the
    // same copy.
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(server.requestCount(QStringLiteral("/get_public_key/%1").arg(kAssistant)), 0);
}

// Upload and post are two steps, and the second may fail after the first has succeeded. The new
// address therefore goes into the copy at once, so that a later run posts it without uploading
// again.
TEST_F(OfflineQueueTest, ALocalFileIsUploadedOnceAndItsAddressKeptForTheNextRun)
{
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("photo.png"));
    const QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, 'x');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QJsonObject fields = toUser(bob->id(), QStringLiteral("📷 Изображение"));
    fields.insert(QStringLiteral("file_url"), QStringLiteral("file://") + path);
    fields.insert(QStringLiteral("message_type"), QStringLiteral("image"));
    const qint64 localId = localCopy(t0, fields, "pending").id().value();

    // The final argument limits the fixed answer to one request: the first post fails and the one
    // in the second run reaches the real handler.
    server.answerWith(QStringLiteral("/send_message"), 500, "{\"error\":\"busy\"}", 1);
    runTask(alice->queue().sync());
    EXPECT_EQ(server.requestCount(QStringLiteral("/upload")), 1);
    const std::optional<ChatMessage> failed = stored(localId);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status(), QStringLiteral("error"));
    // The copy no longer points to the local path but to the server's address of the uploaded
    // file.
    const QString address = failed->fileUrl();
    EXPECT_TRUE(address.startsWith(server.origin().toString() + QStringLiteral("/api/uploads/")))
        << address.toStdString();

    runTask(alice->queue().sync());
    // Still one upload after two runs, so the second run used the stored address.
    EXPECT_EQ(server.requestCount(QStringLiteral("/upload")), 1);
    ASSERT_EQ(posted().size(), 1);
    EXPECT_EQ(posted().first().value(QLatin1String("file_url")).toString(), address);
    EXPECT_EQ(posted().first().value(QLatin1String("message_type")).toString(), QStringLiteral("image"));
    const qint64 serverId = posted().first().value(QLatin1String("id")).toInteger();
    // Checked before the dereference in the next line, which needs a record to be there.
    ASSERT_TRUE(stored(serverId));
    EXPECT_EQ(stored(serverId)->fileUrl(), address);

    // The server serves what was uploaded.
    QNetworkAccessManager network;
    // Fetching the file compares its bytes with the original: the address in the message must lead
    // to the uploaded content, not merely look right.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(address))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
    EXPECT_EQ(reply->readAll(), bytes);
}

TEST_F(OfflineQueueTest, NoLogLineNamesTheLocalFileOfAnAttachment)
{
    QTemporaryDir files;
    const QString folder = files.filePath(QStringLiteral("Holiday Anna"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Stores a copy that names a file in the folder. With exists set to false the file is never
    // created, but the copy still refers to it.
    const auto attach = [&](qint64 at, const QString &name, bool exists) {
        const QString path = folder + QLatin1Char('/') + name;
        if (exists) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'x'));
        }
        QJsonObject fields = toUser(bob->id(), QStringLiteral("📷 Изображение"));
        fields.insert(QStringLiteral("file_url"), QStringLiteral("file://") + path);
        fields.insert(QStringLiteral("message_type"), QStringLiteral("image"));
        localCopy(at, fields, "pending");
    };
    // One uploaded, one the server refuses, one gone from the disk.
    attach(t0, QStringLiteral("beach-sent.png"), true);
    attach(t0 + 10, QStringLiteral("beach-refused.png"), true);
    attach(t0 + 20, QStringLiteral("beach-gone.png"), false);
    // Lets one upload through and answers later ones with 500, so the second file is refused after
    // it was sent.
    server.failAfter(QStringLiteral("/upload"), 1, 500);

    LogCapture log;
    runTask(alice->queue().sync());
    ASSERT_EQ(posted().size(), 1);
    // Two requests for three copies: the missing file is noticed before an upload is tried.
    EXPECT_EQ(server.requestCount(QStringLiteral("/upload")), 2);
    // Shows that the capture did record the upload. Without this check an empty log would satisfy
    // the loop below.
    EXPECT_TRUE(log.contains(QStringLiteral("OfflineQueueService: Загрузка офлайн-файла на сервер")));
    // Folder and the common start of the file names are looked for in each line, on the successful
    // path as well as on the two failing ones.
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("Holiday Anna"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("beach-"))) << line.toStdString();
    }
}

// A success status means the server has the message, even if its answer is of no use. The copy has
// to go then, because keeping it would send the message twice.
TEST_F(OfflineQueueTest, ACopyTheServerAcceptedIsNeverPostedAgain)
{
    struct Case
    {
        const char *name;
        QByteArray answer;
    };
    const std::vector<Case> cases = {
        { "an answer without an id", "{\"status\":\"ok\"}" },
        { "an id no record can be kept under", "{\"id\":5000000000}" },
        { "an answer that is no JSON", "ok" },
    };
    // Counts up so that each copy gets its own id and is newer than the one before.
    qint64 made = t0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        const qint64 localId = localCopy(++made, toUser(dave->id(), QStringLiteral("x"))).id().value();
        // Valid for one request only: were the copy posted again by the second sync(), the real
        // handler would take it and the request count would be 2.
        server.answerWith(QStringLiteral("/send_message"), 200, c.answer, 1);
        runTask(alice->queue().sync());
        // The second run is the actual test, since it would pick up a copy the first one left
        // behind.
        runTask(alice->queue().sync());
        EXPECT_EQ(server.requestCount(QStringLiteral("/send_message")), 1);
        EXPECT_FALSE(stored(localId));
    }

    // An error status marks that record and ends the run; the rest waits.
    const qint64 refused = localCopy(++made, toUser(dave->id(), QStringLiteral("отклонено"))).id().value();
    const qint64 waiting
        = localCopy(++made, toUser(dave->id(), QStringLiteral("ждёт")), "pending").id().value();
    server.answerWith(QStringLiteral("/send_message"), 503, "{\"error\":\"overloaded\"}", 1);
    runTask(alice->queue().sync());
    EXPECT_EQ(stored(refused).value().status(), QStringLiteral("error"));
    // Still "pending" and not "error": the run ended at the refused copy and did not touch this
    // one.
    EXPECT_EQ(stored(waiting).value().status(), QStringLiteral("pending"));
    // The fixed answers kept the earlier posts from the server's own list, so it is empty although
    // four requests were made.
    EXPECT_TRUE(posted().isEmpty());
    runTask(alice->queue().sync());
    // The refused copy and the waiting one both go out now, the older first.
    ASSERT_EQ(posted().size(), 2);
    EXPECT_EQ(posted().at(0).value(QLatin1String("text")).toString(), QStringLiteral("отклонено"));

    // A connect while a run is under way starts no second run.
    for (int i = 0; i < 3; ++i)
        localCopy(t0 + 100 + i, toUser(bob->id(), QStringLiteral("один раз %1").arg(i)));
    QSignalSpy runs(&alice->queue(), &OfflineQueueService::runFinished);
    // Runs until its first wait and then returns here, leaving the run open while the second one
    // is tried.
    auto first = alice->queue().sync(); // waits for its first look-up
    ASSERT_TRUE(alice->queue().isRunning());
    runTask(alice->queue().sync());
    // The second call came back without a run of its own, and the first has not finished yet, so
    // no signal has been seen.
    EXPECT_EQ(runs.size(), 0);
    ASSERT_TRUE(runs.wait(5000));
    // Two messages from before plus the three copies; a second run alongside the first would have
    // added more.
    EXPECT_EQ(posted().size(), 5);
}

// Compares the request bodies the queue posts with the form the chat uses: the record's "text"
// becomes "message_text", the flag 1 becomes true, and options the record holds are carried over.
TEST_F(OfflineQueueTest, AQueuedRecordGoesOutInTheChatsBodyFormWithWhatItsRecordHolds)
{
    QJsonObject fields = toUser(dave->id(), QStringLiteral("опрос"));
    const QJsonObject poll { { QStringLiteral("question"), QStringLiteral("когда?") } };
    fields.insert(QStringLiteral("font_family"), QStringLiteral("Mono"));
    fields.insert(QStringLiteral("font_size"), 20);
    fields.insert(QStringLiteral("poll_data"), poll);
    fields.insert(QStringLiteral("message_type"), QStringLiteral("poll"));
    fields.insert(QStringLiteral("reply_to_id"), 41);
    fields.insert(QStringLiteral("is_one_time"), 1);
    fields.insert(QStringLiteral("expire_in"), 30);
    fields.insert(QStringLiteral("scheduled_at"), QStringLiteral("2031-05-01T10:00:00Z"));
    fields.insert(QStringLiteral("rich_text"), QStringLiteral("[{\"insert\":\"опрос\\n\"}]"));
    localCopy(t0, fields);
    localCopy(t0 + 1, toUser(dave->id(), QStringLiteral("без лишнего")));
    runTask(alice->queue().sync());

    QList<QJsonObject> bodies;
    // Reads the raw requests, as the server's list shows messages in its own form and not the body
    // as it was sent.
    for (const TestServer::RecordedRequest &request : server.requests())
        if (request.path == QStringLiteral("/send_message"))
            bodies.append(QJsonDocument::fromJson(request.body).object());
    ASSERT_EQ(bodies.size(), 2);
    const QJsonObject full = bodies.at(0);
    EXPECT_EQ(full.value("message_text").toString(), QStringLiteral("опрос"));
    EXPECT_EQ(full.value("receiver_id").toInteger(), dave->id());
    EXPECT_TRUE(full.value("group_id").isNull());
    EXPECT_EQ(full.value("font_family").toString(), QStringLiteral("Mono"));
    EXPECT_EQ(full.value("font_size").toInteger(), 20);
    EXPECT_EQ(full.value("poll_data").toObject(), poll);
    EXPECT_EQ(full.value("message_type").toString(), QStringLiteral("poll"));
    EXPECT_EQ(full.value("reply_to_id").toInteger(), 41);
    // Compared with a boolean value, so a number 1 copied straight from the record would fail.
    EXPECT_EQ(full.value("is_one_time"), QJsonValue(true));
    EXPECT_EQ(full.value("expire_in").toInteger(), 30);
    EXPECT_EQ(full.value("scheduled_at").toString(), QStringLiteral("2031-05-01T10:00:00Z"));
    EXPECT_EQ(full.value("rich_text").toString(), fields.value("rich_text").toString());
    // The chat's form: its keys are all there even when the record has none.
    const QJsonObject bare = bodies.at(1);
    // The keys of a QJsonObject come sorted, so equal lists mean the same set of keys, however
    // little the record held.
    EXPECT_EQ(bare.keys(), full.keys());
    EXPECT_EQ(bare.value("font_family").toString(), QStringLiteral("Default"));
    EXPECT_EQ(bare.value("font_size").toInteger(), 16);
    EXPECT_EQ(bare.value("message_type").toString(), QStringLiteral("text"));
    EXPECT_EQ(bare.value("is_one_time"), QJsonValue(false));
    // value() gives Undefined for a missing key, and isNull() is false for that. The check thus
    // demands that each key is present with an explicit null.
    for (const char *key :
        { "poll_data", "reply_to_id", "rich_text", "scheduled_at", "topic_id", "parent_message_id" })
        EXPECT_TRUE(bare.value(QLatin1String(key)).isNull()) << key;
}

// The status "error" alone does not make a record sendable. It has to be a local copy, carry the
// mark that saveOwnCopy() sets, and have the user as its sender; each record below lacks one of
// these.
TEST_F(OfflineQueueTest, OnlyThisClientsOwnCopiesOfTheUsersMessagesAreEverPosted)
{
    const auto record = [&](qint64 id, qint64 from, qint64 to, const QString &text) {
        return ChatMessage(QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("sender_id"), from },
            { QStringLiteral("receiver_id"), to }, { QStringLiteral("text"), text },
            { QStringLiteral("status"), QStringLiteral("error") } });
    };
    // Records the server sent, marked "error" by it: stored as the chat stores them.
    alice->messages().save(record(71, alice->id(), bob->id(), QStringLiteral("подделка")));
    alice->messages().save(record(72, bob->id(), alice->id(), QStringLiteral("личное от Боба")));
    // save() refuses negative ids, so this record does not even reach the box.
    alice->messages().save(record(-73, alice->id(), dave->id(), QStringLiteral("отрицательный id")));
    // A local copy of someone else, and one an older client left without the mark.
    alice->messages().saveOwnCopy(record(-74, bob->id(), dave->id(), QStringLiteral("чужая копия")));
    ChatMessage unmarked = record(-75, alice->id(), dave->id(), QStringLiteral("без отметки"));
    // Written to the box directly, because saveOwnCopy() would add the very mark this record is
    // meant to lack.
    alice->context->qelt()
        .box(MessageStoreService::kBoxName)
        ->put(ChatMessage::boxKey(-75), unmarked.toBoxRecord());
    const qint64 own = localCopy(t0, toUser(dave->id(), QStringLiteral("своё"))).id().value();

    runTask(alice->queue().sync());
    // Of six records only the last is posted, which also shows that the others do not stop the
    // run.
    ASSERT_EQ(posted().size(), 1);
    EXPECT_EQ(posted().first().value(QLatin1String("text")).toString(), QStringLiteral("своё"));
    EXPECT_FALSE(stored(own));
}

// The chat in which a copy is shown decides where it goes. A second recipient in the record, or
// another address in a kept body, must not redirect it.
TEST_F(OfflineQueueTest, ACopyGoesOnlyToTheConversationItIsListedInWhateverElseItNames)
{
    TestClient mallory(server, QStringLiteral("mallory"));
    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("g"), { bob->id() });
    // Names both a peer and a group. A copy with a group is listed in that group, so the post must
    // carry the group and a null receiver.
    QJsonObject groupCopy = toUser(mallory.id(), QStringLiteral("в группу"));
    groupCopy.insert(QStringLiteral("group_id"), group);
    // Builds a record for Dave whose kept body names a different target. The text is the same in
    // both, so the addressee is the only thing that does not match.
    const auto keptBody = [&](const QString &text, QJsonObject body) {
        QJsonObject fields = toUser(dave->id(), text);
        body.insert(QStringLiteral("message_text"), text);
        fields.insert(QLatin1String(ChatMessage::kPostedBodyKey), body);
        return fields;
    };
    localCopy(t0, groupCopy);
    const qint64 toMallory = localCopy(
        t0 + 1, keptBody(QStringLiteral("для Мэллори"), { { QStringLiteral("receiver_id"), mallory.id() } }))
                                 .id()
                                 .value();
    const qint64 toGroup = localCopy(t0 + 2,
        keptBody(QStringLiteral("в чужую группу"),
            { { QStringLiteral("receiver_id"), dave->id() }, { QStringLiteral("group_id"), group } }))
                               .id()
                               .value();

    runTask(alice->queue().sync());
    QList<QJsonObject> bodies;
    for (const TestServer::RecordedRequest &request : server.requests()) {
        // The mismatch has to be found before anything is asked of the server: not even the
        // history with that other user may be fetched.
        EXPECT_NE(
            request.path.toStdString(), QStringLiteral("/get_messages/%1").arg(mallory.id()).toStdString());
        if (request.path == QStringLiteral("/send_message"))
            bodies.append(QJsonDocument::fromJson(request.body).object());
    }
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies.first().value("group_id").toInteger(), group);
    EXPECT_TRUE(bodies.first().value("receiver_id").isNull());
    // The copies with a foreign body are neither sent nor lost; they stay with "error" where the
    // user can see them.
    for (qint64 id : { toMallory, toGroup }) {
        ASSERT_TRUE(stored(id));
        EXPECT_EQ(stored(id)->status(), QStringLiteral("error"));
    }
}

// The mark records that the copy was written for a sealed chat. If no key is found when it is
// sent, the copy fails, since the user did not agree to clear text.
TEST_F(OfflineQueueTest, ACopyWrittenSealedFailsWhenItsKeyIsGoneInsteadOfGoingInClear)
{
    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("g"), { bob->id() });
    const auto sealedCopy = [](QJsonObject fields) {
        fields.insert(QLatin1String(ChatMessage::kSealedKey), true);
        return fields;
    };
    // Dave has no key; the group has none stored on this client.
    const qint64 toPeer = localCopy(t0, sealedCopy(toUser(dave->id(), QStringLiteral("тайна")))).id().value();
    const qint64 toGroup = localCopy(t0 + 1,
        sealedCopy(
            QJsonObject { { QStringLiteral("group_id"), group }, { QStringLiteral("text"), "тайна" } }))
                               .id()
                               .value();
    // Same peer and same lack of a key, but no mark: this one goes out in clear, so the mark alone
    // makes the difference.
    const qint64 plain = localCopy(t0 + 2, toUser(dave->id(), QStringLiteral("открыто"))).id().value();

    runTask(alice->queue().sync());
    ASSERT_EQ(posted().size(), 1);
    EXPECT_EQ(posted().first().value(QLatin1String("text")).toString(), QStringLiteral("открыто"));
    for (qint64 id : { toPeer, toGroup }) {
        ASSERT_TRUE(stored(id));
        EXPECT_EQ(stored(id)->status(), QStringLiteral("error"));
    }
    EXPECT_FALSE(stored(plain));
}

} // namespace

namespace {

// The copies have to live through the end of the program: a new client reads them from storage,
// finds its own keys again and sends them when it connects.
TEST_F(OfflineQueueTest, CopiesQueuedWhenTheClientStopsArriveOnceInOrderAfterARealRestart)
{
    auto carol = std::make_unique<TestClient>(server, QStringLiteral("carol"), true, nullptr, true);
    // Copied out now because the client object is replaced later. Bob opens the messages with this
    // key, so the restarted client must still seal with the same identity.
    const QByteArray carolsKey = carol->publicKey;
    QSignalSpy firstRun(&carol->queue(), &OfflineQueueService::runFinished);
    ASSERT_TRUE(carol->connect());
    // Lets the run of the first connect finish with nothing to send, so it cannot mix with the
    // copies made afterwards.
    ASSERT_TRUE(firstRun.wait(5000));
    const quint16 port = server.port();
    server.stop();

    // What the chat keeps when sends fail with the server down, then the program ends.
    for (int i = 0; i < 5; ++i) {
        QJsonObject fields = toUser(bob->id(), QStringLiteral("до перезапуска %1").arg(i));
        fields.insert(QStringLiteral("id"), -(t0 + i * 10));
        fields.insert(QStringLiteral("sender_id"), carol->id());
        fields.insert(QStringLiteral("status"), QStringLiteral("error"));
        // With the mark set, a failed key look-up can only delay these messages and not turn them
        // into clear text.
        fields.insert(QLatin1String(ChatMessage::kSealedKey), true);
        carol->messages().saveOwnCopy(ChatMessage(fields));
    }
    // Takes ownership of the old client and gives back a new one in its place; pointers or spies
    // on the old client's queue must not be used after this.
    carol = TestClient::restart(server, std::move(carol));
    ASSERT_EQ(carol->messages().pendingMessages().size(), 5);

    server.start(port);
    ASSERT_TRUE(carol->connect());
    // Waits for the end of the run as well as for the five posts, since the last copy leaves the
    // box only after its answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted().size() == 5 && !carol->queue().isRunning(); }, 20000));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject message = posted().at(i);
        EXPECT_EQ(message.value(QLatin1String("sender_id")).toInteger(), carol->id());
        EXPECT_EQ(
            runTask(bob->e2ee().decryptFromPeer(message.value(QLatin1String("text")).toString(), carolsKey)),
            QStringLiteral("до перезапуска %1").arg(i));
    }
    EXPECT_TRUE(carol->messages().pendingMessages().isEmpty());

    // Later connects post nothing again.
    QSignalSpy runs(&carol->queue(), &OfflineQueueService::runFinished);
    server.dropAllSockets();
    ASSERT_TRUE(runs.wait(20000));
    EXPECT_EQ(posted().size(), 5);
}

// A post without an answer may or may not have arrived. The queue keeps the posted body, looks for
// it in the conversation's history, and posts again only if it is not there, with the same body so
// that the server's copy can be recognised later.
TEST_F(OfflineQueueTest, ACopyPostedWithoutAnAnswerIsLookedForInTheHistoryAndOnlyItsKeptBodyGoesAgain)
{
    auto carol = std::make_unique<TestClient>(server, QStringLiteral("carol"), true, nullptr, true);
    const qint64 group = TestGroups::of(server).create(carol->id(), QStringLiteral("g"), { bob->id() });
    const QByteArray groupKey = GroupKeyWrapper::generateGroupKey();
    // Uses the client's own request type, so the kept body has exactly the form of a real post.
    const auto toPeer = [](qint64 peer, const QString &text) {
        SendMessageRequest request;
        request.receiverId = peer;
        request.text = text;
        return request.toJson();
    };
    // The sealed text is made once and stored in the case. Sealing the words again could not be
    // compared with what the server holds.
    const auto sealedFor = [&](const TestClient &peer, const QString &text) {
        return runTask(carol->e2ee().encryptForPeer(text, peer.publicKey));
    };
    // Posts past the queue and returns the server's id, which stands for what happened before the
    // queue's run.
    const auto postNow = [](TestClient &from, const QJsonObject &body) {
        return runTask(from.api().sendMessageBody(body)).toObject().value(QLatin1String("id")).toInteger();
    };

    struct Case
    {
        const char *name;
        QString text; // as the user wrote it
        QJsonObject body; // as it was posted
        // Id of the last message known before the post. Only messages with a higher id can be a
        // trace of it.
        qint64 postedAfter = 0;
        bool arrived = false; // the server has it from that post
    };
    QJsonObject toGroup;
    {
        SendMessageRequest request;
        request.groupId = group;
        request.text = GroupE2eeManager::encryptWithGroupKey(QStringLiteral("всем"), groupKey);
        toGroup = request.toJson();
    }
    // Five outcomes: two posts that arrived, to a peer and to a group, and three that did not. Two
    // of these find the same words in the history, but in an older message or in one the peer
    // wrote.
    std::vector<Case> cases = {
        { "its post arrived", QStringLiteral("дошло"), toPeer(bob->id(), sealedFor(*bob, "дошло")), 0, true },
        { "its post never arrived", QStringLiteral("не дошло"),
            toPeer(bob->id(), sealedFor(*bob, "не дошло")) },
        { "only an older message has its words", QStringLiteral("ок"),
            toPeer(dave->id(), QStringLiteral("ок")) },
        { "only the peer wrote its words", QStringLiteral("да"), toPeer(dave->id(), QStringLiteral("да")) },
        { "its group post arrived", QStringLiteral("всем"), toGroup, 0, true },
    };
    // Before the posts: carol's own older "ок", and dave's "да".
    cases.at(2).postedAfter = postNow(*carol, toPeer(dave->id(), QStringLiteral("ок")));
    // Dave's message has the same words in the same chat, so only its sender tells that it is not
    // carol's post.
    postNow(*dave, toPeer(carol->id(), QStringLiteral("да")));
    for (qsizetype i = 0; i < qsizetype(cases.size()); ++i) {
        Case &c = cases.at(i);
        // Only these cases really reach the server. For the others the body is kept in the copy
        // and was never delivered.
        if (c.arrived)
            postNow(*carol, c.body);
        // Receiver and group are taken from the body, so record and body name the same
        // conversation; a copy where they differ is not sent.
        QJsonObject fields {
            { QStringLiteral("id"), -(t0 + i) },
            { QStringLiteral("sender_id"), carol->id() },
            { QStringLiteral("receiver_id"), c.body.value(QLatin1String("receiver_id")) },
            { QStringLiteral("group_id"), c.body.value(QLatin1String("group_id")) },
            { QStringLiteral("text"), c.text },
            { QStringLiteral("status"), QStringLiteral("error") },
            { QLatin1String(ChatMessage::kPostedBodyKey), c.body },
            { QLatin1String(ChatMessage::kPostedAfterKey), c.postedAfter },
        };
        carol->messages().saveOwnCopy(ChatMessage(fields));
    }
    // What was kept outlives the program.
    carol = TestClient::restart(server, std::move(carol));
    // Drops the requests of the preparation, so the counts below cover the queue's work only.
    server.clearRequests();
    // Four messages by now: the older one from carol, the one from Dave and the two posts that
    // arrived.
    const int before = int(posted().size());

    // Without the history nothing can tell: nothing goes, nothing is lost.
    server.answerWith(QStringLiteral("/get_messages/<id>"), 500, "{}");
    server.answerWith(QStringLiteral("/get_group_messages/<id>"), 500, "{}");
    runTask(carol->queue().sync());
    EXPECT_EQ(server.requestCount(QStringLiteral("/send_message")), 0);
    // All five copies are still there, including the two the server has, because without the
    // history the queue cannot tell them apart.
    ASSERT_EQ(carol->messages().pendingMessages().size(), qsizetype(cases.size()));

    // Gives the history back, and the same copies can now be settled in a second run.
    server.clearControls();
    runTask(carol->queue().sync());
    EXPECT_TRUE(carol->messages().pendingMessages().isEmpty());
    QList<QByteArray> bodies;
    for (const TestServer::RecordedRequest &request : server.requests()) {
        if (request.path == QLatin1String("/send_message"))
            bodies.append(request.body);
    }
    const QList<QJsonObject> all = posted();
    // Gathers what the box shows in the three conversations, to check that each copy was replaced
    // by a record and did not simply disappear.
    QList<ChatMessage> kept = carol->messages().loadConversation(bob->id(), std::nullopt)
        + carol->messages().loadConversation(dave->id(), std::nullopt)
        + carol->messages().loadConversation(0, group);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // QJsonObject keeps its keys sorted, so equal content gives equal bytes in compact form,
        // and a body that was sealed afresh would not match.
        const QByteArray bytes = QJsonDocument(c.body).toJson(QJsonDocument::Compact);
        EXPECT_EQ(bodies.count(bytes), c.arrived ? 0 : 1) << "the kept body, byte for byte";
        // On the server once (the older "ок" aside).
        const QString onWire = c.body.value(QLatin1String("message_text")).toString();
        // Counts from the position noted before the runs. For a post that had arrived, 0 is right:
        // its message lies before that position and no second one may follow.
        const qsizetype copies = std::count_if(all.begin() + before, all.end(),
            [&](const QJsonObject &m) { return m.value(QLatin1String("text")).toString() == onWire; });
        EXPECT_EQ(copies, c.arrived ? 0 : 1);
        qsizetype shown = 0;
        for (const ChatMessage &m : kept) {
            // The record must hold the words as typed, not the sealed text that went over the
            // wire.
            if (m.senderId() == carol->id() && m.text() == c.text && m.status() == QLatin1String("sent"))
                ++shown;
        }
        EXPECT_GE(shown, 1) << "the server's copy with the words as written";
    }
    // Five copies less the two that had arrived make three posts, so no body went out beyond those
    // checked in the loop.
    EXPECT_EQ(bodies.size(), 3);
}

} // namespace
