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
// Like is compared with like: the box's open leaves each value to be built at
// its first read, so it is set against SQLite rows read as text (lazy), and
// the open with every value read against rows parsed from JSON (eager; the
// target is on this pair). The open decodes on as many threads as the
// process may use, so the raw floor runs on as many (the one-thread figures
// are printed beside).
//
// Usage: bench_box [records] [directory]   (a directory named keeps the files)
// Peers run interleaved, one run of each per round, five rounds; every figure
// is the median of its rounds (cold runs included), so that a change of the
// machine's load falls on both sides of a ratio alike.
#include "bench/bench_records.h"
#include "bench/bench_stats.h"
#include "db/crc32.h"
#include "db/frame_file_parser.h"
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
#include <thread>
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

// One side of a comparison: what is made ready untimed, then what is timed.
struct Phase
{
    std::function<void()> prepare;
    std::function<void()> run;
};


double timed(const std::function<void()> &run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Runs every phase once per round, in turn, and answers each one's median
// (and, in `best`, each one's best time, the statistic of earlier runs).
std::vector<double> interleaved(const std::vector<Phase> &phases, std::vector<double> *best = nullptr)
{
    std::vector<std::vector<double>> times(phases.size());
    for (int r = 0; r < repetitions; ++r) {
        for (std::size_t p = 0; p < phases.size(); ++p) {
            phases[p].prepare();
            times[p].push_back(timed(phases[p].run));
        }
    }
    std::vector<double> medians;
    for (const auto &t : times) {
        medians.push_back(benchstats::median(t));
        if (best)
            best->push_back(*std::min_element(t.begin(), t.end()));
    }
    return medians;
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

// Every value of the box built once, as a reader of all of them would.
std::size_t readEveryValue(EagerBox &box)
{
    std::size_t fields = 0;
    for (const Value &value : box.values())
        fields += value.is<ValueMap>() ? value.as<ValueMap>().size() : 1;
    return fields;
}

// Rows of the SQLite peer: kept as their JSON text (the lazy peer of the
// box's open) or parsed (the eager peer of the open with every value read).
struct SqliteRows
{
    std::vector<std::pair<std::int64_t, std::string>> texts;
    std::vector<std::pair<std::int64_t, Value>> values;
    std::size_t size() const { return texts.size() + values.size(); }
};

SqliteRows readSqlite(const fs::path &dbFile, bool parse)
{
    SqliteRows rows;
    sqlite3 *db = nullptr;
    check(sqlite3_open(dbFile.c_str(), &db), db, "open");
    sqlite3_stmt *select = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT id, record FROM messages", -1, &select, nullptr), db, "prepare");
    while (sqlite3_step(select) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(select, 1));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(select, 1));
        if (parse)
            rows.values.emplace_back(sqlite3_column_int64(select, 0), JsonParser({ text, size }).parse());
        else
            rows.texts.emplace_back(sqlite3_column_int64(select, 0), std::string(text, size));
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

// The child side of a cold reopen: opens what is named (box, box-read,
// sqlite-text, sqlite), prints
// "<milliseconds> <KiB resident before> <KiB resident after> <records>".
int reopenChild(const std::string &what, const fs::path &path)
{
    const long before = residentKiB();
    const auto start = std::chrono::steady_clock::now();
    std::size_t records = 0;
    std::unique_ptr<QeltEngine> engine;
    std::shared_ptr<EagerBox> box;
    SqliteRows rows;
    if (what == "box" || what == "box-read") {
        box = openBox(engine, path);
        records = box->length();
        if (what == "box-read" && readEveryValue(*box) == 0)
            records = 0;
    } else {
        rows = readSqlite(path, what == "sqlite");
        records = rows.size();
    }
    const auto end = std::chrono::steady_clock::now();
    std::printf("%.3f %ld %ld %zu\n", std::chrono::duration<double, std::milli>(end - start).count(), before,
        residentKiB(), records);
    return 0;
}

struct ColdReopen
{
    double milliseconds = 0;
    double residentMiB = 0; // what the open added
};

// Runs this program again for one reopen, so that it starts in a process
// that has touched none of the memory the records go to.
ColdReopen coldReopen(const char *what, const fs::path &path, std::size_t expected)
{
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
    return { ms, static_cast<double>(after - before) / 1024.0 };
}

// The floor under a reopen: decrypting and checksumming the box's bytes,
// cut into `threads` parts decrypted side by side (CBC decrypts in parallel;
// each part has an IV of its own here, as each frame has in the box).
class RawFloor
{
public:
    RawFloor(std::size_t bytes, const std::vector<std::uint8_t> &key)
        : m_key(key)
        , m_cipherText(bytes - bytes % 16)
        , m_plain(m_cipherText.size())
    {
        std::mt19937 random(1);
        for (auto &b : m_cipherText)
            b = static_cast<std::uint8_t>(random());
    }

    std::size_t bytes() const { return m_cipherText.size(); }

    void run(unsigned threads)
    {
        const std::size_t blocks = m_cipherText.size() / 16;
        std::vector<std::thread> workers;
        std::vector<std::uint32_t> crcs(threads);
        for (unsigned t = 0; t < threads; ++t) {
            const std::size_t from = blocks * t / threads * 16;
            const std::size_t to = blocks * (t + 1) / threads * 16;
            const auto part = [this, from, to, &crcs, t] { crcs[t] = decrypt(from, to); };
            if (t + 1 == threads)
                part();
            else
                workers.emplace_back(part);
        }
        for (std::thread &worker : workers)
            worker.join();
        for (std::uint32_t crc : crcs)
            m_sink ^= crc;
    }

    std::uint32_t sink() const { return m_sink; }

private:
    std::uint32_t decrypt(std::size_t from, std::size_t to)
    {
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        const std::uint8_t iv[16] = {};
        EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, m_key.data(), iv);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        int written = 0;
        EVP_DecryptUpdate(
            ctx, m_plain.data() + from, &written, m_cipherText.data() + from, static_cast<int>(to - from));
        EVP_CIPHER_CTX_free(ctx);
        return crc32(m_cipherText.data() + from, to - from);
    }

    std::vector<std::uint8_t> m_key;
    std::vector<std::uint8_t> m_cipherText;
    std::vector<std::uint8_t> m_plain;
    std::uint32_t m_sink = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--reopen") == 0)
        return reopenChild(argv[2], argv[3]);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "velmora-bench-box";
    fs::create_directories(dir);
    const std::vector<std::uint8_t> key(32, 42);

    std::printf("bench_box: %d records of %zu fields, batches of %d, medians of %d interleaved rounds\n", count,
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
    SqliteRows rows;
    const auto removeSqlite = [&] {
        rows = {};
        for (const char *suffix : { "", "-wal", "-shm" })
            fs::remove(dbFile.string() + suffix);
    };

    // Writes: the box, and SQLite with the same batches as transactions,
    // records as JSON text.
    const Phase boxWrite { [&] {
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
        } };
    const Phase sqliteWrite { removeSqlite, [&] {
                                 sqlite3 *db = nullptr;
                                 check(sqlite3_open(dbFile.c_str(), &db), db, "open");
                                 exec(db, "PRAGMA journal_mode=WAL");
                                 // As durable as the box (which does not sync each batch): safe
                                 // against a crash of the program, not of the machine.
                                 exec(db, "PRAGMA synchronous=NORMAL");
                                 exec(db,
                                     "CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY, record TEXT NOT "
                                     "NULL)");
                                 sqlite3_stmt *insert = nullptr;
                                 check(sqlite3_prepare_v2(db,
                                           "INSERT OR REPLACE INTO messages (id, record) VALUES (?, ?)", -1,
                                           &insert, nullptr),
                                     db, "prepare");
                                 std::string json;
                                 for (std::size_t i = 0; i < records.size(); i += batchSize) {
                                     exec(db, "BEGIN");
                                     for (std::size_t k = i; k < std::min(records.size(), i + batchSize); ++k) {
                                         json.clear();
                                         appendJson(json, records[k].second);
                                         sqlite3_bind_int64(insert, 1, records[k].first);
                                         sqlite3_bind_text(insert, 2, json.data(), static_cast<int>(json.size()),
                                             SQLITE_TRANSIENT);
                                         check(sqlite3_step(insert), db, "insert");
                                         sqlite3_reset(insert);
                                     }
                                     exec(db, "COMMIT");
                                 }
                                 sqlite3_finalize(insert);
                                 sqlite3_close(db);
                             } };
    const std::vector<double> writes = interleaved({ boxWrite, sqliteWrite });
    dropBox();
    rows = {};
    const auto boxBytes = fs::file_size(boxDir / "messages.qelt");
    const auto sqliteBytes = fs::file_size(dbFile);

    // Warm reopens, cold reopens (each in a fresh run of this program, with
    // the memory the open records hold) and the raw floor, all interleaved.
    const unsigned threads = FrameFileParser::defaultThreads(static_cast<std::int64_t>(boxBytes));
    RawFloor raw(boxBytes, key);
    std::size_t fieldSink = 0;
    const char *const coldKinds[4] = { "box", "sqlite-text", "box-read", "sqlite" };
    std::vector<double> coldMs[4];
    std::vector<double> coldMiB[4];
    std::vector<Phase> phases {
        { dropBox, [&] { box = openBox(engine, boxDir); } },
        { [&] { rows = {}; }, [&] { rows = readSqlite(dbFile, false); } },
        { dropBox,
            [&] {
                box = openBox(engine, boxDir);
                fieldSink += readEveryValue(*box);
            } },
        { [&] { rows = {}; }, [&] { rows = readSqlite(dbFile, true); } },
        { [] {}, [&] { raw.run(threads); } },
        { [] {}, [&] { raw.run(1); } },
    };
    // A cold run's time is the one the child measured, without its start;
    // the box is closed for it (it is locked while open).
    for (int k = 0; k < 4; ++k) {
        phases.push_back({ dropBox, [&, k] {
                              const ColdReopen run = coldReopen(coldKinds[k], k % 2 ? dbFile : boxDir, records.size());
                              coldMs[k].push_back(run.milliseconds);
                              coldMiB[k].push_back(run.residentMiB);
                          } });
    }
    std::vector<double> bestReopens;
    const std::vector<double> reopens = interleaved(phases, &bestReopens);
    box = openBox(engine, boxDir);
    if (box->length() != records.size() || box->get(count / 2) != Value(records[count / 2 - 1].second))
        throw std::runtime_error("the box did not read back what was written");
    box->close();
    dropBox();
    const SqliteRows parsed = readSqlite(dbFile, true);
    if (parsed.size() != records.size()
        || parsed.values[count / 2 - 1].second != Value(records[count / 2 - 1].second))
        throw std::runtime_error("SQLite did not read back what was written");

    const double boxLazy = reopens[0], sqliteText = reopens[1], boxEager = reopens[2], sqliteParsed = reopens[3];
    const double rawN = reopens[4], raw1 = reopens[5];
    const double boxLazyCold = benchstats::median(coldMs[0]), sqliteTextCold = benchstats::median(coldMs[1]);
    const double boxEagerCold = benchstats::median(coldMs[2]), sqliteParsedCold = benchstats::median(coldMs[3]);

    const auto mb = [](std::uintmax_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); };
    std::printf("box    write  %9.1f ms   file %7.1f MB\n", writes[0], mb(boxBytes));
    std::printf("sqlite write  %9.1f ms   file %7.1f MB\n", writes[1], mb(sqliteBytes));
    std::printf("box    reopen, values built at first read  %9.1f ms warm, %9.1f ms cold, %7.1f MiB resident "
                "(%.0f bytes a record)\n",
        boxLazy, boxLazyCold, benchstats::median(coldMiB[0]), benchstats::median(coldMiB[0]) * 1048576.0 / count);
    std::printf("sqlite reopen, rows as text, unparsed      %9.1f ms warm, %9.1f ms cold, %7.1f MiB resident\n",
        sqliteText, sqliteTextCold, benchstats::median(coldMiB[1]));
    std::printf("box    reopen, every value read            %9.1f ms warm, %9.1f ms cold, %7.1f MiB resident%s\n",
        boxEager, boxEagerCold, benchstats::median(coldMiB[2]), fieldSink == 1 ? " " : "");
    std::printf("sqlite reopen, every row parsed            %9.1f ms warm, %9.1f ms cold, %7.1f MiB resident\n",
        sqliteParsed, sqliteParsedCold, benchstats::median(coldMiB[3]));
    std::printf("raw AES-256-CBC decrypt + CRC-32 of %.1f MB: %.1f ms on %u thread%s (the open's), %.1f ms on "
                "one%s\n",
        mb(raw.bytes()), rawN, threads, threads == 1 ? "" : "s", raw1, raw.sink() == 1 ? " " : "");
    std::printf("ratio write  box/sqlite = %.2f  (target <= 0.33)\n", writes[0] / writes[1]);
    std::printf("ratio reopen eager box/sqlite (every value read / every row parsed), warm = %.2f  (target <= "
                "0.33)\n",
        boxEager / sqliteParsed);
    std::printf("ratio reopen eager box/sqlite, cold = %.2f  (target <= 0.33)\n", boxEagerCold / sqliteParsedCold);
    std::printf("ratio reopen lazy box/sqlite (values at first read / rows unparsed), warm = %.2f, cold = %.2f\n",
        boxLazy / sqliteText, boxLazyCold / sqliteTextCold);
    std::printf("ratio reopen box/raw, both on %u thread%s = %.2f  (target <= 3.00)\n", threads,
        threads == 1 ? "" : "s", boxLazy / rawN);
    std::printf("ratio reopen box/raw on one thread (the open on %u, the floor on one) = %.2f\n", threads,
        boxLazy / raw1);
    std::printf("ratio reopen and read box/raw, both on %u thread%s = %.2f\n", threads, threads == 1 ? "" : "s",
        boxEager / rawN);
    std::printf("ratio reopen cold/warm, medians of interleaved runs = %.2f  (target <= 3.00)\n",
        boxLazyCold / boxLazy);
    // The same runs read as they were before: the lazy open against parsed
    // rows, the floor on one thread, a median cold run against the best warm one.
    std::printf("earlier measures, for comparison: reopen box/sqlite %.2f, box/raw %.2f, cold/warm %.2f\n",
        bestReopens[0] / bestReopens[3], bestReopens[0] / bestReopens[5], boxLazyCold / bestReopens[0]);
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
