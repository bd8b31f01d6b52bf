// A client killed in the middle of a chunked upload continues it at its
// next start, from the offset the server holds.
#include "media/media_services.h"
#include "media/resumable_upload.h"
#include "support/test_client.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr qint64 kChunk = ResumableUpload::kChunkSize;

TEST(UploadAfterAKill, AClientKilledMidUploadResumesAtItsNextStartAndTheServerHoldsTheExactFile)
{
    TestServer server;
    server.start();
    auto client = std::make_unique<TestClient>(server, QStringLiteral("alice"), false, nullptr, true);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("film.mp4"));
    QByteArray bytes(5 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(5);
    for (char &c : bytes)
        c = char(generator.generate());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QFileInfo info(path);
    const QString key
        = ResumableUpload::storageKey(path, info.size(), info.lastModified().toMSecsSinceEpoch());

    // The first run gets four chunks through; the fifth never gets an answer.
    server.stallAfter(QStringLiteral("/upload/chunk"), 4);
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral(VELMORA_UPLOAD_CLIENT),
        { server.origin().toString(), client->user.token, client->preferencesPath(), path });
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.stalledCount() == 1; }, 60000))
        << "the first run never reached its fifth chunk";
    first.kill(); // SIGKILL: nothing of the program runs any more
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
    server.clearControls();

    client = TestClient::restart(server, std::move(client));
    Preferences &preferences = client->context->preferences();
    EXPECT_EQ(preferences.getInt(key + QStringLiteral("_offset")), std::optional<qint64>(4 * kChunk));
    installMediaServices(*client->context);
    const std::optional<QString> address = runTask(resumableUpload(*client->context).upload(path));
    ASSERT_TRUE(address);

    // One upload on the server, asked for its offset once; every chunk sent
    // once except the one in flight at the kill.
    EXPECT_EQ(server.requestCount(QStringLiteral("/upload/init")), 1);
    EXPECT_EQ(server.requestCount(QStringLiteral("/upload/status")), 1);
    std::map<qint64, int> sent;
    static const QRegularExpression rule(QStringLiteral("name=\"offset\"\r\n\r\n(\\d+)\r\n"));
    for (const TestServer::RecordedRequest &request : server.requests()) {
        if (request.path == QStringLiteral("/upload/chunk"))
            ++sent[rule.match(QString::fromLatin1(request.body)).captured(1).toLongLong()];
    }
    ASSERT_EQ(sent.size(), 10u);
    int twice = 0;
    for (const auto &[offset, times] : sent) {
        EXPECT_EQ(offset % kChunk, 0) << offset;
        EXPECT_LE(times, 2) << offset;
        twice += times == 2 ? 1 : 0;
    }
    EXPECT_LE(twice, 1);
    // Multipart framing aside, no more than the file and the repeated chunk.
    EXPECT_LE(server.bytesReceived(QStringLiteral("/upload/chunk")), bytes.size() + kChunk + 11 * 1024);
    EXPECT_FALSE(preferences.getString(key + QStringLiteral("_id")));
    EXPECT_FALSE(preferences.getInt(key + QStringLiteral("_offset")));

    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(*address))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(QCryptographicHash::hash(reply->readAll(), QCryptographicHash::Sha256),
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

} // namespace
