#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

class TestServer;

// What the chat screen asks of the server beside messages, as tests set it:
// a group's interactive room state and the assistant's escalations and
// answers.
class TestChatState : public QObject
{
    Q_OBJECT
public:
    explicit TestChatState(TestServer *server);
    // The one of this server.
    static TestChatState &of(TestServer &server);

    // The "interactive_state" of a group's answer; a null value included.
    // A group without one answers null.
    QMap<qint64, QJsonValue> interactiveStates;
    // The escalation items of a user ({"peer_id": …}); resolving one removes it.
    QMap<qint64, QJsonArray> escalations;
    // While set, "/ai/summarize" and "/ai/search-chat" answer 500.
    bool assistantFails = false;
    // The contexts the assistant was given, in order.
    QStringList assistantContexts;

    // Who blocked whom: blocker -> blocked users. Profiles report it as
    // "is_blocked_by_me" and "is_blocked_by_them" to the viewer.
    QMap<qint64, QSet<qint64>> blocks;
    // While set, "/unblock_user" answers 500 and changes nothing.
    bool unblockRefused = false;
    // The profile of `target` as `viewer` sees it: the block flags set when
    // a block exists.
    void addBlockFlags(QJsonObject &profile, qint64 viewer, qint64 target) const;
};
