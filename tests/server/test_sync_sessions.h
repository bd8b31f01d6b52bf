#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

class TestServer;

// Device-linking sessions of the test server. Their contents are opaque to
// it: a session holds the new device's public key text and, once the old
// device sent it, the sealed key, for the one account that opened it.
class TestSyncSessions : public QObject
{
    Q_OBJECT
public:
    struct Session
    {
        qint64 ownerId = 0;
        QString publicKey;
        std::optional<QJsonObject> sentKey; // {"encrypted_key", "ephemeral_public_key"}
    };

    explicit TestSyncSessions(TestServer *server);

    // The one of this server.
    static TestSyncSessions &of(TestServer &server);

    void open(const QString &id, qint64 ownerId, const QString &publicKey);
    // The session when it exists and belongs to this account.
    Session *find(const QString &id, qint64 userId);
    // nullopt when there is no such session.
    std::optional<Session> get(const QString &id) const;
    bool close(const QString &id, qint64 userId);
    int count() const { return int(m_sessions.size()); }

    // A control: hands a session's scanner another public key, as a server in
    // the middle would. False when there is no such session.
    bool replacePublicKey(const QString &id, const QString &publicKey);

private:
    QHash<QString, Session> m_sessions;
};
