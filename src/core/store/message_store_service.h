#pragma once

#include "core/store/chat_message.h"

#include <QList>

#include <memory>
#include <optional>

class EagerBox;
class QeltEngine;

// The only way the client reads and writes single messages and conversations
// in the box "messages". The box is looked up in the engine at each call, so
// the service works as soon as start-up has opened it and reports (in the
// log) when a wipe has deleted it.
//
// Every operation catches what fails, logs it and gives no effect or an empty
// result: a message that cannot be stored locally is still on the server.
// The engine writes synchronously, so these are plain calls.
class MessageStoreService
{
public:
    static constexpr const char *kBoxName = "messages";

    explicit MessageStoreService(QeltEngine &engine);

    // Stores the record under its id ("reactions" as JSON text, "status"
    // "sent" when it has none). A negative id is refused: a record from the
    // server must never become a local copy that the offline queue would
    // post as the user's own.
    void save(const ChatMessage &message);
    // Stores a copy that this client made of a message being sent (negative
    // id), marked as its own, under its local key.
    void saveOwnCopy(const ChatMessage &copy);
    // Swaps a local copy for the server's message: the copy goes, the
    // message is stored with "status" "sent" under its own id. Nothing
    // changes when the server's message has no id a key can hold.
    void replaceLocalId(qint64 localId, const ChatMessage &serverMessage);
    // "status" of the stored record becomes "error"; an unknown id is no error.
    void markFailed(qint64 localId);
    // This client's own local copies whose "status" is "pending" or "error",
    // by ascending id (the newest first). Nothing the server sent is pending,
    // whatever its "status" says.
    QList<ChatMessage> pendingMessages() const;
    // A group's messages, or the one-to-one messages with peerId (never a
    // group's), by ascending id, with "reactions" as an object again.
    QList<ChatMessage> loadConversation(qint64 peerId, std::optional<qint64> groupId) const;
    void deleteMessage(qint64 id);
    // Whether a record is stored under this id (false when the box cannot be read).
    bool holds(qint64 id) const;
    // Empties the box (sign-out): every stored message goes, the box stays
    // open with its files.
    void clearAll();

    // The box itself, for work on all of it at once (a history backup's
    // export and import). Throws QeltError while it is not open.
    std::shared_ptr<EagerBox> box() const;
    // The size of the box's file in bytes; 0 when it is not open or cannot
    // be measured (logged).
    qint64 fileSize() const;

    // A record of a history backup as this box keeps it. A backup is another
    // box's, perhaps another device's, and may have been written by anyone:
    // what that box kept of its own posts ("posted_body", "posted_after_id")
    // goes, and a local copy whose attachment is no http(s) address names a
    // file of the device that made it: it is kept as failed ("error"), without
    // the address and no longer as this client's own copy, so the offline
    // queue never sends it (logged without the address). Any other local copy
    // stays the user's own and is sent as the queue sends every copy: its
    // text, sealed for the conversation it belongs to.
    static ChatMessage fromBackup(ChatMessage record);

private:
    QeltEngine &m_engine;
};
