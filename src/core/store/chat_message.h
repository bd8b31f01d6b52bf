#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class Key;
class Value;
class ValueMap;

// One message as a string-keyed record: the same shape on the wire, in the
// box "messages", in the bubbles and in history backups. The record is kept
// whole (keys this class does not know pass through); the readers are
// lenient, since servers and old boxes send ints as texts and flags as bools.
class ChatMessage
{
public:
    // Values of "message_type".
    static constexpr const char *kTypeText = "text";
    static constexpr const char *kTypeSilent = "silent";
    static constexpr const char *kTypeImage = "image";
    static constexpr const char *kTypeVideo = "video";
    static constexpr const char *kTypeVoice = "voice";
    static constexpr const char *kTypeVideoNote = "video_note";
    static constexpr const char *kTypeFile = "file";
    static constexpr const char *kTypeSticker = "sticker";
    static constexpr const char *kTypePoll = "poll";
    static constexpr const char *kTypeBotUi = "bot_ui";
    static constexpr const char *kTypeCallLog = "call_log";
    static constexpr const char *kTypeSystemEvent = "system_event";

    // Values of "status".
    static constexpr const char *kStatusPending = "pending";
    static constexpr const char *kStatusSent = "sent";
    static constexpr const char *kStatusDelivered = "delivered";
    static constexpr const char *kStatusError = "error";

    // Local copies (not yet accepted by the server) have negative ids, which
    // box int keys (0..4294967295) cannot hold: they live under this prefix
    // followed by the id ("local:-1718000000000").
    static constexpr const char *kLocalKeyPrefix = "local:";
    // Marks a local copy that this client made (true); the offline queue
    // sends nothing else. Kept in the box only, never sent.
    static constexpr const char *kOwnCopyKey = "own_copy";
    // A local copy written while the chat's key was known (true): it goes out
    // sealed or not at all. Kept in the box only, never sent.
    static constexpr const char *kSealedKey = "sealed";
    // The exact body of a post whose outcome is unknown (no answer came):
    // the server may hold it already, so it is looked for in the history
    // before it goes again, and then goes unchanged. Kept in the box only.
    static constexpr const char *kPostedBodyKey = "posted_body";
    // The newest server id of the conversation the client knew when it first
    // posted this copy: the copy's own server record can only have a greater
    // one. Kept in the box only.
    static constexpr const char *kPostedAfterKey = "posted_after_id";

    ChatMessage() = default;
    explicit ChatMessage(QJsonObject record)
        : m_record(std::move(record))
    { }

    const QJsonObject &json() const { return m_record; }
    QJsonObject &json() { return m_record; }

    // "id" as an integer (numeric text too); nullopt when it has none.
    std::optional<qint64> id() const;
    bool isLocal() const { return id().value_or(0) < 0; }
    qint64 senderId() const;
    std::optional<qint64> receiverId() const;
    // None when absent or null.
    std::optional<qint64> groupId() const;
    std::optional<qint64> topicId() const;
    std::optional<qint64> replyToId() const;
    QString senderName() const;
    QString text() const;
    std::optional<QString> richText() const;
    QString fileUrl() const;
    QString messageType() const;
    QString time() const;
    // The empty text when absent.
    QString status() const;
    qint64 expireIn() const;
    // The flags are 0/1 in the record; the server may send true/false.
    bool isRead() const;
    bool isPinned() const;
    bool isOneTime() const;
    bool isEdited() const;
    // An object, or the JSON text of one; anything else reads as empty.
    QJsonObject reactions() const;

    void setId(qint64 id);
    void setStatus(const QString &status);

    // The box key of a message id: the id itself, or the local-copy key for
    // a negative one. Throws std::invalid_argument for an id no key can hold.
    static Key boxKey(qint64 id);

    // The stored form: "reactions" as JSON text when it holds anything but
    // text or null, "status" set ("sent" when absent or null).
    ValueMap toBoxRecord() const;
    // A stored record; nullopt when the value is not a map.
    static std::optional<ChatMessage> fromBoxRecord(const Value &value);

    friend bool operator==(const ChatMessage &a, const ChatMessage &b) { return a.m_record == b.m_record; }

private:
    QJsonObject m_record;
};
