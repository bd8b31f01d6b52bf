// The resumable upload against the plain one: a 64 MiB file over loopback to
// the in-process test server, each the best of a few rounds, measured in the
// same run. The chunked upload pays a request per 524288 bytes (over its own
// low-delay connection) and holds the file in memory; the target is at least
// half the plain upload's rate. The third figure sends the same 512 KiB pieces
// through Qt's HTTP client, whose requests each wait for a delayed ACK.
//
//   upload_bench [MiB] [rounds]

#include "core/async/system_clock.h"
#include "core/net/api_client.h"
#include "core/net/server_config.h"
#include "core/session/session.h"
#include "media/resumable_upload.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "server/test_server.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// MB/s (10^6 bytes) of the best round; 0 when a round gave no address.
double bestRate(
    qint64 bytes, int rounds, TestServer &server, const std::function<std::optional<QString>()> &upload)
{
    double best = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QString> address = upload();
        const qint64 ns = timer.nsecsElapsed();
        // The server keeps every body it was sent: let it go between rounds.
        server.clearRequests();
        if (!address) {
            std::fprintf(stderr, "an upload gave no address\n");
            return 0;
        }
        best = std::max(best, double(bytes) / (double(ns) / 1e9) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? std::max(1, std::atoi(argv[1])) : 64;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;

    TestServer server;
    server.start();
    const TestServer::CreatedUser user = server.createUser(QStringLiteral("bench"));
    MemoryPreferences preferences;
    MemorySecureStore secure;
    secure.put(QString(Session::kTokenKey), user.token);
    SystemClock clock;
    ApiClient api(ServerConfig::forOrigin(server.origin()), preferences, secure, clock);
    ResumableUpload resumable(api, preferences);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.bin"));
    const qint64 size = mib * 1024 * 1024;
    {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator(64);
        generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    // The same bytes as plain uploads of one chunk each: what a request per
    // 524288 bytes costs on this transport, whoever sends it.
    QStringList pieces;
    {
        QFile whole(path);
        if (!whole.open(QIODevice::ReadOnly))
            return 1;
        for (qint64 at = 0; at < size; at += ResumableUpload::kChunkSize) {
            const QString piece = dir.filePath(QStringLiteral("piece%1.bin").arg(pieces.size()));
            QFile out(piece);
            if (!out.open(QIODevice::WriteOnly) || out.write(whole.read(ResumableUpload::kChunkSize)) < 0)
                return 1;
            pieces.append(piece);
        }
    }

    const double plain = bestRate(size, rounds, server, [&] { return runTask(api.uploadFile(path)); });
    const double chunked = bestRate(size, rounds, server, [&] { return runTask(resumable.upload(path)); });
    const double perChunk = bestRate(size, rounds, server, [&]() -> std::optional<QString> {
        std::optional<QString> last;
        for (const QString &piece : pieces) {
            last = runTask(api.uploadFile(piece));
            if (!last)
                break;
        }
        return last;
    });
    const double ratio = plain > 0 ? chunked / plain : 0;
    std::printf("file: %lld MiB, best of %d rounds, loopback to the in-process test server\n",
        static_cast<long long>(mib), rounds);
    std::printf("plain upload:                 %8.1f MB/s\n", plain);
    std::printf("resumable upload:             %8.1f MB/s\n", chunked);
    std::printf("plain uploads of 512 KiB each: %7.1f MB/s (the cost of a request per chunk)\n", perChunk);
    std::printf("ratio resumable/plain: %.2f (target >= 0.50: %s)\n", ratio, ratio >= 0.5 ? "met" : "missed");
    return 0;
}
