// Measuring the client's temporary folder as the data management page does
// (a walk in slices of 300 entries, the event loop turning between slices)
// against a plain std::filesystem::recursive_directory_iterator sum of the
// same tree, rounds interleaved, medians compared. Target: at most 1.5x.
//
//   cache_size_bench [files] [folders] [rounds]

#include "bench/bench_stats.h"
#include "core/async/next_turn.h"
#include "core/cache/client_temp_folder.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// The same slice as the page's.
constexpr int kEntriesPerTurn = 300;

// Each step that reports more work is followed by a trip through the event loop, so the measured
// time includes those turns. The folder and owner are held by reference across the suspensions and
// must outlive the task.
QCoro::Task<qint64> walkInSlices(const ClientTempFolder &folder, QObject &owner)
{
    ClientTempFolder::SizeWalk walk(folder);
    while (walk.step(kEntriesPerTurn))
        co_await nextTurn(owner);
    co_return walk.total();
}

// Uses the error-code overloads, so a failure ends the sum early instead of throwing; main then
// sees the short total as a mismatch.
qint64 plainSum(const std::filesystem::path &root)
{
    qint64 total = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;
        // is_regular_file follows links, so the second test is what keeps a link to a file from
        // being counted.
        if (it->is_regular_file(error) && !it->is_symlink(error))
            total += qint64(it->file_size(error));
    }
    return total;
}


} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number. Raising each argument to at least 1 keeps the
    // modulo by folders valid and gives the medians at least one sample.
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const int folders = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;

    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    const QString root = scratch.filePath(QStringLiteral("velmora-bench"));
    ClientTempFolder folder(root);
    qint64 written = 0;
    for (int i = 0; i < files; ++i) {
        const QString dir = root + QStringLiteral("/images/f") + QString::number(i % folders);
        // The first files visit each folder once, so later ones find theirs made: with 200
        // folders, file 200 goes to f0, created for file 0.
        if (i < folders)
            QDir().mkpath(dir);
        QFile file(dir + QStringLiteral("/") + QString::number(i) + QStringLiteral(".bin"));
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write the tree\n");
            return 1;
        }
        // Sizes cycle from 64 to 575 bytes: file 511 gets 575 and file 512 gets 64 again. Their
        // sum is the total both measurements must reproduce.
        const QByteArray bytes(64 + i % 512, 'x');
        file.write(bytes);
        written += bytes.size();
    }

    QObject owner;
    std::vector<double> walkMs, plainMs;
    for (int round = 0; round < rounds; ++round) {
        // Interleaved, so that a change of load touches both alike.
        QElapsedTimer timer;
        timer.start();
        const qint64 walked = runTask(walkInSlices(folder, owner));
        walkMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        const qint64 summed = plainSum(root.toStdString());
        plainMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        // A measurement that missed files would look faster than it is, so any difference from the
        // written total ends the run without a ratio.
        if (walked != written || summed != written) {
            std::fprintf(stderr, "sizes differ: walk %lld, plain %lld, written %lld\n", (long long)walked,
                (long long)summed, (long long)written);
            return 1;
        }
    }
    const double walk = benchstats::median(walkMs);
    const double plain = benchstats::median(plainMs);
    std::printf("%d files in %d folders, %d rounds (medians)\n", files, folders, rounds);
    std::printf("cacheSize (slices of %d, loop turning): %.2f ms\n", kEntriesPerTurn, walk);
    std::printf("recursive_directory_iterator sum:       %.2f ms\n", plain);
    // The verdict is only printed: 15 ms against 10 ms gives 1.50 and counts as met, while a
    // missed target still exits with 0.
    std::printf("ratio %.2f (target at most 1.5): %s\n", walk / plain, walk / plain <= 1.5 ? "met" : "NOT met");
    return 0;
}
