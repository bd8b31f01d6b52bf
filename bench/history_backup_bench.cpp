// Measures the history backup on the records of bench_box (100,000 by
// default), against a peer measured in the same run:
//  - export (box to file text, the key derivation apart) against plain JSON
//    of the same records plus sealing: within 2x;
//  - merge import (file text into the box, one write per record, the key
//    derivation apart) against a plain loop that opens, parses and writes
//    the same records one per write: within 1.5x.
//
// Usage: history_backup_bench [records] [directory]
#include "bench/bench_records.h"
#include "core/store/box_json.h"
#include "db/qelt.h"
#include "security/crypto/crypto_util.h"
#include "security/history_backup_service.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int repetitions = 5;

using benchrecords::makeRecords;

// --- timing ----------------------------------------------------------------

double bestOf(const std::function<void()> &prepare, const std::function<void()> &run)
{
    double best = 1e300;
    for (int i = 0; i < repetitions; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "velmora-bench-backup";
    fs::remove_all(dir);
    fs::create_directories(dir);

    QeltEngine engine;
    engine.init(dir.string());
    std::shared_ptr<EagerBox> box = engine.openBox("messages", BoxCipher(std::vector<std::uint8_t>(32, 42)));
    {
        std::vector<std::pair<Key, Value>> all;
        for (auto &[id, record] : makeRecords(count))
            all.emplace_back(Key(id), Value(std::move(record)));
        box->putAll(std::move(all));
    }
    std::printf("history_backup_bench: %d records, best of %d runs\n", count, repetitions);

    const QByteArray salt = crypto::randomBytes(HistoryBackupService::kSaltSize);
    QElapsedTimer derivation;
    derivation.start();
    const QByteArray key = HistoryBackupService::deriveKey(QStringLiteral("bench password"), salt);
    std::printf("  key derivation (Argon2id, 8 MiB, 2 passes): %.1f ms, apart from the figures below\n",
        double(derivation.nsecsElapsed()) / 1e6);

    // Export: the box read into JSON, sealed, written as the file's text.
    QString fileText;
    const double exportMs = bestOf([] {},
        [&] {
            fileText = HistoryBackupService::sealText(HistoryBackupService::recordsText(*box), key, salt);
        });
    // Peer: the same records already as JSON values, serialised, sealed and in base64.
    const QJsonArray records = HistoryBackupService::readBox(*box);
    QByteArray sealedPeer;
    const double jsonSealMs = bestOf([] {},
        [&] {
            const QByteArray json = QJsonDocument(records).toJson(QJsonDocument::Compact);
            const QByteArray nonce = crypto::randomBytes(crypto::kNonceSize);
            // As text, as any file of it is written.
            sealedPeer = crypto::chachaSeal(key, nonce, json).ciphertext.toBase64();
        });

    // Import: the file opened, every record checked, then written one per write (merge).
    const auto emptyBox = [&] { box->clear(); };
    const double importMs = bestOf(emptyBox, [&] {
        const HistoryBackupService::Sealed file = HistoryBackupService::parse(fileText);
        HistoryBackupService::restoreInto(
            *box, HistoryBackupService::open(file, key), HistoryBackupService::ImportMode::merge);
    });
    if (box->length() != std::size_t(count)) {
        std::fprintf(
            stderr, "history_backup_bench: the import wrote %zu records of %d\n", box->length(), count);
        return 1;
    }
    // Peer: the ciphertext as the file holds it (base64) decoded and opened, the
    // list parsed, one write per record; no file format, no checks.
    const HistoryBackupService::Sealed file = HistoryBackupService::parse(fileText);
    const QByteArray ciphertextText = file.ciphertext.toBase64();
    const double loopMs = bestOf(emptyBox, [&] {
        const QByteArray ciphertext = QByteArray::fromBase64(ciphertextText);
        const std::optional<QByteArray> plaintext = crypto::chachaOpen(key, file.nonce, file.mac, ciphertext);
        const QJsonArray list = QJsonDocument::fromJson(*plaintext).array();
        for (const QJsonValue &record : list)
            box->put(
                Key(record.toObject().value(QLatin1String("id")).toInteger()), boxjson::fromJson(record));
    });

    const double exportRatio = exportMs / jsonSealMs;
    const double importRatio = importMs / loopMs;
    std::printf("  export  %9.1f ms   JSON + sealing     %9.1f ms   ratio %.2f (limit 2.00) %s\n", exportMs,
        jsonSealMs, exportRatio, exportRatio <= 2.0 ? "ok" : "OVER");
    std::printf("  import  %9.1f ms   open, parse, put   %9.1f ms   ratio %.2f (limit 1.50) %s\n", importMs,
        loopMs, importRatio, importRatio <= 1.5 ? "ok" : "OVER");
    box.reset();
    fs::remove_all(dir);
    return exportRatio <= 2.0 && importRatio <= 1.5 ? 0 : 2;
}
