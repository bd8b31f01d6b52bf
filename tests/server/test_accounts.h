#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

// One account of the test server. `profile` is what GET "/profile/<id>"
// answers (besides "id"); route modules keep their own per-user values in it
// or in `data`.
struct TestUser
{
    qint64 id = 0;
    QString username;
    QString password;
    QJsonObject profile;
    QJsonObject data;
    QString pushToken;
    bool banned = false;
    QString banReason; // empty: the ban answer carries no "reason"
    QString banUntil; // empty: no "until"
    // While set, GET "/profile/<id>" answers this "public_key" in place of the
    // one the user published, as a server in the middle that swaps keys would.
    std::optional<QJsonValue> swappedPublicKey;

    // The "reason" and "until" that a "BANNED" answer carries.
    QJsonObject banDetails() const
    {
        QJsonObject details;
        if (!banReason.isEmpty())
            details.insert(QStringLiteral("reason"), banReason);
        if (!banUntil.isEmpty())
            details.insert(QStringLiteral("until"), banUntil);
        return details;
    }
};

// The session of one issued token, as GET "/sessions" lists it. Tests set
// the device and address; "last_active" is the token's last request unless
// a test pins the value the server reports.
struct TestSession
{
    qint64 id = 0;
    qint64 userId = 0;
    QJsonValue deviceInfo; // null unless a test sets it
    QJsonValue ipAddress;
    QDateTime lastActive;
    std::optional<QJsonValue> shownLastActive;

    QJsonObject toJson() const;
};

// Accounts and login tokens in memory. Tokens look like JWTs
// ("header.payload.signature", base64url without padding) with
// {"user_id": id} in the payload, because the client reads the id from them;
// only tokens issued here and not revoked are accepted.
class TestAccounts
{
public:
    TestAccounts();

    TestUser &create(const QString &username, const QString &password);
    TestUser *find(qint64 id);
    const TestUser *find(qint64 id) const;
    TestUser *findByUsername(const QString &username);
    QList<qint64> ids() const;
    // The account goes with its tokens and sessions: its tokens are unknown
    // from now on, as if never issued.
    void remove(qint64 id);

    QString issueToken(qint64 userId);
    enum class TokenState { Valid, Unknown, Revoked };
    TokenState check(const QString &token, qint64 *userId = nullptr) const;
    void revokeToken(const QString &token);
    void revokeAllTokens(qint64 userId);

    // The session of an issued token that is not revoked; nullptr otherwise.
    TestSession *session(const QString &token);
    // The user's sessions, oldest first.
    QList<TestSession> sessionsOf(qint64 userId) const;
    // A request with the token arrived.
    void touch(const QString &token);
    // Revokes the token of the user's session `sessionId`; false when the
    // user has no such session.
    bool revokeSession(qint64 userId, qint64 sessionId);

    // A token of the same shape that this server never issued.
    static QString forgeToken(qint64 userId);

private:
    static QString makeToken(qint64 userId, quint64 serial, const QByteArray &secret);

    QMap<qint64, TestUser> m_users;
    QHash<QString, qint64> m_tokens; // issued token -> user
    QHash<QString, qint64> m_revoked;
    QHash<QString, TestSession> m_sessions; // issued token -> its session
    qint64 m_nextSessionId = 1;
    qint64 m_nextId = 1;
    quint64 m_nextSerial = 1;
    QByteArray m_secret;
};
