#pragma once

#include "core/async/life_guard.h"

#include <QCoro/QCoroTask>

#include <optional>

class ApiClient;
class ChatMessage;

// The topic a group chat is narrowed to (none: the whole group).
class ChatTopics
{
public:
    const std::optional<qint64> &current() const { return m_current; }
    void select(std::optional<qint64> topicId) { m_current = topicId; }
    // A message of the open topic (or, with none open, of no topic).
    bool shows(const ChatMessage &message) const;
    // Deletes a topic of the group on the server; the chat leaves it when it
    // was open and still shows this group (guard). Throws what the request
    // throws.
    QCoro::Task<void> remove(ApiClient &api, qint64 groupId, qint64 topicId, LifeGuard guard);

private:
    std::optional<qint64> m_current;
};
