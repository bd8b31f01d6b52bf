// Fills the client's "messages" box with message records of the shape the
// message store writes, under the box key the client itself keeps in the
// system key store (so run the client once first, in the same session).
//
// Usage: fill_message_box <box folder> <records> [--bench-key]
// With --bench-key the box is written under bench_box's fixed key instead,
// with no key store, so that `bench_box --reopen box <box folder>` opens it
// in a fresh process (to time or profile the open alone).
//
// fill_message_box --session <user file>
// signs the client of this home (XDG_CONFIG_HOME) and key store in as the
// user a local test server wrote to the file ("<id> <name> <token>", see
// velmora_test_server --user), so that it starts at its home list.
//
// fill_message_box --load-chat <box folder> [rounds]
// times what the first chat opened right after start costs: each round, in
// fresh processes, opens the box (bench key) and loads one chat's history
// through the message store, with the values left to their first read, with
// the box's warm-up started just before, and with the warm-up finished first.
#include "core/store/chat_message.h"
#include "core/session/session.h"
#include "core/store/message_store_service.h"
#include "db/qelt.h"
#include "platform/keychain_secure_store.h"
#include "platform/settings_preferences.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

QString randomText(std::mt19937 &random)
{
    static const QStringList pieces = { "a", "e", "o", "t", "n", "s", "r", " ", " ", "m", "k", "l", ".", ",",
        "1", "7", "привет", "сообщение", "да", "ok", "!", "?", "👍" };
    const int length = 20 + int(random() % 181);
    QString text;
    while (text.toUtf8().size() < length)
        text += pieces.at(int(random() % pieces.size()));
    return text;
}

// One record as the server sends a message and the store keeps it.
ValueMap messageRecord(qint64 id, std::mt19937 &random)
{
    const qint64 sender = 1 + qint64(random() % 50);
    const QDateTime time = QDateTime::fromSecsSinceEpoch(1700000000 + id * 37, Qt::UTC);
    const QJsonObject record {
        { QStringLiteral("id"), id },
        { QStringLiteral("sender_id"), sender },
        { QStringLiteral("sender_name"), QStringLiteral("user%1").arg(sender) },
        { QStringLiteral("receiver_id"), 1 + qint64(random() % 50) },
        { QStringLiteral("group_id"), QJsonValue::Null },
        { QStringLiteral("topic_id"), QJsonValue::Null },
        { QStringLiteral("text"), randomText(random) },
        { QStringLiteral("rich_text"), QJsonValue::Null },
        { QStringLiteral("file_url"), QString() },
        { QStringLiteral("message_type"), QStringLiteral("text") },
        { QStringLiteral("time"), time.toString(Qt::ISODateWithMs) },
        { QStringLiteral("status"), QStringLiteral("sent") },
        { QStringLiteral("is_read"), int(random() % 2) },
        { QStringLiteral("reply_to_id"), QJsonValue::Null },
        { QStringLiteral("is_pinned"), 0 },
        { QStringLiteral("is_one_time"), 0 },
        { QStringLiteral("expire_in"), 0 },
        { QStringLiteral("is_edited"), 0 },
        { QStringLiteral("reactions"), QJsonObject() },
        { QStringLiteral("poll_data"), QJsonValue::Null },
    };
    return ChatMessage(record).toBoxRecord();
}

QCoro::Task<int> fill(std::filesystem::path folder, int count, bool benchKey)
{
    QByteArray key(32, char(42)); // bench_box's key
    if (!benchKey) {
        KeychainSecureStore store;
        const std::optional<QString> text = co_await store.read(QStringLiteral("qelt_key"));
        if (!text) {
            std::fprintf(
                stderr, "fill_message_box: the key store holds no box key; start the client once first\n");
            co_return 1;
        }
        key = QByteArray::fromBase64(text->toLatin1(), QByteArray::Base64UrlEncoding);
    }
    QeltEngine engine;
    engine.init(folder);
    auto box = engine.openBox("messages",
        BoxCipher(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t *>(key.data()), std::size_t(key.size()))));
    std::mt19937 random(2024);
    constexpr int batch = 1000;
    for (int first = 1; first <= count; first += batch) {
        std::vector<std::pair<Key, Value>> records;
        for (int id = first; id < first + batch && id <= count; ++id)
            records.emplace_back(ChatMessage::boxKey(id), messageRecord(id, random));
        box->putAll(std::move(records));
    }
    box->close();
    std::printf("fill_message_box: %d records\n", count);
    co_return 0;
}

QCoro::Task<int> signIn(QString userFile)
{
    QFile file(userFile);
    const QList<QByteArray> fields
        = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().split(' ') : QList<QByteArray>();
    bool ok = false;
    const qint64 id = fields.size() == 3 ? fields[0].toLongLong(&ok) : 0;
    if (!ok) {
        std::fprintf(stderr, "fill_message_box: %s does not hold \"<id> <name> <token>\"\n", qPrintable(userFile));
        co_return 1;
    }
    KeychainSecureStore store;
    co_await store.write(Session::kTokenKey, QString::fromUtf8(fields[2]));
    SettingsPreferences preferences(SettingsPreferences::defaultFilePath());
    Session session;
    session.myId = id;
    session.myName = QString::fromUtf8(fields[1]);
    session.write(preferences);
    co_return 0;
}

// Ends the program with the work's exit code once it is done.
QCoro::Task<void> exitWhenDone(QCoro::Task<int> work)
{
    int code = 1;
    try {
        code = co_await std::move(work);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fill_message_box: %s\n", e.what());
    }
    QCoreApplication::exit(code);
}

// --- the first chat after start ---------------------------------------------

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One fresh process: mode "lazy", "started" or "finished". Prints the open,
// the chat's load and the warm-up (ms), and the messages loaded.
int loadChatOnce(const std::string &mode, const std::filesystem::path &folder)
{
    const std::vector<std::uint8_t> key(32, 42); // bench_box's key
    QeltEngine engine;
    engine.init(folder);
    const Clock::time_point opening = Clock::now();
    auto box = engine.openBox(MessageStoreService::kBoxName, BoxCipher(key));
    const double open = msSince(opening);
    double warmUp = 0;
    if (mode != "lazy") {
        const Clock::time_point warming = Clock::now();
        box->prebuildValues();
        if (mode == "finished") {
            box->waitForPrebuiltValues();
            warmUp = msSince(warming);
        }
    }
    const Clock::time_point loading = Clock::now();
    const QList<ChatMessage> chat = MessageStoreService(engine).loadConversation(1, std::nullopt);
    const double load = msSince(loading);
    std::printf("%.2f %.2f %.2f %lld\n", open, load, warmUp, static_cast<long long>(chat.size()));
    return chat.isEmpty() ? 1 : 0;
}

struct ChatRun
{
    double open = 0, load = 0, warmUp = 0;
    long long messages = 0;
};

ChatRun runChild(const std::string &mode, const std::filesystem::path &folder)
{
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --load-chat-once " + mode + " '"
        + folder.string() + "'";
    FILE *child = ::popen(command.c_str(), "r");
    if (!child)
        throw std::runtime_error("cannot start a round");
    ChatRun run;
    const int read = std::fscanf(child, "%lf %lf %lf %lld", &run.open, &run.load, &run.warmUp, &run.messages);
    if (::pclose(child) != 0 || read != 4)
        throw std::runtime_error("the round " + mode + " failed");
    return run;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int loadChat(const std::filesystem::path &folder, int rounds)
{
    const std::vector<std::string> modes { "lazy", "started", "finished" };
    std::vector<std::vector<ChatRun>> runs(modes.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t m = 0; m < modes.size(); ++m)
            runs[m].push_back(runChild(modes[m], folder));
    }
    std::vector<double> loads;
    for (std::size_t m = 0; m < modes.size(); ++m) {
        std::vector<double> open, load, warmUp;
        for (const ChatRun &run : runs[m]) {
            open.push_back(run.open);
            load.push_back(run.load);
            warmUp.push_back(run.warmUp);
        }
        loads.push_back(median(load));
        std::printf("%-8s open %8.1f ms, first chat (%lld messages) %8.1f ms", modes[m].c_str(), median(open),
            runs[m].front().messages, median(load));
        if (modes[m] == "finished")
            std::printf(", warm-up %8.1f ms", median(warmUp));
        std::printf("  (medians of %d)\n", rounds);
    }
    std::printf("ratio first chat started/lazy  = %.2f\n", loads[1] / loads[0]);
    std::printf("ratio first chat finished/lazy = %.2f\n", loads[2] / loads[0]);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        if (argc == 4 && std::strcmp(argv[1], "--load-chat-once") == 0)
            return loadChatOnce(argv[2], argv[3]);
        if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--load-chat") == 0)
            return loadChat(argv[2], argc == 4 ? std::max(1, std::atoi(argv[3])) : 7);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fill_message_box: %s\n", e.what());
        return 1;
    }
    QCoreApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--session") == 0) {
        const QString userFile = QString::fromLocal8Bit(argv[2]);
        QTimer::singleShot(0, &application, [userFile] { exitWhenDone(signIn(userFile)); });
        return QCoreApplication::exec();
    }
    const bool benchKey = argc == 4 && std::strcmp(argv[3], "--bench-key") == 0;
    if (argc != 3 && !benchKey) {
        std::fprintf(stderr,
            "usage: fill_message_box <box folder> <records> [--bench-key]\n"
            "       fill_message_box --session <user file>\n"
            "       fill_message_box --load-chat <box folder> [rounds]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int count = std::atoi(argv[2]);
    QTimer::singleShot(0, &application, [&] { exitWhenDone(fill(folder, count, benchKey)); });
    return QCoreApplication::exec();
}
