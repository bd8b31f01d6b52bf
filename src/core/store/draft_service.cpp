/*
 * Keeps one draft per conversation in the preferences and mirrors it to the server. scheduleSave
 * holds a snapshot until the timer runs out, saveNow writes at once, and both end in writeDraft,
 * which stores locally and then starts a detached server call. The service has a single pending
 * slot, so scheduleSave, saveNow and deleteDraft settle it first, or an older snapshot could later
 * overwrite their result. A server deletion that failed is noted in the preferences until a later
 * deletion or save gets through.
 */
#include "core/store/draft_service.h"

#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/core_log.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "platform/preferences.h"
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_delta_error.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <stdexcept>

namespace {

// The Delta of a stored rich text; nullopt unless it is a list of operations
// that make a document.
std::optional<RichTextDelta> documentFrom(const QString &richText)
{
    QJsonParseError error {};
    const QJsonDocument parsed = QJsonDocument::fromJson(richText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !parsed.isArray())
        return std::nullopt;
    try {
        return RichTextDelta::fromJsonValue(parsed.array());
    } catch (const RichTextDeltaError &) {
        return std::nullopt;
    }
}

} // namespace

DraftService::DraftService(ApiClient &api, Preferences &preferences, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_preferences(preferences)
    , m_clock(clock)
    , m_timer(clock.createTimer(this))
{
    connect(m_timer, &ClockTimer::timeout, this, &DraftService::savePending);
}

DraftService::~DraftService() = default;

void DraftService::setSealForSelf(SealForSelf seal)
{
    m_sealForSelf = std::move(seal);
}

// User 7's chat with 42, without group or topic, gives "draft_local_7_42_0_0". The list of owed
// server deletions holds the same text, so another format would lose both the stored drafts and
// those notes. keyKnown is not part of it.
QString DraftService::keyFor(const DraftConversation &conversation)
{
    return QStringLiteral("draft_local_%1_%2_%3_%4")
        .arg(conversation.myId)
        .arg(conversation.targetId)
        .arg(conversation.groupId)
        .arg(conversation.topicId);
}

void DraftService::scheduleSave(DraftConversation conversation, RichTextController &editor)
{
    // A further call for the same conversation drops the earlier snapshot and starts the delay
    // anew, so steady typing leads to one write after a pause of kSaveDelayMs.
    settlePendingFor(conversation);
    m_pending = PendingSave { conversation, editor.document() };
    m_timer->start(kSaveDelayMs);
}

bool DraftService::isSavePending() const
{
    return m_pending.has_value();
}

// A snapshot of the same conversation is dropped, as the caller is about to write or delete
// something newer. One of another conversation is written now, since nothing else would save it
// once the slot is reused.
void DraftService::settlePendingFor(const DraftConversation &conversation)
{
    if (!m_pending)
        return;
    if (keyFor(m_pending->conversation) == keyFor(conversation)) {
        m_timer->stop();
        m_pending.reset();
    } else {
        savePending();
    }
}

void DraftService::savePending()
{
    // settlePendingFor() can come here before the time is up; the timer must not fire later for a
    // save already done.
    m_timer->stop();
    if (!m_pending)
        return;
    const PendingSave pending = std::move(*m_pending);
    // The slot is emptied before the write: a save that throws is given up with a warning and not
    // tried again.
    m_pending.reset();
    try {
        writeDraft(pending.conversation, pending.document);
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "DraftService: the draft could not be saved:" << error.what();
    }
}

QCoro::Task<void> DraftService::saveNow(DraftConversation conversation, const RichTextController *editor)
{
    if (!editor)
        throw std::invalid_argument("DraftService: saveNow needs an editor");
    // Nothing is awaited before the write and a QCoro task starts running at once, so the local
    // copy is stored when the call returns. Unlike savePending(), a failure here reaches the
    // caller through the task.
    settlePendingFor(conversation);
    writeDraft(conversation, editor->document());
    co_return;
}

void DraftService::writeDraft(const DraftConversation &conversation, const RichTextDelta &document)
{
    const QString plain = document.toPlainText().trimmed();
    const QString key = keyFor(conversation);
    // A text of blanks and line breaks alone trims to nothing and counts as no draft: the local
    // copy goes and the server is asked to delete its own.
    if (plain.isEmpty()) {
        m_preferences.remove(key);
        detach(deleteOnServer(conversation), QStringLiteral("DraftService: the server's copy"));
        return;
    }

    Draft draft;
    draft.myId = conversation.myId;
    draft.targetId = conversation.targetId;
    draft.groupId = conversation.groupId;
    draft.topicId = conversation.topicId;
    draft.text = plain;
    draft.richText = document.toJson();
    draft.updatedAt = m_clock.now();
    // The local copy comes first; if storing it throws, no server call is started.
    m_preferences.setString(key, QString::fromUtf8(json::compact(draft.toJson())));
    detach(upsertOnServer(conversation, plain, *draft.richText),
        QStringLiteral("DraftService: the server's copy"));
}

// The arguments are taken by value because the coroutine goes on after writeDraft has returned and
// its locals are gone.
QCoro::Task<void> DraftService::upsertOnServer(DraftConversation conversation, QString text, QString richText)
{
    // Runs on its own: everything is caught here.
    const LifeGuard self(this);
    if (conversation.keyKnown) {
        // A copy, so that setSealForSelf() called during the waits below cannot replace the
        // function in use.
        const SealForSelf seal = m_sealForSelf;
        if (!seal) {
            qCWarning(
                lcCore, "DraftService: the draft stays on this device: nothing can seal it for the server");
            co_return;
        }
        try {
            // Both texts have to be sealed before either is sent: if the second fails, the first
            // is not sent alone.
            text = co_await seal(std::move(text));
            richText = co_await seal(std::move(richText));
        } catch (const std::exception &error) {
            qCWarning(lcCore).noquote()
                << "DraftService: the draft stays on this device: it could not be sealed:" << error.what();
            co_return;
        }
        // The service may have been destroyed during the waits, and m_api is reached through it.
        if (!self.alive())
            co_return;
    }
    try {
        co_await m_api.upsertDraft(conversation.targetId, conversation.groupId, conversation.topicId,
            std::move(text), std::move(richText));
        // The save replaced whatever copy a failed deletion left.
        if (self.alive())
            setServerDeletionOwed(conversation, false);
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "DraftService: Облачная синхронизация черновика пропущена (офлайн):"
                                    << error.what();
    }
}

QCoro::Task<void> DraftService::deleteOnServer(DraftConversation conversation)
{
    const LifeGuard self(this);
    bool deleted = false;
    try {
        co_await m_api.deleteDraft(conversation.targetId, conversation.groupId, conversation.topicId);
        deleted = true;
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "DraftService: Облачное удаление черновика пропущено (офлайн):"
                                    << error.what();
    }
    // A failure puts the conversation on the owed list and a success takes it off, unless the
    // service went away during the call.
    if (self.alive())
        setServerDeletionOwed(conversation, !deleted);
}

QCoro::Task<void> DraftService::retryServerDeletion(DraftConversation conversation)
{
    const QStringList owed = m_preferences.getStringList(QString::fromLatin1(kServerDeletionsKey)).value_or(QStringList());
    // Without a noted failure no request is made. If this attempt fails as well, the note stays
    // for the next call.
    if (owed.contains(keyFor(conversation)))
        co_await deleteOnServer(conversation);
}

void DraftService::setServerDeletionOwed(const DraftConversation &conversation, bool owed)
{
    const QString listKey = QString::fromLatin1(kServerDeletionsKey);
    QStringList keys = m_preferences.getStringList(listKey).value_or(QStringList());
    const QString key = keyFor(conversation);
    // The list already says what is wanted; this also keeps a key from being added twice.
    if (keys.contains(key) == owed)
        return;
    if (owed)
        keys.append(key);
    else
        keys.removeAll(key);
    // deleteOnServer calls this outside its own try block, so an exception from the preferences
    // would leave that coroutine if it were not caught here.
    try {
        if (keys.isEmpty())
            m_preferences.remove(listKey);
        else
            m_preferences.setStringList(listKey, keys);
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "DraftService: the pending deletions could not be noted:" << error.what();
    }
}

QCoro::Task<std::optional<Draft>> DraftService::loadLocal(DraftConversation conversation)
{
    const std::optional<QString> stored = m_preferences.getString(keyFor(conversation));
    if (!stored || stored->isEmpty())
        co_return std::nullopt;
    try {
        const std::optional<QJsonObject> json = json::parseObject(stored->toUtf8());
        if (!json)
            throw std::invalid_argument("the stored draft is not a JSON object");
        // A draft without a stored time gets the current one. A damaged draft is reported as none
        // but stays in the preferences.
        co_return Draft::fromJson(*json, m_clock.now());
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "DraftService: Ошибка чтения локального черновика:" << error.what();
    }
    co_return std::nullopt;
}

void DraftService::applyToEditor(const Draft &draft, RichTextController &editor)
{
    if (draft.richText && !draft.richText->isEmpty()) {
        const std::optional<RichTextDelta> document = documentFrom(*draft.richText);
        // A rich text that makes no document falls back to the plain text. When both texts are
        // empty, the editor keeps what it holds.
        editor.setDocument(document ? *document : RichTextDelta::fromPlainText(draft.text));
    } else if (!draft.text.isEmpty()) {
        editor.setDocument(RichTextDelta::fromPlainText(draft.text));
    }
    // With a length of 6 the cursor goes to 5; with 0, max keeps it at 0 instead of -1.
    editor.moveCursor(std::max(0, editor.length() - 1));
}

QCoro::Task<void> DraftService::deleteDraft(DraftConversation conversation)
{
    // Without this, a snapshot still waiting for the timer would bring the deleted draft back.
    settlePendingFor(conversation);
    try {
        m_preferences.remove(keyFor(conversation));
        co_await deleteOnServer(conversation);
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "DraftService: Ошибка удаления черновика:" << error.what();
    }
}
