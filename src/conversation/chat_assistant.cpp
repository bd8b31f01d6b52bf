/*
 * Runs the assistant's requests for a chat and keeps what they bring back: a summary, an answer
 * and an escalation flag. Summary and search raise their progress flag and call m_changed before
 * they await the server, then store the result and call it again. After each await the guard is
 * asked before any field is written, so a reply for a conversation no longer shown changes
 * nothing.
 */
#include "conversation/chat_assistant.h"

#include "core/net/api_client.h"
#include "core/net/json_util.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

bool succeeded(const QJsonObject &answer)
{
    return answer.value(QLatin1String("status")).toString() == QLatin1String("success");
}

} // namespace

ChatAssistant::ChatAssistant(std::function<void()> changed)
    : m_changed(std::move(changed))
{ }

QCoro::Task<void> ChatAssistant::summarize(ApiClient &api, QString exported, LifeGuard g)
{
    m_summarizing = true;
    m_changed();
    const QString summary = co_await api.summarizeChat(exported);
    // A late reply leaves m_summarizing alone too, as the flag may by now belong to another
    // conversation.
    if (!g.current())
        co_return;
    m_summary = summary;
    m_summarizing = false;
    m_changed();
}

void ChatAssistant::clearSummary()
{
    m_summary.reset();
    m_changed();
}

QCoro::Task<void> ChatAssistant::search(ApiClient &api, QString question, QString exported, LifeGuard g)
{
    if (question.trimmed().isEmpty())
        co_return;
    m_searching = true;
    // Dropped only past the blank check, so a blank question leaves the earlier answer standing.
    m_answer.reset();
    m_changed();
    const QString answer = co_await api.aiSearchChat(question, exported);
    if (!g.current())
        co_return;
    m_answer = answer;
    m_searching = false;
    m_changed();
}

void ChatAssistant::clearSearch()
{
    m_answer.reset();
    m_changed();
}

bool ChatAssistant::concernsPeer(const QJsonObject &escalation, qint64 peerId)
{
    // Both ids are compared as text: peer 42 matches when toText gives "42".
    return json::toText(escalation.value(QLatin1String("peer_id"))) == QString::number(peerId);
}

QCoro::Task<void> ChatAssistant::loadEscalations(ApiClient &api, qint64 peerId, LifeGuard g)
{
    try {
        const QJsonObject answer = (co_await api.get(QStringLiteral("/ai/escalations"))).toObject();
        if (!g.current() || !succeeded(answer))
            co_return;
        for (const QJsonValue &item : answer.value(QLatin1String("escalations")).toArray()) {
            if (concernsPeer(item.toObject(), peerId)) {
                // This method only raises the flag; a list without the peer leaves it unchanged.
                m_hasEscalation = true;
                m_changed();
                break;
            }
        }
    } catch (const std::exception &) {
        // Escalations are a hint of the assistant; the chat works without.
    }
}

QCoro::Task<void> ChatAssistant::resolveEscalation(ApiClient &api, qint64 peerId, LifeGuard g)
{
    QJsonObject body;
    body.insert(QStringLiteral("peer_id"), peerId);
    try {
        const QJsonObject answer
            = (co_await api.post(QStringLiteral("/ai/escalations/resolve"), body)).toObject();
        if (!g.current() || !succeeded(answer))
            co_return;
        m_hasEscalation = false;
        m_changed();
    } catch (const std::exception &) {
        // The banner stays: the user may try again.
    }
}

// Does not call m_changed, so a caller that needs a redraw must see to it.
void ChatAssistant::reset()
{
    m_summary.reset();
    m_summarizing = false;
    m_answer.reset();
    m_searching = false;
    m_hasEscalation = false;
}
