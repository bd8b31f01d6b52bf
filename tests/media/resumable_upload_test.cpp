/*
 * Runs the resumable uploader against a real in-process test server and checks what both sides are
 * left with. A typical test writes a file, optionally seeds the preferences or scripts a server
 * answer, runs the upload task to its end, then compares the requests the server recorded, the
 * saved id and offset, and a hash of the file as served back. The fixture owns the server, the
 * preferences and the uploader, so saved state carries from one attempt to the next within a test.
 * Seeding has to follow the file write, since the storage key depends on the file's size and
 * modification time.
 */
#include "core/async/system_clock.h"
#include "core/net/api_client.h"
#include "media/resumable_upload.h"
#include "platform/preferences.h"
#include "platform/private_files.h"
#include "platform/secure_store.h"
#include "platform/settings_preferences.h"
#include "server/test_server.h"
#include "support/creation_watch.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Offsets are written as multiples of the uploader's own chunk size, so the expectations follow
// that constant.
constexpr qint64 kChunk = ResumableUpload::kChunkSize;

class ResumableUploadTest : public ::testing::Test
{
public: // the cases of a table prepare through the fixture
    // The order matters: the origin and the user's token come from the running server, and the
    // token is in the secure store before the client that is given that store exists.
    void SetUp() override
    {
        server.start();
        user = server.createUser(QStringLiteral("alice"));
        secure.put(QStringLiteral("jwt_token"), user.token);
        api = std::make_unique<ApiClient>(ServerConfig::forOrigin(server.origin()), prefs, secure, clock);
        uploads = std::make_unique<ResumableUpload>(*api, prefs);
    }

    QString writeFile(const QByteArray &bytes, const QString &name = QStringLiteral("clip.bin"))
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // A fixed seed gives the same bytes on each run. Different seeds give different content at
    // equal size, which lets a hash tell one upload from another.
    static QByteArray randomBytes(qint64 size, quint32 seed = 1)
    {
        // The array can start uninitialised because the loop below overwrites each byte.
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator(seed);
        for (char &c : bytes)
            c = char(generator.generate());
        return bytes;
    }

    // The key is worked out from the file as it is on disk at the moment of the call. Once the
    // file is rewritten or its modification time changes, the helpers below look under a new key
    // and no longer find what was saved under the old one.
    QString keyOf(const QString &path) const
    {
        const QFileInfo info(path);
        return ResumableUpload::storageKey(path, info.size(), info.lastModified().toMSecsSinceEpoch());
    }
    std::optional<QString> storedId(const QString &path) const
    {
        return prefs.getString(keyOf(path) + "_id");
    }
    std::optional<qint64> storedOffset(const QString &path) const
    {
        return prefs.getInt(keyOf(path) + "_offset");
    }
    // Writes both halves of a saved upload, as an id without its offset would be a different
    // starting state.
    void store(const QString &path, const QString &id, qint64 offset)
    {
        prefs.setString(keyOf(path) + "_id", id);
        prefs.setInt(keyOf(path) + "_offset", offset);
    }

    // An upload the server already holds the first `upTo` bytes of.
    QString startOnServer(const QByteArray &bytes, qint64 upTo)
    {
        const QString id
            = runTask(api->post(QStringLiteral("/upload/init"),
                          QJsonObject { { "filename", "clip.bin" }, { "total_size", bytes.size() } }))
                  .toObject()
                  .value("upload_id")
                  .toString();
        // Sends whole chunks and clips the last one to upTo. With upTo at 2 * kChunk the requests
        // carry offsets 0 and kChunk, and the server then expects the rest from 2 * kChunk.
        for (qint64 at = 0; at < upTo; at += kChunk) {
            ApiUpload chunk;
            chunk.data = bytes.mid(at, std::min(kChunk, upTo - at));
            chunk.fields = { { "upload_id", id }, { "offset", QString::number(at) } };
            runTask(api->upload(QStringLiteral("/upload/chunk"), chunk));
        }
        // Forgets the requests made here, so that a test counts just those of the upload it
        // examines.
        server.clearRequests();
        return id;
    }

    // Fetches with a plain network manager rather than through the ApiClient, so the comparison
    // does not depend on the client under test. The wait runs the event loop, which the reply
    // needs in order to finish.
    static QByteArray served(const QString &address)
    {
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(address))));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        return reply->readAll();
    }

    static QByteArray sha256(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }

    // The offsets of the chunks the server was sent, in order.
    std::vector<qint64> chunkOffsets() const
    {
        std::vector<qint64> offsets;
        // Matches the multipart form field: its name, the blank line that ends the part's headers,
        // then the digits. Latin-1 turns each byte into one character, so the binary chunk data in
        // the same body cannot upset the conversion.
        static const QRegularExpression rule(QStringLiteral("name=\"offset\"\r\n\r\n(\\d+)\r\n"));
        for (const TestServer::RecordedRequest &request : server.requests()) {
            if (request.path == QStringLiteral("/upload/chunk"))
                offsets.push_back(rule.match(QString::fromLatin1(request.body)).captured(1).toLongLong());
        }
        return offsets;
    }

    // Searches by prefix instead of by one file's key, so it also works for a path with no file
    // behind it and notices state left under a key the test did not foresee.
    bool anyKeyStored() const
    {
        for (const QString &key : prefs.keys()) {
            if (key.startsWith(QStringLiteral("resumable_v1_")))
                return true;
        }
        return false;
    }

    // Members are destroyed in reverse order: the uploader goes before the client it was built on,
    // and both go before the stores, the clock and the server they use.
    QTemporaryDir dir;
    TestServer server;
    TestServer::CreatedUser user;
    SystemClock clock;
    MemoryPreferences prefs;
    MemorySecureStore secure;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<ResumableUpload> uploads;
};

// Each row starts from clean controls and preferences, writes new content to the same path, and
// must end with identical bytes on the server and no saved state. The rows differ in what an
// earlier attempt left behind and in how the server answers the status question.
TEST_F(ResumableUploadTest, EveryWayInEndsWithTheServerHoldingTheExactFile)
{
    struct Case
    {
        const char *name;
        qint64 size;
        // Runs before the upload: stored keys, server state, controls.
        std::function<void(ResumableUploadTest &, const QString &path, const QByteArray &bytes)> prepare;
        // The number of init requests expected: 0 means that the existing upload was continued, 1
        // that a new one was opened.
        int inits;
        // The offsets of the chunks expected, in sending order; their first entry shows where the
        // upload took up.
        std::vector<qint64> chunks;
        std::vector<double> progress; // checked when not empty
    };
    const qint64 four = 4 * kChunk;
    // Progress is the share of bytes sent after each chunk. For kChunk + 1 bytes the second chunk
    // holds a single byte, so the values are kChunk / (kChunk + 1) and then 1.0. An empty file
    // still needs its init but sends no chunk.
    const Case cases[] = {
        { "an empty file", 0, {}, 1, {}, {} },
        { "one byte past a chunk", kChunk + 1, {}, 1, { 0, kChunk },
            { double(kChunk) / double(kChunk + 1), 1.0 } },
        { "a stored id at offset 0 starts afresh", 2 * kChunk,
            [](ResumableUploadTest &t, const QString &path, const QByteArray &) {
                // Offset 0 means nothing was gained, so the id is dropped and a new upload opened,
                // although an id is stored.
                t.store(path, "stale", 0);
            },
            1, { 0, kChunk }, {} },
        { "the server's offset wins over the stored one", four,
            [](ResumableUploadTest &t, const QString &path, const QByteArray &bytes) {
                // The server holds one chunk while the preferences claim three. Trusting the
                // preferences would leave a gap of two chunks; going by the server sends chunks
                // two to four, with progress 2/4, 3/4 and 4/4.
                t.store(path, t.startOnServer(bytes, kChunk), 3 * kChunk);
            },
            0, { kChunk, 2 * kChunk, 3 * kChunk }, { 0.5, 0.75, 1.0 } },
        { "a status without an offset keeps the stored one", four,
            [](ResumableUploadTest &t, const QString &path, const QByteArray &bytes) {
                t.store(path, t.startOnServer(bytes, 2 * kChunk), 2 * kChunk);
                t.server.answerWithJson("/upload/status", 200, QJsonObject { { "status", "success" } }, 1);
            },
            0, { 2 * kChunk, 3 * kChunk }, {} },
        { "a refused status starts a new upload at 0", 2 * kChunk,
            [](ResumableUploadTest &t, const QString &path, const QByteArray &) {
                // The offset is above 0, so the uploader tries to resume, and the server refuses
                // an id it never issued.
                t.store(path, "gone", kChunk);
            },
            1, { 0, kChunk }, {} },
        { "an offset past the size starts afresh", four,
            [](ResumableUploadTest &t, const QString &path, const QByteArray &bytes) {
                t.store(path, t.startOnServer(bytes, kChunk), kChunk);
                // The file has 4 * kChunk bytes, so the answer lies one byte beyond its end and
                // cannot be a place to continue from.
                t.server.answerWithJson("/upload/status", 200,
                    QJsonObject { { "status", "success" }, { "offset", four + 1 } }, 1);
            },
            1, { 0, kChunk, 2 * kChunk, 3 * kChunk }, {} },
        { "a negative offset starts afresh", 2 * kChunk,
            [](ResumableUploadTest &t, const QString &path, const QByteArray &bytes) {
                t.store(path, t.startOnServer(bytes, kChunk), kChunk);
                t.server.answerWithJson(
                    "/upload/status", 200, QJsonObject { { "status", "success" }, { "offset", -1 } }, 1);
            },
            1, { 0, kChunk }, {} },
        { "keys of another size are not this file's", 2 * kChunk,
            [](ResumableUploadTest &t, const QString &path, const QByteArray &) {
                const qint64 modified = QFileInfo(path).lastModified().toMSecsSinceEpoch();
                // Same path and time, but a size one byte smaller, which makes another key. The
                // saved id must therefore stay unused.
                const QString other = ResumableUpload::storageKey(path, 2 * kChunk - 1, modified);
                t.prefs.setString(other + "_id", "other");
                t.prefs.setInt(other + "_offset", kChunk);
            },
            1, { 0, kChunk }, {} },
    };
    quint32 seed = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A scripted answer that one row did not use up would otherwise be given to the next row.
        server.clearControls();
        prefs.clear();
        // A new seed per row keeps content served from an earlier row from passing the hash check.
        const QByteArray bytes = randomBytes(c.size, seed++);
        const QString path = writeFile(bytes);
        if (c.prepare)
            c.prepare(*this, path, bytes);
        // The counts below cover the upload alone, not what the row's preparation sent.
        server.clearRequests();
        std::vector<double> progress;
        const std::optional<QString> address
            = runTask(uploads->upload(path, [&progress](double p) { progress.push_back(p); }));
        // A failure here ends the whole test, as the address is read on the next line; the
        // expectations after it let the remaining rows run.
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(sha256(served(*address)), sha256(bytes));
        EXPECT_EQ(server.requestCount("/upload/init"), c.inits);
        EXPECT_EQ(chunkOffsets(), c.chunks);
        if (!c.progress.empty()) {
            EXPECT_EQ(progress, c.progress);
        }
        // Success must remove both keys, or a later upload of the unchanged file would try to
        // resume a finished one.
        EXPECT_FALSE(storedId(path).has_value());
        EXPECT_FALSE(storedOffset(path).has_value());
    }
}

TEST_F(ResumableUploadTest, AFileItCannotSendEndsWithNoneAndNoRequest)
{
    // The limit is lowered so that a file of 1001 bytes, one over, is enough to reach it.
    uploads->setMemoryLimit(1000);
    struct Case
    {
        const char *name;
        QString path;
        std::optional<QString> result;
        bool logged;
    };
    // An address passes through unchanged and is no failure, so nothing is logged for it. The two
    // other rows fail before any request is made.
    const Case cases[] = {
        { "an address already on a server", "https://velmora.app/api/uploads/a.png",
            QString("https://velmora.app/api/uploads/a.png"), false },
        { "a missing file", dir.filePath("absent.bin"), std::nullopt, true },
        { "a file over the in-memory limit", writeFile(randomBytes(1001)), std::nullopt, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture per row, so that a message from one row does not count for the next.
        LogCapture log;
        EXPECT_EQ(runTask(uploads->upload(c.path)), c.result);
        EXPECT_EQ(log.contains("Chunk upload failed"), c.logged);
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_FALSE(anyKeyStored());
    }
}

TEST_F(ResumableUploadTest, APauseDuringTheSecondOfFourChunksKeepsItAndTheResumeContinues)
{
    const QByteArray bytes = randomBytes(4 * kChunk);
    const QString path = writeFile(bytes);
    bool paused = false;
    int chunks = 0;
    // The flag is raised when the second chunk's request arrives, while that chunk is still under
    // way. The count equals 2 just once, so the chunks of the resumed run do not pause it again.
    QObject::connect(&server, &TestServer::requestReceived, [&](const QByteArray &, const QString &route) {
        if (route == "/upload/chunk" && ++chunks == 2)
            paused = true;
    });
    std::vector<double> progress;
    auto record = [&progress](double p) { progress.push_back(p); };
    EXPECT_EQ(runTask(uploads->upload(path, record, [&paused] { return paused; })), std::nullopt);
    // The pause takes effect between chunks: the second one is finished and saved, giving 2 *
    // kChunk and progress 2/4, and the third is not sent.
    EXPECT_EQ(storedOffset(path), 2 * kChunk);
    EXPECT_EQ(progress, (std::vector<double> { 0.25, 0.5 }));

    paused = false;
    server.clearRequests();
    const std::optional<QString> address
        = runTask(uploads->upload(path, record, [&paused] { return paused; }));
    ASSERT_TRUE(address.has_value());
    // One status request and no init show that the same upload went on from its third chunk.
    EXPECT_EQ(server.requestCount("/upload/status"), 1);
    EXPECT_EQ(server.requestCount("/upload/init"), 0);
    EXPECT_EQ(chunkOffsets(), (std::vector<qint64> { 2 * kChunk, 3 * kChunk }));
    EXPECT_EQ(sha256(served(*address)), sha256(bytes));
}

TEST_F(ResumableUploadTest, TheStateKeptForAResumeIsTheUsersAloneFromItsFirstByte)
{
    // With this mask a file created with the usual 0666 would end up as 0644, so a mode of 0600
    // has to come from the store itself.
    const ScopedUmask umask(022);
    const QString folder = dir.filePath(QStringLiteral("state"));
    ASSERT_TRUE(QDir().mkdir(folder, PrivateFiles::kFolderMode));
    const QString file = folder + QStringLiteral("/preferences.ini");
    // The watch starts before the store is created, so that it sees the file from its first moment
    // and not just in its final mode.
    CreationWatch watch(folder);
    SettingsPreferences state(file);
    // This test needs its own client and uploader because the fixture's are bound to preferences
    // held in memory.
    ApiClient client(ServerConfig::forOrigin(server.origin()), state, secure, clock);
    ResumableUpload resumable(client, state);
    const QString path = writeFile(randomBytes(3 * kChunk));
    int asked = 0;
    // Paused before its second chunk: the upload id and offset stay stored.
    EXPECT_EQ(runTask(resumable.upload(path, {}, [&asked] { return ++asked > 1; })), std::nullopt);
    // Reads the offset through a second store on the same file, not through the object that wrote
    // it.
    EXPECT_EQ(SettingsPreferences(file).getInt(keyOf(path) + "_offset"), kChunk);
    EXPECT_EQ(modeOf(file), 0600);
    // Without this check the next one would also pass if the watch had seen nothing at all.
    EXPECT_TRUE(watch.entries().contains(QStringLiteral("preferences.ini")));
    EXPECT_EQ(watch.notPrivate(), "");
}

TEST_F(ResumableUploadTest, ANewUploadIdIsStoredWithOffsetZeroSoAnEarlyFailureNeverSkipsItsFirstBytes)
{
    const QByteArray bytes = randomBytes(2 * kChunk + 10);
    const QString path = writeFile(bytes);
    // The saved offset belongs to the refused id. If it stayed beside the new id, a resume could
    // start at kChunk although the server had received nothing.
    store(path, "gone", kChunk); // the server no longer knows it
    server.answerWith("/upload/chunk", 500, R"({"error":"disk_full"})", 1);
    EXPECT_EQ(runTask(uploads->upload(path)), std::nullopt);
    ASSERT_TRUE(storedId(path).has_value());
    EXPECT_NE(*storedId(path), QString("gone"));
    // The new id was saved with 0 before the first chunk was tried, so the failed chunk leaves a
    // state that claims no bytes.
    EXPECT_EQ(storedOffset(path), 0);

    const std::optional<QString> address = runTask(uploads->upload(path));
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(sha256(served(*address)), sha256(bytes));
}

TEST_F(ResumableUploadTest, AnotherFileWrittenToTheSamePathWithTheSameSizeStartsAfresh)
{
    const QString path = writeFile(randomBytes(2 * kChunk, 1));
    bool paused = false;
    // Progress is reported after a chunk is done, so this stops the upload before its second chunk
    // and leaves kChunk as the saved offset.
    auto pauseAfterFirst = [&paused](double) { paused = true; };
    EXPECT_EQ(runTask(uploads->upload(path, pauseAfterFirst, [&paused] { return paused; })), std::nullopt);
    EXPECT_EQ(storedOffset(path), kChunk);

    const QByteArray replacement = randomBytes(2 * kChunk, 2);
    writeFile(replacement);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Both writes could fall within the same millisecond, the precision of the key, so the time is
    // moved a minute ahead to make the keys differ for certain.
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    server.clearRequests();
    const std::optional<QString> address = runTask(uploads->upload(path));
    ASSERT_TRUE(address.has_value());
    // No status request means the old state was not even looked up; resuming would have joined the
    // first file's first chunk to the second file's rest.
    EXPECT_EQ(server.requestCount("/upload/status"), 0);
    EXPECT_EQ(chunkOffsets(), (std::vector<qint64> { 0, kChunk }));
    EXPECT_EQ(sha256(served(*address)), sha256(replacement));
}

TEST_F(ResumableUploadTest, ACompleteStepWithoutAnAddressGivesNoneAndTheRetryStartsAfresh)
{
    const QByteArray bytes = randomBytes(kChunk + 3);
    const QString path = writeFile(bytes);
    // The scripted answer serves the first attempt; the retry gets the server's normal one.
    server.answerWithJson("/upload/complete", 200, QJsonObject { { "status", "success" } }, 1);
    EXPECT_EQ(runTask(uploads->upload(path)), std::nullopt);
    // State is cleared even though no address came back, so the retry opens a new upload instead
    // of resuming one already completed.
    EXPECT_FALSE(anyKeyStored());

    server.clearRequests();
    const std::optional<QString> address = runTask(uploads->upload(path));
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(server.requestCount("/upload/init"), 1);
    EXPECT_EQ(sha256(served(*address)), sha256(bytes));
}

TEST_F(ResumableUploadTest, ACompleteStepNamingNoWebAddressGivesNone)
{
    const QString path = writeFile(randomBytes(1000));
    // In turn: blank text, two schemes that are not web addresses, and an address that names a
    // host but no scheme.
    for (const char *fileUrl : { "   ", "javascript:alert(1)", "file:///etc/passwd", "//evil.example/x" }) {
        SCOPED_TRACE(fileUrl);
        server.answerWithJson("/upload/complete", 200,
            QJsonObject { { "status", "success" }, { "file_url", QString::fromUtf8(fileUrl) } }, 1);
        EXPECT_EQ(runTask(uploads->upload(path)), std::nullopt);
        EXPECT_FALSE(anyKeyStored());
    }
    const std::optional<QString> address = runTask(uploads->upload(path));
    ASSERT_TRUE(address.has_value());
    // The server's normal answer is accepted, which shows that the refusals above were due to the
    // address and not to the file.
    EXPECT_TRUE(address->startsWith(server.origin().toString() + "/api/uploads/")) << address->toStdString();
}

TEST_F(ResumableUploadTest, ASecondCallForTheSameFileWaitsForTheRunningAttempt)
{
    const QByteArray bytes = randomBytes(3 * kChunk);
    const QString path = writeFile(bytes);

    // The first attempt ends with an address: the second gets the same one.
    auto first = uploads->upload(path);
    // Both tasks exist before either is run to its end, so the second call meets an attempt that
    // is still going.
    auto second = uploads->upload(path);
    const std::optional<QString> address = runTask(std::move(first));
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(runTask(std::move(second)), address);
    // One init and three chunks in all: the second call sent nothing of its own.
    EXPECT_EQ(server.requestCount("/upload/init"), 1);
    EXPECT_EQ(chunkOffsets(), (std::vector<qint64> { 0, kChunk, 2 * kChunk }));

    // The first attempt stops: the second resumes from what it stored.
    server.clearRequests();
    bool paused = false;
    // Only this call is given the pause check, so the flag it raises does not stop the second one.
    auto pausing = uploads->upload(
        path, [&paused](double) { paused = true; }, [&paused] { return paused; });
    auto resuming = uploads->upload(path);
    EXPECT_EQ(runTask(std::move(pausing)), std::nullopt);
    const std::optional<QString> resumed = runTask(std::move(resuming));
    ASSERT_TRUE(resumed.has_value());
    EXPECT_EQ(server.requestCount("/upload/init"), 1);
    EXPECT_EQ(server.requestCount("/upload/status"), 1);
    // Offset 0 is from the first call, the other two from the second, which asked for the status
    // once and reused the first call's upload.
    EXPECT_EQ(chunkOffsets(), (std::vector<qint64> { 0, kChunk, 2 * kChunk }));
    EXPECT_EQ(sha256(served(*resumed)), sha256(bytes));
}

} // namespace
