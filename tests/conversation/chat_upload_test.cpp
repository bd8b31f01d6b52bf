// A picked file goes from one headless client to the other: uploaded in
// chunks with progress, paused, resumed, stopped, removed on the way.
#include "conversation/conversation_fixture.h"

#include "media/resumable_upload.h"
#include "platform/preferences.h"
#include "security/envelope_prefixes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace {

// These tests drive real chat objects over the fixture's local server and act on an upload while
// it is running. Most of them write a random file, attach it, hook an action to a chosen chunk
// request, run the send, and then compare three records: the requests the server saw, the messages
// it stored, and the attachment and resume keys left on the client. The hooks and the request log
// belong to the shared server, so a test clears the log before the send it measures and drops
// hooks it no longer wants. Sizes are multiples of the chunk size, which makes the expected
// offsets and progress exact.
constexpr qint64 kChunk = ResumableUpload::kChunkSize;

// A send started and left running while the test acts around it.
struct Running
{
    // Set last, on success and on failure alike, so once it is true the error field has its final
    // value.
    bool done = false;
    // Stays null unless the task threw; tests check it because nothing rethrows it.
    std::exception_ptr error;
    QCoro::Task<void> driver;
};

// Takes the task by value so that the coroutine frame owns it across suspensions. The result is
// written through a raw pointer, so the Running object has to live until done is set.
QCoro::Task<void> drive(QCoro::Task<void> task, Running *running)
{
    try {
        co_await std::move(task);
    } catch (...) {
        running->error = std::current_exception();
    }
    running->done = true;
}

// The Running object is created on the heap before the task is driven. The task may run, or even
// finish, before the driver is assigned, and the address that drive holds must stay the same when
// the pointer is moved to the caller.
std::unique_ptr<Running> start(QCoro::Task<void> task)
{
    auto running = std::make_unique<Running>();
    running->driver = drive(std::move(task), running.get());
    return running;
}

class ChatUploadTest : public ConversationTest
{
protected:
    // Contents depend only on size and seed, so a rerun uploads the same bytes and two seeds give
    // different files. The bytes are also remembered under the path, which lets sha256Of compare
    // against what was written without reading the disk. The file is closed when the function
    // returns, before a caller can attach it.
    QString writeFile(qint64 size, const QString &name = QStringLiteral("report.pdf"), quint32 seed = 7)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator(seed);
        for (char &c : bytes)
            c = char(generator.generate());
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        sources.insert(path, bytes);
        return path;
    }

    // Runs `action` when the server takes the n-th chunk request (before it
    // answers it): the user acting while that chunk is on its way.
    void onChunk(int n, std::function<void()> action)
    {
        // Counting starts at registration and passes n once, so the action runs at most one time.
        // The counter is shared because the lambda's call operator is const and could not change
        // an int held by value.
        auto count = std::make_shared<int>(0);
        QObject::connect(&server, &TestServer::requestReceived, &server,
            [count, n, action = std::move(action)](const QByteArray &, const QString &path) {
                // The path is tested first, so init, complete and other requests do not advance
                // the count.
                if (path == QStringLiteral("/upload/chunk") && ++*count == n)
                    action();
            });
    }

    // The offsets of the chunks sent, in order.
    std::vector<qint64> chunkOffsets() const
    {
        // Covers every chunk request in the server's log, so a caller that wants one send only has
        // to clear the log before it.
        std::vector<qint64> offsets;
        static const QRegularExpression rule(QStringLiteral("name=\"offset\"\r\n\r\n(\\d+)\r\n"));
        for (const TestServer::RecordedRequest &request : server.requests()) {
            if (request.path == QStringLiteral("/upload/chunk"))
                offsets.push_back(rule.match(QString::fromLatin1(request.body)).captured(1).toLongLong());
        }
        return offsets;
    }

    // Picks the stored messages that carry a file address. A missing field reads as an empty
    // string, so plain text messages drop out.
    QList<QJsonObject> mediaOnServer()
    {
        QList<QJsonObject> out;
        for (const QJsonObject &message : TestMessages::of(server).all()) {
            if (!message.value(QLatin1String("file_url")).toString().isEmpty())
                out.append(message);
        }
        return out;
    }

    QStringList uploadKeys() const
    {
        return alice->context->preferences().keys().filter(QStringLiteral("resumable_v1_"));
    }

    // Downloads with a network manager of its own, apart from either client. The wait keeps the
    // event loop turning so that the reply can finish; on a timeout the expectation fails and the
    // hash covers only what had arrived.
    static QByteArray served(const QString &address)
    {
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(address))));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        return QCryptographicHash::hash(reply->readAll(), QCryptographicHash::Sha256);
    }

    QByteArray sha256Of(const QString &path) const
    {
        return QCryptographicHash::hash(sources.value(path), QCryptographicHash::Sha256);
    }

    QTemporaryDir dir;
    // Written bytes by path, filled by writeFile; a path it never wrote would hash as empty data.
    QHash<QString, QByteArray> sources;
};

TEST_F(ChatUploadTest, AnAttachmentGoesUpWithProgressInOrderAndThePeerGetsItsServedAddress)
{
    auto a = openChat(*alice, bob->id());
    auto b = openChat(*bob, alice->id());
    // Two and a half chunks, so the last one is short: progress steps are 1/2.5 = 0.4, 2/2.5 = 0.8
    // and then 1.0.
    const QString path = writeFile(2 * kChunk + kChunk / 2);
    a->attachFile(path, QStringLiteral("file"));
    type(*a, QStringLiteral("отчёт"));

    std::vector<double> progress;
    bool uploadingWhileReported = true;
    QObject::connect(a.get(), &ChatProvider::changed, a.get(), [&] {
        const std::optional<PendingAttachment> &pending = a->pendingAttachment();
        // The signal also fires for other changes, so a value is recorded only when it differs
        // from the last one, and the starting 0 is skipped.
        if (pending && (progress.empty() ? pending->progress != 0 : pending->progress != progress.back())) {
            progress.push_back(pending->progress);
            uploadingWhileReported = uploadingWhileReported && pending->uploading;
        }
    });
    server.clearRequests();
    runTask(a->sendMessage());

    EXPECT_EQ(progress, (std::vector<double> { 0.4, 0.8, 1.0 }));
    EXPECT_TRUE(uploadingWhileReported);
    EXPECT_FALSE(a->pendingAttachment());
    EXPECT_EQ(chunkOffsets(), (std::vector<qint64> { 0, kChunk, 2 * kChunk }));
    EXPECT_TRUE(uploadKeys().isEmpty()) << uploadKeys().join(' ').toStdString();

    const QList<QJsonObject> media = mediaOnServer();
    ASSERT_EQ(media.size(), 1);
    const QString address = media.first().value(QLatin1String("file_url")).toString();
    EXPECT_TRUE(address.startsWith(alice->api().baseAddress() + QStringLiteral("/uploads/")))
        << address.toStdString();
    EXPECT_EQ(media.first().value(QLatin1String("message_type")).toString(), QStringLiteral("file"));
    // The typed caption goes sealed, as a typed text would.
    EXPECT_TRUE(media.first().value(QLatin1String("text")).toString().startsWith(kPeerEnvelopeV1Prefix));
    EXPECT_EQ(served(address), sha256Of(path));

    const qint64 id = media.first().value(QLatin1String("id")).toInteger();
    // This must hold before the lookups below, since indexOf gives -1 for a message that has not
    // arrived.
    ASSERT_TRUE(waitFor([&] { return indexOf(*b, id) >= 0; }));
    EXPECT_EQ(b->messageList().at(indexOf(*b, id)).fileUrl(), address);
    EXPECT_EQ(b->messageList().at(indexOf(*b, id)).text(), QStringLiteral("отчёт"));

    // A picked web address (a sticker) is sent as it is, with nothing uploaded.
    server.clearRequests();
    const QString sticker = QStringLiteral("https://stickers.example/pack/cat.webp");
    a->attachFile(sticker, QStringLiteral("sticker"));
    runTask(a->sendMessage());
    EXPECT_EQ(server.requestCount(QStringLiteral("/upload/init")), 0);
    EXPECT_EQ(server.requestCount(QStringLiteral("/upload")), 0);
    EXPECT_EQ(mediaOnServer().last().value(QLatin1String("file_url")).toString(), sticker);
    EXPECT_FALSE(a->pendingAttachment());
}

// However an upload ends without an address, nothing is sent, the
// attachment stays with its progress and no running upload is shown; the
// next send then delivers the whole file once.
TEST_F(ChatUploadTest, AnUploadThatEndsWithoutAnAddressSendsNothingAndTheNextSendDeliversTheFileOnce)
{
    struct Case
    {
        const char *name;
        std::function<void(ChatProvider &)> stop;
        // Share of the file that is up when the first send ends.
        double progressLeft;
        // Chunks the second send still sends.
        std::vector<qint64> resumedOffsets;
    };
    // A pause lets the chunk on its way finish, so 2 of 4 are up, progress is 0.5 and the next
    // send starts at the third. The failure is set to come after two good chunks and leaves the
    // same state. In the last case all four chunks arrive, hence 1.0, but the next send starts
    // over from offset 0.
    const std::vector<Case> cases = {
        { "paused while chunk 2 of 4 is on its way",
            [this](ChatProvider &chat) { onChunk(2, [&chat] { chat.setUploadPaused(true); }); }, 0.5,
            { 2 * kChunk, 3 * kChunk } },
        { "chunk 3 of 4 fails",
            [this](ChatProvider &) { server.failAfter(QStringLiteral("/upload/chunk"), 2); }, 0.5,
            { 2 * kChunk, 3 * kChunk } },
        { "the complete step names no address",
            [this](ChatProvider &) {
                server.answerWithJson(
                    QStringLiteral("/upload/complete"), 200, QJsonObject { { "status", "success" } }, 1);
            },
            1.0, { 0, kChunk, 2 * kChunk, 3 * kChunk } },
    };
    auto a = openChat(*alice, bob->id());
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Name and seed change with each case, so no case repeats another's path or contents.
        const QString path = writeFile(4 * kChunk, QStringLiteral("clip%1.mp4").arg(n), 100 + n);
        ++n;
        a->attachFile(path, QStringLiteral("video"));
        // Each case ends with one more delivered file, so counts are compared with this baseline
        // and not with zero.
        const int messagesBefore = mediaOnServer().size();
        c.stop(*a);
        runTask(a->sendMessage());

        ASSERT_TRUE(a->pendingAttachment());
        EXPECT_FALSE(a->pendingAttachment()->uploading);
        EXPECT_DOUBLE_EQ(a->pendingAttachment()->progress, c.progressLeft);
        EXPECT_EQ(mediaOnServer().size(), messagesBefore);

        // The obstacle has to be gone before the second send: the server's controls, the chunk
        // hook and the pause are all undone, whichever of them this case used. Clearing the log
        // leaves only the resumed chunks in it.
        server.clearControls();
        // The server is both sender and receiver in onChunk, so this removes every such hook
        // without a stored connection handle.
        QObject::disconnect(&server, &TestServer::requestReceived, &server, nullptr);
        server.clearRequests();
        a->setUploadPaused(false);
        runTask(a->sendMessage());
        std::vector<qint64> resumed = chunkOffsets();
        EXPECT_EQ(resumed, c.resumedOffsets);
        EXPECT_FALSE(a->pendingAttachment());
        ASSERT_EQ(mediaOnServer().size(), messagesBefore + 1);
        EXPECT_EQ(served(mediaOnServer().last().value(QLatin1String("file_url")).toString()), sha256Of(path));
    }
}

TEST_F(ChatUploadTest, AResumePressedBeforeTheRunningUploadStopsGivesOneUploadAndOneMessage)
{
    auto a = openChat(*alice, bob->id());
    const QString path = writeFile(4 * kChunk);
    a->attachFile(path, QStringLiteral("file"));
    server.clearRequests();

    std::unique_ptr<Running> second;
    // Pause, resume and a second send all happen inside one chunk request, before the first send
    // can react to the pause. The second send must neither start an upload of its own nor post a
    // second message.
    onChunk(2, [&] {
        a->setUploadPaused(true);
        a->setUploadPaused(false);
        second = start(a->sendMessage());
    });
    runTask(a->sendMessage());
    // Shows that the hook really ran; without it the counts below would prove nothing about the
    // second send.
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitFor([&] { return second->done; }));
    EXPECT_FALSE(second->error);

    EXPECT_EQ(server.requestCount(QStringLiteral("/upload/init")), 1);
    EXPECT_EQ(chunkOffsets(), (std::vector<qint64> { 0, kChunk, 2 * kChunk, 3 * kChunk }));
    EXPECT_EQ(server.requestCount(QStringLiteral("/send_message")), 1);
    EXPECT_FALSE(a->pendingAttachment());
    ASSERT_EQ(mediaOnServer().size(), 1);
    EXPECT_EQ(served(mediaOnServer().first().value(QLatin1String("file_url")).toString()), sha256Of(path));
}

// The upload keeps the attachment it started for: removed or replaced, it
// stops at the next chunk (keys kept) and nothing is sent, not even when
// the file got through before the upload noticed.
TEST_F(ChatUploadTest, AnAttachmentRemovedOrReplacedDuringItsUploadIsNotSent)
{
    struct Case
    {
        const char *name;
        qint64 size;
        bool replace;
        // It is 2 in every case, because the change comes while the second chunk is already on its
        // way and that chunk still counts.
        int chunksSent;
        // False only where the second chunk is also the last: the upload then completes and its
        // keys go, though the message is still not sent.
        bool keysKept;
    };
    const std::vector<Case> cases = {
        { "removed during chunk 2 of 4", 4 * kChunk, false, 2, true },
        { "replaced during chunk 2 of 4", 4 * kChunk, true, 2, true },
        { "removed during its last chunk", 2 * kChunk, false, 2, false },
    };
    auto a = openChat(*alice, bob->id());
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(c.size, QStringLiteral("photo%1.png").arg(n), 200 + n);
        const QString other = writeFile(1000, QStringLiteral("other%1.png").arg(n), 300 + n);
        ++n;
        a->attachFile(path, QStringLiteral("image"));
        server.clearRequests();
        // The previous hook refers to variables of its own loop pass, so it goes before the new
        // one is added; the other order would remove both.
        QObject::disconnect(&server, &TestServer::requestReceived, &server, nullptr);
        onChunk(2, [&] {
            if (c.replace)
                a->attachFile(other, QStringLiteral("image"));
            else
                a->clearAttachment();
        });
        runTask(a->sendMessage());

        EXPECT_EQ(int(chunkOffsets().size()), c.chunksSent);
        EXPECT_EQ(server.requestCount(QStringLiteral("/send_message")), 0);
        EXPECT_TRUE(mediaOnServer().isEmpty());
        EXPECT_EQ(!uploadKeys().isEmpty(), c.keysKept);
        if (c.replace) {
            // The new pick saw nothing of the old file's upload.
            ASSERT_TRUE(a->pendingAttachment());
            EXPECT_EQ(a->pendingAttachment()->file, other);
            EXPECT_EQ(a->pendingAttachment()->progress, 0.0);
            EXPECT_FALSE(a->pendingAttachment()->uploading);
            a->clearAttachment();
        } else {
            EXPECT_FALSE(a->pendingAttachment());
        }
        // Keys kept by one case would make the last case, which expects none, fail. The loop walks
        // a list built beforehand, so removing entries does not disturb it.
        for (const QString &key : uploadKeys())
            alice->context->preferences().remove(key);
    }
    QObject::disconnect(&server, &TestServer::requestReceived, &server, nullptr);
}

// The upload outlives nothing of the chat: closed while a chunk is on its
// way, the chat is left alone and the upload stops at the next chunk with its
// keys kept, so that the file continues when it is sent again.
TEST_F(ChatUploadTest, AChatClosedDuringAnUploadStopsItAtTheNextChunkAndTheFileContinuesLater)
{
    auto a = openChat(*alice, bob->id());
    const QString path = writeFile(4 * kChunk);
    a->attachFile(path, QStringLiteral("file"));
    server.clearRequests();
    // Destroys the chat while its own sendMessage is suspended, so the coroutine has to finish
    // without touching it.
    onChunk(2, [&] { a.reset(); });
    std::unique_ptr<Running> send = start(a->sendMessage());
    ASSERT_TRUE(waitFor([&] { return send->done; }));
    EXPECT_FALSE(send->error);
    EXPECT_EQ(chunkOffsets(), (std::vector<qint64> { 0, kChunk }));
    EXPECT_EQ(server.requestCount(QStringLiteral("/send_message")), 0);
    QObject::disconnect(&server, &TestServer::requestReceived, &server, nullptr);

    // A new chat object with the same file: the upload goes on at the third chunk, so the resume
    // state cannot have lived in the closed chat.
    auto again = openChat(*alice, bob->id());
    again->attachFile(path, QStringLiteral("file"));
    server.clearRequests();
    runTask(again->sendMessage());
    EXPECT_EQ(chunkOffsets(), (std::vector<qint64> { 2 * kChunk, 3 * kChunk }));
    ASSERT_EQ(mediaOnServer().size(), 1);
    EXPECT_EQ(served(mediaOnServer().first().value(QLatin1String("file_url")).toString()), sha256Of(path));
}

// An upload begun with no attachment pending (a video note) belongs to none:
// a file picked and paused meanwhile does not stop it.
TEST_F(ChatUploadTest, AnUploadBegunWithNoAttachmentIgnoresAnAttachmentPausedMeanwhile)
{
    auto a = openChat(*alice, bob->id());
    const QString note = writeFile(3 * kChunk, QStringLiteral("note.mp4"));
    const QString picked = writeFile(1000, QStringLiteral("picked.png"), 9);
    server.clearRequests();
    onChunk(1, [&] {
        a->attachFile(picked, QStringLiteral("image"));
        a->setUploadPaused(true);
    });
    // Calls the upload directly, so no message is sent and the returned address is the whole
    // result. The file picked during chunk 1 is paused, yet all three chunks must go up.
    const std::optional<QString> address = runTask(a->uploadResumable(note));
    QObject::disconnect(&server, &TestServer::requestReceived, &server, nullptr);
    ASSERT_TRUE(address);
    EXPECT_EQ(chunkOffsets(), (std::vector<qint64> { 0, kChunk, 2 * kChunk }));
    EXPECT_EQ(served(*address), sha256Of(note));
    ASSERT_TRUE(a->pendingAttachment());
    // The note's progress must not show on the file picked meanwhile.
    EXPECT_EQ(a->pendingAttachment()->progress, 0.0);
}

} // namespace
