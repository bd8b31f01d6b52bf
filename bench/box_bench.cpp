// Measures the box engine against SQLite on the same records, in one run:
// 100,000 message-like maps of 15 fields (texts of 20–200 characters),
// written in batches of 100; then reopened until every record is in memory.
// The limit for reopening is the raw work underneath it: AES-256-CBC
// decryption and CRC-32 over as many bytes as the box file holds.
//
// A client does not reopen warm: it opens its box once, in a fresh process,
// where every page the records land in is touched for the first time. So
// each reopen is measured twice, warm (again and again in this process) and
// cold (each in a fresh run of this program), for the box and for SQLite;
// the cold runs also give the memory the open records hold.
//
// Usage: bench_box [records] [directory]   (a directory named keeps the files)
// Each phase runs five times; the best time counts (the median for cold runs).
#include "bench/bench_records.h"
#include "db/crc32.h"
#include "db/qelt.h"

#include <openssl/evp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int batchSize = 100;
constexpr int repetitions = 5;

using benchrecords::makeRecords;
using benchrecords::Record;

// --- JSON for the SQLite peer ----------------------------------------------

void appendJsonString(std::string &out, const std::string &s)
{
    out += '"';
    for (char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendJson(std::string &out, const Value &v)
{
    if (v.isNull()) {
        out += "null";
    } else if (const auto *i = v.getIf<std::int64_t>()) {
        out += std::to_string(*i);
    } else if (const auto *d = v.getIf<double>()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", *d);
        out += buf;
    } else if (const auto *b = v.getIf<bool>()) {
        out += *b ? "true" : "false";
    } else if (const auto *s = v.getIf<std::string>()) {
        appendJsonString(out, *s);
    } else if (const auto *l = v.getIf<Value::List>()) {
        out += '[';
        for (std::size_t k = 0; k < l->size(); ++k) {
            if (k)
                out += ',';
            appendJson(out, (*l)[k]);
        }
        out += ']';
    } else if (const auto *m = v.getIf<ValueMap>()) {
        out += '{';
        bool first = true;
        for (const auto &[key, value] : *m) {
            if (!first)
                out += ',';
            first = false;
            appendJsonString(out, key.as<std::string>());
            out += ':';
            appendJson(out, value);
        }
        out += '}';
    } else {
        throw std::runtime_error("no JSON form for " + v.typeName());
    }
}

class JsonParser
{
public:
    explicit JsonParser(std::string_view text)
        : m_s(text)
    { }

    Value parse()
    {
        skipSpace();
        const char c = m_s[m_i];
        if (c == '{') {
            ++m_i;
            ValueMap m;
            skipSpace();
            if (m_s[m_i] == '}') {
                ++m_i;
                return m;
            }
            for (;;) {
                skipSpace();
                std::string key = parseString();
                skipSpace();
                ++m_i; // ':'
                m.append(std::move(key), parse());
                skipSpace();
                if (m_s[m_i++] == '}')
                    return m;
            }
        }
        if (c == '[') {
            ++m_i;
            Value::List l;
            skipSpace();
            if (m_s[m_i] == ']') {
                ++m_i;
                return l;
            }
            for (;;) {
                l.push_back(parse());
                skipSpace();
                if (m_s[m_i++] == ']')
                    return l;
            }
        }
        if (c == '"')
            return parseString();
        if (m_s.compare(m_i, 4, "null") == 0) {
            m_i += 4;
            return Value();
        }
        if (m_s.compare(m_i, 4, "true") == 0) {
            m_i += 4;
            return true;
        }
        if (m_s.compare(m_i, 5, "false") == 0) {
            m_i += 5;
            return false;
        }
        const std::size_t start = m_i;
        bool isDouble = false;
        while (m_i < m_s.size() && std::strchr("+-0123456789.eE", m_s[m_i])) {
            isDouble |= m_s[m_i] == '.' || m_s[m_i] == 'e' || m_s[m_i] == 'E';
            ++m_i;
        }
        const std::string number(m_s.substr(start, m_i - start));
        if (isDouble)
            return std::strtod(number.c_str(), nullptr);
        return static_cast<std::int64_t>(std::strtoll(number.c_str(), nullptr, 10));
    }

private:
    void skipSpace()
    {
        while (
            m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\n' || m_s[m_i] == '\t' || m_s[m_i] == '\r'))
            ++m_i;
    }

    std::string parseString()
    {
        ++m_i; // opening quote
        std::string out;
        for (;;) {
            const std::size_t run = m_s.find_first_of("\"\\", m_i);
            out.append(m_s.substr(m_i, run - m_i));
            m_i = run;
            if (m_s[m_i] == '"') {
                ++m_i;
                return out;
            }
            const char e = m_s[m_i + 1];
            m_i += 2;
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'u':
                out += static_cast<char>(std::strtol(std::string(m_s.substr(m_i, 4)).c_str(), nullptr, 16));
                m_i += 4;
                break;
            default:
                out += e;
            }
        }
    }

    std::string_view m_s;
    std::size_t m_i = 0;
};

// --- measuring -------------------------------------------------------------

double bestOf(const std::function<void()> &prepare, const std::function<void()> &run)
{
    double best = 1e300;
    for (int r = 0; r < repetitions; ++r) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void exec(sqlite3 *db, const char *sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

// --- reopening ---------------------------------------------------------------

std::shared_ptr<EagerBox> openBox(std::unique_ptr<QeltEngine> &engine, const fs::path &boxDir)
{
    const std::vector<std::uint8_t> key(32, 42);
    engine = std::make_unique<QeltEngine>();
    engine->init(boxDir);
    return engine->openBox("messages", BoxCipher(key));
}

std::vector<std::pair<std::int64_t, Value>> readSqlite(const fs::path &dbFile)
{
    std::vector<std::pair<std::int64_t, Value>> rows;
    sqlite3 *db = nullptr;
    check(sqlite3_open(dbFile.c_str(), &db), db, "open");
    sqlite3_stmt *select = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT id, record FROM messages", -1, &select, nullptr), db, "prepare");
    while (sqlite3_step(select) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(select, 1));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(select, 1));
        rows.emplace_back(sqlite3_column_int64(select, 0), JsonParser({ text, size }).parse());
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return rows;
}

// Resident memory of this process in KiB.
long residentKiB()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kib = std::atol(line + 6);
    }
    std::fclose(status);
    return kib;
}

// The child side of a cold reopen: opens what is named, prints
// "<milliseconds> <KiB resident before> <KiB resident after> <records>".
int reopenChild(const std::string &what, const fs::path &path)
{
    const long before = residentKiB();
    const auto start = std::chrono::steady_clock::now();
    std::size_t records = 0;
    std::unique_ptr<QeltEngine> engine;
    std::shared_ptr<EagerBox> box;
    std::vector<std::pair<std::int64_t, Value>> rows;
    if (what == "box" || what == "box-read") {
        box = openBox(engine, path);
        records = box->length();
        // box-read: and every value read once (they are built at their first read).
        if (what == "box-read") {
            std::size_t fields = 0;
            for (const Value &value : box->values())
                fields += value.is<ValueMap>() ? value.as<ValueMap>().size() : 1;
            if (fields == 0)
                records = 0;
        }
    } else {
        rows = readSqlite(path);
        records = rows.size();
    }
    const auto end = std::chrono::steady_clock::now();
    std::printf("%.3f %ld %ld %zu\n", std::chrono::duration<double, std::milli>(end - start).count(), before,
        residentKiB(), records);
    return 0;
}

struct ColdReopen
{
    double milliseconds = 0; // median
    double residentMiB = 0; // what the open added, median
};

// Runs this program again for each reopen, so that each one starts in a
// process that has touched none of the memory the records go to.
ColdReopen coldReopen(const char *what, const fs::path &path, std::size_t expected)
{
    std::vector<double> times;
    std::vector<double> resident;
    for (int r = 0; r < repetitions; ++r) {
        const std::string command
            = "/proc/" + std::to_string(getpid()) + "/exe --reopen " + what + " '" + path.string() + "'";
        std::FILE *child = popen(command.c_str(), "r");
        if (!child)
            throw std::runtime_error("cannot start the cold reopen");
        double ms = 0;
        long before = 0;
        long after = 0;
        std::size_t records = 0;
        const int fields = std::fscanf(child, "%lf %ld %ld %zu", &ms, &before, &after, &records);
        if (pclose(child) != 0 || fields != 4 || records != expected)
            throw std::runtime_error(std::string("the cold reopen of ") + what + " failed");
        times.push_back(ms);
        resident.push_back(static_cast<double>(after - before) / 1024.0);
    }
    std::sort(times.begin(), times.end());
    std::sort(resident.begin(), resident.end());
    return { times[times.size() / 2], resident[resident.size() / 2] };
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--reopen") == 0)
        return reopenChild(argv[2], argv[3]);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "velmora-bench-box";
    fs::create_directories(dir);
    const std::vector<std::uint8_t> key(32, 42);

    std::printf("bench_box: %d records of %zu fields, batches of %d, best of %d runs\n", count,
        count > 0 ? makeRecords(1)[0].second.size() : 0, batchSize, repetitions);
    const std::vector<Record> records = makeRecords(count);
    const fs::path boxDir = dir / "box";
    const fs::path dbFile = dir / "messages.sqlite";

    // What a phase built stays alive until the next run is prepared: freeing
    // it is not part of what is measured.
    std::unique_ptr<QeltEngine> engine;
    std::shared_ptr<EagerBox> box;
    const auto dropBox = [&] {
        box.reset();
        engine.reset();
    };

    // Box: writes.
    const double boxWrite = bestOf(
        [&] {
            dropBox();
            fs::remove_all(boxDir);
            fs::create_directories(boxDir);
        },
        [&] {
            engine = std::make_unique<QeltEngine>();
            engine->init(boxDir);
            box = engine->openBox("messages", BoxCipher(key));
            for (std::size_t i = 0; i < records.size(); i += batchSize) {
                std::vector<std::pair<Key, Value>> batch;
                batch.reserve(batchSize);
                for (std::size_t k = i; k < std::min(records.size(), i + batchSize); ++k)
                    batch.emplace_back(records[k].first, records[k].second);
                box->putAll(std::move(batch));
            }
            box->close();
        });
    dropBox();
    const auto boxBytes = fs::file_size(boxDir / "messages.qelt");

    // Box: reopen until every value is in memory (checked and decrypted;
    // a value is built from its plaintext when first read).
    const double boxReopen = bestOf(dropBox, [&] { box = openBox(engine, boxDir); });
    if (box->length() != records.size() || box->get(count / 2) != Value(records[count / 2 - 1].second))
        throw std::runtime_error("the box did not read back what was written");
    box->close();
    dropBox();
    // The same, then every value read once, as SQLite's reopen parses every row.
    std::size_t fieldSink = 0;
    const double boxReopenRead = bestOf(dropBox, [&] {
        box = openBox(engine, boxDir);
        for (const Value &value : box->values())
            fieldSink += value.as<ValueMap>().size();
    });
    box->close();
    dropBox();

    // SQLite: the same batches as transactions, records as JSON text.
    const double sqliteWrite = bestOf(
        [&] {
            for (const char *suffix : { "", "-wal", "-shm" })
                fs::remove(dbFile.string() + suffix);
        },
        [&] {
            sqlite3 *db = nullptr;
            check(sqlite3_open(dbFile.c_str(), &db), db, "open");
            exec(db, "PRAGMA journal_mode=WAL");
            // As durable as the box (which does not sync each batch): safe
            // against a crash of the program, not of the machine.
            exec(db, "PRAGMA synchronous=NORMAL");
            exec(db, "CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY, record TEXT NOT NULL)");
            sqlite3_stmt *insert = nullptr;
            check(sqlite3_prepare_v2(
                      db, "INSERT OR REPLACE INTO messages (id, record) VALUES (?, ?)", -1, &insert, nullptr),
                db, "prepare");
            std::string json;
            for (std::size_t i = 0; i < records.size(); i += batchSize) {
                exec(db, "BEGIN");
                for (std::size_t k = i; k < std::min(records.size(), i + batchSize); ++k) {
                    json.clear();
                    appendJson(json, records[k].second);
                    sqlite3_bind_int64(insert, 1, records[k].first);
                    sqlite3_bind_text(
                        insert, 2, json.data(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
                    check(sqlite3_step(insert), db, "insert");
                    sqlite3_reset(insert);
                }
                exec(db, "COMMIT");
            }
            sqlite3_finalize(insert);
            sqlite3_close(db);
        });
    const auto sqliteBytes = fs::file_size(dbFile);

    // SQLite: open, read every row and parse its JSON.
    std::vector<std::pair<std::int64_t, Value>> rows;
    const double sqliteReopen = bestOf([&] { rows = {}; }, [&] { rows = readSqlite(dbFile); });
    if (rows.size() != records.size() || rows[count / 2 - 1].second != Value(records[count / 2 - 1].second))
        throw std::runtime_error("SQLite did not read back what was written");

    const ColdReopen boxCold = coldReopen("box", boxDir, records.size());
    const ColdReopen sqliteCold = coldReopen("sqlite", dbFile, records.size());

    // The floor under a reopen: decrypting and checksumming the box's bytes.
    std::vector<std::uint8_t> cipherText(boxBytes - boxBytes % 16);
    std::mt19937 random(1);
    for (auto &b : cipherText)
        b = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> plain(cipherText.size());
    std::uint32_t crcSink = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    const std::uint8_t iv[16] = {};
    const double raw = bestOf([] {},
        [&] {
            EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv);
            EVP_CIPHER_CTX_set_padding(ctx, 0);
            int written = 0;
            EVP_DecryptUpdate(
                ctx, plain.data(), &written, cipherText.data(), static_cast<int>(cipherText.size()));
            crcSink ^= crc32(cipherText.data(), cipherText.size());
        });
    EVP_CIPHER_CTX_free(ctx);

    const auto mb = [](std::uintmax_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); };
    std::printf("box    write  %9.1f ms   file %7.1f MB\n", boxWrite, mb(boxBytes));
    std::printf("sqlite write  %9.1f ms   file %7.1f MB\n", sqliteWrite, mb(sqliteBytes));
    std::printf("box    reopen %9.1f ms warm, %9.1f ms cold, %7.1f MiB resident (%.0f bytes a record)\n",
        boxReopen, boxCold.milliseconds, boxCold.residentMiB, boxCold.residentMiB * 1048576.0 / count);
    std::printf(
        "box    reopen %9.1f ms warm, then every value read%s\n", boxReopenRead, fieldSink == 1 ? " " : "");
    std::printf("sqlite reopen %9.1f ms warm, %9.1f ms cold, %7.1f MiB resident\n", sqliteReopen,
        sqliteCold.milliseconds, sqliteCold.residentMiB);
    std::printf("raw AES-256-CBC decrypt + CRC-32 of %.1f MB: %.1f ms (%.0f MB/s)%s\n", mb(cipherText.size()),
        raw, mb(cipherText.size()) / (raw / 1000.0), crcSink == 1 ? " " : "");
    std::printf("ratio write  box/sqlite = %.2f  (target <= 0.33)\n", boxWrite / sqliteWrite);
    std::printf("ratio reopen box/sqlite = %.2f  (target <= 0.33)\n", boxReopen / sqliteReopen);
    std::printf("ratio cold reopen box/sqlite = %.2f  (target <= 0.33)\n",
        boxCold.milliseconds / sqliteCold.milliseconds);
    std::printf("ratio reopen and read box/sqlite = %.2f\n", boxReopenRead / sqliteReopen);
    std::printf("ratio reopen box/raw    = %.2f  (target <= 3.00)\n", boxReopen / raw);
    std::printf("ratio reopen and read box/raw = %.2f\n", boxReopenRead / raw);
    std::printf("ratio reopen cold/warm  = %.2f  (target <= 3.00)\n", boxCold.milliseconds / boxReopen);
    std::printf(
        "ratio size   box/sqlite = %.2f\n", static_cast<double>(boxBytes) / static_cast<double>(sqliteBytes));

    // A directory the caller named keeps the files (to profile a reopen:
    // bench_box --reopen box <directory>/box).
    if (argc > 2)
        return 0;
    fs::remove_all(boxDir);
    for (const char *suffix : { "", "-wal", "-shm" })
        fs::remove(dbFile.string() + suffix);
    return 0;
}
