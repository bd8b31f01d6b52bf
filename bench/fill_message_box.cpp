// Fills the client's "messages" box with message records of the shape the
// message store writes, under the box key the client itself keeps in the
// system key store (so run the client once first, in the same session).
//
// Usage: fill_message_box <box folder> <records> [--bench-key]
// With --bench-key the box is written under bench_box's fixed key instead,
// with no key store, so that `bench_box --reopen box <box folder>` opens it
// in a fresh process (to time or profile the open alone).
#include "core/store/chat_message.h"
#include "db/qelt.h"
#include "platform/keychain_secure_store.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const bool benchKey = argc == 4 && std::strcmp(argv[3], "--bench-key") == 0;
    if (argc != 3 && !benchKey) {
        std::fprintf(stderr, "usage: fill_message_box <box folder> <records> [--bench-key]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int count = std::atoi(argv[2]);
    QTimer::singleShot(0, &application, [&] {
        [](std::filesystem::path folder, int count, bool benchKey) -> QCoro::Task<void> {
            int code = 1;
            try {
                code = co_await fill(folder, count, benchKey);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "fill_message_box: %s\n", e.what());
            }
            QCoreApplication::exit(code);
        }(folder, count, benchKey);
    });
    return QCoreApplication::exec();
}
