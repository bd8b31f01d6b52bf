#pragma once

#include "core/store/draft.h"
#include "richtext/rich_text_delta.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class Clock;
class ClockTimer;
class Preferences;
class RichTextController;

// The conversation a draft belongs to.
struct DraftConversation
{
    qint64 myId = 0;
    qint64 targetId = 0;
    qint64 groupId = 0; // 0: no group
    qint64 topicId = 0; // 0: no topic
    // A peer or group key is known, so the conversation is end-to-end
    // encrypted: the server's copy must not carry its plain text.
    bool keyKnown = false;
};

// Keeps what the user types in a composer as that conversation's draft: a
// local copy in the preferences ("draft_local_<me>_<target>_<group>_<topic>",
// the JSON of a Draft), written 300 ms after the last change, and a copy on
// the server ("/drafts") that the client never reads back.
//
// The local copy is written first; server calls run on their own and only
// log when they fail. A deletion the server did not confirm is remembered
// ("draft_server_deletions", the keys of those conversations) until a later
// deletion or save reaches the server, so that no stale draft stays there. For a conversation with a known key both texts of the
// server copy are sealed to the user's own key; when that cannot be done the
// server gets nothing.
class DraftService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 300;
    static constexpr const char *kServerDeletionsKey = "draft_server_deletions";

    // Seals a text so that only the user's own key opens it ("E2E:v1:" to the
    // user's own public key); throws when it cannot. Give a function that
    // returns the task of a member or free coroutine: a capturing coroutine
    // lambda would dangle.
    using SealForSelf = std::function<QCoro::Task<QString>(QString text)>;

    // The save waits run on `clock`, and drafts are stamped by it.
    DraftService(ApiClient &api, Preferences &preferences, Clock &clock, QObject *parent = nullptr);
    ~DraftService() override;

    void setSealForSelf(SealForSelf seal);

    static QString keyFor(const DraftConversation &conversation);

    // Saves the editor's document kSaveDelayMs after the last call. A save
    // still pending for another conversation is made at once instead of
    // being dropped, so switching chats never loses what was just typed.
    void scheduleSave(DraftConversation conversation, RichTextController &editor);
    bool isSavePending() const;

    // Writes (or, for an empty text, removes) the local copy and starts the
    // server call without waiting for it; a save pending for the same
    // conversation is dropped. The editor is read before the first
    // suspension. Throws when the local copy cannot be written.
    QCoro::Task<void> saveNow(DraftConversation conversation, const RichTextController *editor);
    // The local copy; nullopt when there is none or it cannot be read.
    QCoro::Task<std::optional<Draft>> loadLocal(DraftConversation conversation);
    // Puts the draft into the editor (its plain text when the rich text is no
    // document) and the cursor at the end.
    static void applyToEditor(const Draft &draft, RichTextController &editor);
    // Removes both copies; never throws (failures are logged). The local copy
    // and a pending save are gone before the first suspension, so a caller
    // may run the server's part beside other work.
    QCoro::Task<void> deleteDraft(DraftConversation conversation);
    // Deletes the server's copy again when an earlier deletion of it failed;
    // does nothing otherwise. Never throws.
    QCoro::Task<void> retryServerDeletion(DraftConversation conversation);

private:
    struct PendingSave
    {
        DraftConversation conversation;
        // Taken at the last change: by the time the timer fires the editor may
        // be gone, or show another conversation.
        RichTextDelta document;
    };

    void writeDraft(const DraftConversation &conversation, const RichTextDelta &document);
    void savePending();
    // Settles a save still pending before `conversation` changes: dropped when
    // it is the same conversation, made now when it is another.
    void settlePendingFor(const DraftConversation &conversation);
    QCoro::Task<void> upsertOnServer(DraftConversation conversation, QString text, QString richText);
    QCoro::Task<void> deleteOnServer(DraftConversation conversation);
    // Notes whether the server's copy of `conversation` may still be there.
    void setServerDeletionOwed(const DraftConversation &conversation, bool owed);

    ApiClient &m_api;
    Preferences &m_preferences;
    Clock &m_clock;
    ClockTimer *m_timer = nullptr;
    std::optional<PendingSave> m_pending;
    SealForSelf m_sealForSelf;
};
