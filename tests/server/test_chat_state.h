#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QMap>
#include <QObject>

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
};
