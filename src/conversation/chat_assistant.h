#pragma once

#include "core/async/life_guard.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class ApiClient;
class QJsonObject;

// The assistant's part of a chat: its summary of the chat, its answer to a
// question about it, and whether the one-to-one chat was escalated from the
// assistant to a person. The chat hands in its exported text; what the
// assistant may read of a sealed chat is the chat's decision.
class ChatAssistant
{
public:
    // `changed` is told of every change the screen shows.
    explicit ChatAssistant(std::function<void()> changed);

    const std::optional<QString> &summary() const { return m_summary; }
    bool summarizing() const { return m_summarizing; }
    const std::optional<QString> &answer() const { return m_answer; }
    bool searching() const { return m_searching; }
    bool hasEscalation() const { return m_hasEscalation; }

    // The guard says whether the chat still shows the conversation asked about.
    QCoro::Task<void> summarize(ApiClient &api, QString exported, LifeGuard guard);
    void clearSummary();
    // Nothing for a blank question.
    QCoro::Task<void> search(ApiClient &api, QString question, QString exported, LifeGuard guard);
    void clearSearch();
    // Whether the assistant handed this peer's chat to the user; failures
    // leave the flag as it is (the chat works without).
    QCoro::Task<void> loadEscalations(ApiClient &api, qint64 peerId, LifeGuard guard);
    // Hands the chat back to the assistant; failures keep the banner.
    QCoro::Task<void> resolveEscalation(ApiClient &api, qint64 peerId, LifeGuard guard);
    // The user wrote in the chat himself: the escalation is answered.
    void escalationAnswered() { m_hasEscalation = false; }
    void reset();

private:
    static bool concernsPeer(const QJsonObject &escalation, qint64 peerId);

    std::function<void()> m_changed;
    std::optional<QString> m_summary;
    bool m_summarizing = false;
    std::optional<QString> m_answer;
    bool m_searching = false;
    bool m_hasEscalation = false;
};
