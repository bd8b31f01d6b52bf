/*
 * Drives the upload calls of ApiClient against a test server started anew for each test, and
 * compares what the client returns with what the server recorded or serves back. The fixture
 * creates one user, puts that user's token into the secure store and builds the client over the
 * same store, so a test can change who is asking by writing another token there. A whole file goes
 * through uploadFile, which answers with an optional address; the chunked route is driven by hand,
 * from init through chunk and status to complete. Refused requests surface as ApiError, and
 * failedStatus turns that into a number to compare.
 */
#include "core/async/system_clock.h"
#include "core/net/api_client.h"
#include "core/net/api_error.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "server/test_server.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/temp_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The status of the answer a request failed with; -1 when it did not fail.
template <typename T> int failedStatus(QCoro::Task<T> &&task)
{
    // Only ApiError is caught, so an exception of another type still fails the test instead of
    // passing for a refusal.
    try {
        runTask(std::move(task));
    } catch (const ApiError &e) {
        return e.status();
    }
    // No HTTP status is -1, so a comparison with 409 or 404 also fails when the request wrongly
    // succeeds.
    return -1;
}

class UploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server must run before its origin is read, since the client below is built for that
        // origin.
        server.start();
        user = server.createUser(QStringLiteral("alice"));
        secure.put(QStringLiteral("jwt_token"), user.token);
        api = std::make_unique<ApiClient>(ServerConfig::forOrigin(server.origin()), prefs, secure, clock);
    }

    QString writeFile(const QString &name, const QByteArray &bytes) { return writeTempFile(dir, name, bytes); }

    // What the server serves at an address, fetched without the login header.
    static QByteArray served(const QString &address)
    {
        // A manager of its own keeps the client's token and state out of the fetch. The reply is
        // declared after it and so is freed before it.
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(address))));
        // The wait runs the event loop, without which the reply would never finish.
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
            << address.toStdString();
        return reply->readAll();
    }

    static QByteArray sha256(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }

    static QByteArray randomBytes(qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        // The seed is the size, so equal sizes give equal bytes and a failing run can be repeated.
        QRandomGenerator generator(size);
        for (char &c : bytes)
            c = char(generator.generate());
        return bytes;
    }

    // One chunk of the chunked upload, sent the way the client sends it.
    QCoro::Task<QJsonValue> sendChunk(QString id, qint64 offset, QByteArray bytes)
    {
        // The arguments are taken by value because the coroutine may suspend after the caller's
        // temporaries are gone.
        ApiUpload chunk;
        chunk.data = std::move(bytes);
        chunk.fileName = QStringLiteral("clip.bin");
        chunk.fields
            = { { QStringLiteral("upload_id"), id }, { QStringLiteral("offset"), QString::number(offset) } };
        co_return co_await api->upload(QStringLiteral("/upload/chunk"), std::move(chunk));
    }

    QTemporaryDir dir;
    TestServer server;
    TestServer::CreatedUser user;
    SystemClock clock;
    MemoryPreferences prefs;
    MemorySecureStore secure;
    // Declared last and so destroyed first, while the stores, the clock and the server it was
    // built with still exist.
    std::unique_ptr<ApiClient> api;
};

TEST_F(UploadTest, ThePlainUploadSendsTheWholeFileAndReturnsTheServedAddress)
{
    // 3145745 bytes: the odd 17 at the end would be missed by the hash comparison below if the
    // tail were cut off.
    const QByteArray bytes = randomBytes(3 * 1024 * 1024 + 17);
    const QString path = writeFile(QStringLiteral("holiday photo.jpg"), bytes);

    LogCapture log;
    const std::optional<QString> address = runTask(api->uploadFile(path));
    ASSERT_TRUE(address.has_value());
    EXPECT_TRUE(address->startsWith(server.origin().toString() + QStringLiteral("/api/uploads/")))
        << address->toStdString();
    // The space in the picked name comes back as an underscore.
    EXPECT_TRUE(address->endsWith(QStringLiteral("holiday_photo.jpg"))) << address->toStdString();
    // Hashes are compared so that a mismatch prints two short lines rather than megabytes of
    // bytes.
    EXPECT_EQ(sha256(served(*address)), sha256(bytes));
    EXPECT_EQ(server.requestCount(QStringLiteral("/upload")), 1);
    // The upload is the first recorded request, because served() asks for the file only
    // afterwards.
    EXPECT_EQ(server.requests().first().authorization, "Bearer " + user.token.toUtf8());
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

// Every kind of failure must look the same to the caller: an empty optional and a silent log. The
// request count separates failures before the server was reached (0) from answers that could not
// be used (1).
TEST_F(UploadTest, ThePlainUploadGivesNoneAndLogsNothingWhenItFails)
{
    struct Case
    {
        const char *name;
        int status; // 0: the server's own answer
        QByteArray body;
        bool fileExists = true;
        bool serverDown = false;
        int requests = 1;
    };
    const Case cases[] = {
        { "an unreadable file sends nothing", 0, {}, false, false, 0 },
        { "a server error", 500, R"({"error":"disk_full"})" },
        { "an answer without an address", 200, R"({"status":"success"})" },
        { "an empty address", 200, R"({"file_url":""})" },
        { "an address that is not text", 200, R"({"file_url":17})" },
        { "an answer that is not JSON", 200, "<html>" },
        { "no connection", 0, {}, true, true, 0 },
    };
    const QString path = writeFile(QStringLiteral("note.txt"), "hello upload");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one server, so a canned answer or a count left by the case before would
        // leak into this one.
        server.clearControls();
        server.clearRequests();
        if (c.status != 0)
            server.answerWith(QStringLiteral("/upload"), c.status, c.body);
        if (c.serverDown)
            server.stop();
        LogCapture log;
        const QString file = c.fileExists ? path : dir.filePath(QStringLiteral("absent.txt"));
        EXPECT_EQ(runTask(api->uploadFile(file)), std::nullopt);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
        // The server comes back within the same case, so a case added after this one finds it
        // running.
        if (c.serverDown)
            server.restart();
        EXPECT_EQ(server.requestCount(QStringLiteral("/upload")), c.requests);
    }
}

// The answer's file_url is trimmed, then accepted in two forms: an http or https address with a
// host, kept as it is, or a path under /uploads/, put behind the server's own /api. So
// "/uploads/7_a.png" becomes the origin followed by "/api/uploads/7_a.png". The other values give
// no address although the upload itself was answered with 200.
TEST_F(UploadTest, OnlyAWebAddressOrTheServersOwnUploadPathCountsAsTheUploadsAddress)
{
    const QString uploads = server.origin().toString() + QStringLiteral("/api/uploads/");
    const struct
    {
        const char *name;
        QJsonValue fileUrl;
        std::optional<QString> address;
    } cases[] = {
        { "blank", QStringLiteral("   "), std::nullopt },
        { "a script", QStringLiteral("javascript:alert(document.cookie)"), std::nullopt },
        { "a local file", QStringLiteral("file:///etc/passwd"), std::nullopt },
        { "a page in the answer", QStringLiteral("data:text/html,<script>x</script>"), std::nullopt },
        { "another scheme", QStringLiteral("ftp://files.example/a.png"), std::nullopt },
        { "a web address without a host", QStringLiteral("https:///a.png"), std::nullopt },
        { "another host without a scheme", QStringLiteral("//evil.example/a.png"), std::nullopt },
        { "a relative path outside the uploads", QStringLiteral("../../etc/passwd"), std::nullopt },
        { "null", QJsonValue(QJsonValue::Null), std::nullopt },
        { "a list", QJsonArray { QStringLiteral("https://cdn.example/a.png") }, std::nullopt },
        { "the server's own path", QStringLiteral("/uploads/7_a.png"), uploads + QStringLiteral("7_a.png") },
        { "a web address elsewhere", QStringLiteral("https://cdn.example/a.png"),
            QStringLiteral("https://cdn.example/a.png") },
        { "spaces around an address", QStringLiteral("  http://cdn.example/b.png\n"),
            QStringLiteral("http://cdn.example/b.png") },
    };
    const QString path = writeFile(QStringLiteral("note.txt"), "hello upload");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearControls();
        server.answerWithJson(
            QStringLiteral("/upload"), 200, QJsonObject { { QStringLiteral("file_url"), c.fileUrl } });
        EXPECT_EQ(runTask(api->uploadFile(path)), c.address);
    }
}

// Follows one upload of 1000 bytes, sent as 600 and then 400. The server accepts a chunk only when
// its offset equals the number of bytes already held, which makes repeats and gaps detectable.
TEST_F(UploadTest, TheServerAssemblesChunksTakenOnlyAtTheOffsetItHolds)
{
    const QByteArray bytes = randomBytes(1000);
    const QJsonObject started
        = runTask(api->post(QStringLiteral("/upload/init"),
                      QJsonObject { { "filename", "clip.bin" }, { "total_size", 1000 } }))
              .toObject();
    EXPECT_EQ(started.value("status").toString(), QString("success"));
    const QString id = started.value("upload_id").toString();
    ASSERT_FALSE(id.isEmpty());

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("upload_id"), id);
    // The fallback of -1 keeps a missing offset from passing for an upload that holds 0 bytes.
    auto heldOffset = [&] {
        return runTask(api->get(QStringLiteral("/upload/status"), query))
            .toObject()
            .value("offset")
            .toInteger(-1);
    };
    EXPECT_EQ(heldOffset(), 0);
    runTask(sendChunk(id, 0, bytes.left(600)));
    EXPECT_EQ(heldOffset(), 600);

    // A repeated chunk, a gap and a chunk past the announced size are refused.
    EXPECT_EQ(failedStatus(sendChunk(id, 0, bytes.left(600))), 409);
    // Bytes 600 to 699 would be missing.
    EXPECT_EQ(failedStatus(sendChunk(id, 700, bytes.mid(700))), 409);
    // The offset is right here, but 600 + 401 bytes exceed the announced 1000, hence 400 and not
    // 409.
    EXPECT_EQ(failedStatus(sendChunk(id, 600, bytes.mid(600) + "x")), 400);
    // The refused chunks changed nothing, so the sender can go on from 600.
    EXPECT_EQ(heldOffset(), 600);

    // Another user cannot see or feed the upload.
    const TestServer::CreatedUser bob = server.createUser(QStringLiteral("bob"));
    // The client takes the token from the store, so this alone makes the next request bob's.
    secure.put(QStringLiteral("jwt_token"), bob.token);
    // The offset and bytes would be accepted from alice, so the 404 is due to the user alone.
    EXPECT_EQ(failedStatus(sendChunk(id, 600, bytes.mid(600))), 404);
    secure.put(QStringLiteral("jwt_token"), user.token);

    runTask(sendChunk(id, 600, bytes.mid(600)));
    const QJsonObject done
        = runTask(api->post(QStringLiteral("/upload/complete"), QJsonObject { { "upload_id", id } }))
              .toObject();
    const QString address = api->normalizeMediaUrl(done.value("file_url").toString());
    EXPECT_EQ(served(address), bytes);
    // The finished upload is gone.
    EXPECT_EQ(failedStatus(api->get(QStringLiteral("/upload/status"), query)), 404);
}

} // namespace
