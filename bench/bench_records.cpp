/*
 * Builds the benchmark records from one fixed-seed generator. Its draws are consumed field by
 * field in the order written, so adding, removing or reordering a random field changes the bytes
 * of everything after it.
 */
#include "bench/bench_records.h"

namespace benchrecords {

std::string randomText(std::mt19937 &random)
{
    static const std::vector<std::string> pieces = { "a", "e", "o", "t", "n", "s", "r", " ", " ", "m", "k",
        "l", ".", ",", "1", "7", "привет", "сообщение", "да", "ok", "!", "?", "👍" };
    const std::size_t length = 20 + random() % 181;
    std::string text;
    // Whole pieces are appended, so a multi-byte UTF-8 character is never split, but the text can
    // pass the drawn length: at 199 bytes of 200, an 18-byte Cyrillic word ends it at 217.
    while (text.size() < length)
        text += pieces[random() % pieces.size()];
    return text;
}

std::vector<Record> makeRecords(int count)
{
    std::mt19937 random(2024);
    std::vector<Record> records;
    records.reserve(static_cast<std::size_t>(count));
    for (int id = 1; id <= count; ++id) {
        ValueMap m;
        m.set("id", id);
        m.set("sender_id", static_cast<int>(random() % 5000));
        m.set("receiver_id", static_cast<int>(random() % 5000));
        m.set("group_id", Value());
        m.set("text", randomText(random));
        m.set("rich_text", randomText(random));
        m.set("sender_name", randomText(random));
        m.set("sender_avatar", randomText(random));
        m.set("file_url", randomText(random));
        m.set("created_at", randomText(random));
        m.set("message_type", randomText(random));
        m.set("status", randomText(random));
        m.set("reactions", randomText(random));
        m.set("is_read", static_cast<int>(random() % 2));
        m.set("is_edited", random() % 2 == 0);
        records.emplace_back(id, std::move(m));
    }
    return records;
}

} // namespace benchrecords
