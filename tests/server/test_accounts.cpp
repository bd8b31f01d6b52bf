/*
 * Creates accounts, hands out login tokens and answers who a token belongs to. Three tables keyed
 * by the token text work together: live tokens, revoked tokens and sessions. Issuing a token fills
 * the live and session tables, revoking moves it to the revoked table and drops its session, and
 * removing an account clears its entries from all three. A token counts as valid because it is in
 * the live table; its signature is not checked here. Any new way to end a token must keep the
 * three tables in step.
 */
#include "server/test_accounts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>

namespace {

// The URL alphabet has no dot and the padding is dropped, so the only dots in a token are the two
// that separate its parts.
QByteArray base64Url(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray randomSecret()
{
    // The buffer may start uninitialized because generate overwrites every byte of it.
    QByteArray secret(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(secret.begin(), secret.end());
    return secret;
}

} // namespace

TestAccounts::TestAccounts()
    : m_secret(randomSecret())
{ }

// Ids count up from 1 and are not reused after remove. Nothing here compares the username with
// existing ones, so a caller that needs it unique has to ask findByUsername first.
TestUser &TestAccounts::create(const QString &username, const QString &password)
{
    TestUser user;
    user.id = m_nextId++;
    user.username = username;
    user.password = password;
    // The handle is the lower-cased username: "Anna" gets "anna". The lookup by handle lower-cases
    // its argument as well, so the stored form has to stay lower case to be found.
    user.profile = QJsonObject {
        { QStringLiteral("username"), username },
        { QStringLiteral("handle"), username.toLower() },
        { QStringLiteral("bio"), QString() },
        { QStringLiteral("status_text"), QString() },
        { QStringLiteral("avatar_url"), QJsonValue() },
        { QStringLiteral("banner_url"), QJsonValue() },
        { QStringLiteral("is_bot"), false },
        { QStringLiteral("public_key"), QJsonValue() },
    };
    // The reference is to the stored account, not to the local copy, so what the caller changes
    // through it takes effect.
    return m_users.insert(user.id, user).value();
}

TestUser *TestAccounts::find(qint64 id)
{
    auto it = m_users.find(id);
    return it == m_users.end() ? nullptr : &it.value();
}

const TestUser *TestAccounts::find(qint64 id) const
{
    auto it = m_users.constFind(id);
    return it == m_users.constEnd() ? nullptr : &it.value();
}

// Both the live and the revoked table are walked, so check answers Unknown afterwards even for
// tokens that had been revoked earlier.
void TestAccounts::remove(qint64 id)
{
    m_users.remove(id);
    for (QHash<QString, qint64> *tokens : { &m_tokens, &m_revoked }) {
        for (auto it = tokens->begin(); it != tokens->end();) {
            if (*it == id) {
                m_sessions.remove(it.key());
                // erase returns the following entry, so the iterator is advanced only when nothing
                // was erased.
                it = tokens->erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Case is ignored, and accounts are visited by rising id, so the lowest id wins if several names
// match.
TestUser *TestAccounts::findByUsername(const QString &username)
{
    for (auto it = m_users.begin(); it != m_users.end(); ++it) {
        if (it->username.compare(username, Qt::CaseInsensitive) == 0)
            return &it.value();
    }
    return nullptr;
}

QList<qint64> TestAccounts::ids() const
{
    return m_users.keys();
}

// The signature is an HMAC-SHA256 over the encoded text "header.payload", not over the raw JSON.
QString TestAccounts::makeToken(qint64 userId, quint64 serial, const QByteArray &secret)
{
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    // "iat" has whole seconds only, so the serial in "jti" is what keeps two tokens of one user
    // issued within the same second apart. They must differ because the token text is the key of
    // the tables.
    const QJsonObject payload { { QStringLiteral("user_id"), userId },
        { QStringLiteral("iat"), QDateTime::currentSecsSinceEpoch() },
        { QStringLiteral("jti"), QString::number(serial) } };
    const QByteArray body = header + '.' + base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    const QByteArray signature = QMessageAuthenticationCode::hash(body, secret, QCryptographicHash::Sha256);
    return QString::fromLatin1(body + '.' + base64Url(signature));
}

QString TestAccounts::issueToken(qint64 userId)
{
    const QString token = makeToken(userId, m_nextSerial++, m_secret);
    m_tokens.insert(token, userId);
    TestSession session;
    session.id = m_nextSessionId++;
    session.userId = userId;
    session.lastActive = QDateTime::currentDateTimeUtc();
    m_sessions.insert(token, session);
    return token;
}

QJsonObject TestSession::toJson() const
{
    // The pinned value wins whenever it is set, even when it is a JSON null, because the optional
    // is tested and not the value in it.
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("device_info"), deviceInfo },
        { QStringLiteral("ip_address"), ipAddress },
        { QStringLiteral("last_active"),
            shownLastActive ? *shownLastActive : QJsonValue(lastActive.toString(Qt::ISODate)) },
    };
}

// The pointer leads into the hash and must not be kept across a later issue, revocation or
// removal.
TestSession *TestAccounts::session(const QString &token)
{
    auto it = m_sessions.find(token);
    return it == m_sessions.end() ? nullptr : &it.value();
}

QList<TestSession> TestAccounts::sessionsOf(qint64 userId) const
{
    QList<TestSession> sessions;
    for (const TestSession &session : m_sessions) {
        if (session.userId == userId)
            sessions.append(session);
    }
    // The hash yields sessions in no useful order. Session ids rise with each issued token, so
    // sorting by id gives the order of issue.
    std::sort(sessions.begin(), sessions.end(),
        [](const TestSession &a, const TestSession &b) { return a.id < b.id; });
    return sessions;
}

void TestAccounts::touch(const QString &token)
{
    if (TestSession *found = session(token))
        found->lastActive = QDateTime::currentDateTimeUtc();
}

bool TestAccounts::revokeSession(qint64 userId, qint64 sessionId)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        // Both ids must match, so a user cannot end another user's session by its id.
        if (it->id == sessionId && it->userId == userId) {
            // revokeToken removes the very entry the iterator stands on, so the loop has to be
            // left at once.
            revokeToken(it.key());
            return true;
        }
    }
    return false;
}

// A fresh secret signs the token and serial 0 is one that issueToken does not use, as it starts at
// 1. The token enters no table, so check answers Unknown.
QString TestAccounts::forgeToken(qint64 userId)
{
    return makeToken(userId, 0, randomSecret());
}

// The user id is written for valid and revoked tokens alike, so a caller can still tell whose
// revoked token it was. For an unknown token `*userId` is left untouched.
TestAccounts::TokenState TestAccounts::check(const QString &token, qint64 *userId) const
{
    if (auto it = m_tokens.constFind(token); it != m_tokens.constEnd()) {
        if (userId)
            *userId = *it;
        return TokenState::Valid;
    }
    if (auto it = m_revoked.constFind(token); it != m_revoked.constEnd()) {
        if (userId)
            *userId = *it;
        return TokenState::Revoked;
    }
    return TokenState::Unknown;
}

// A token that is unknown or already revoked changes nothing. The user id is copied to the revoked
// table before the live entry holding it is erased.
void TestAccounts::revokeToken(const QString &token)
{
    if (auto it = m_tokens.find(token); it != m_tokens.end()) {
        m_revoked.insert(token, *it);
        m_tokens.erase(it);
        m_sessions.remove(token);
    }
}

void TestAccounts::revokeAllTokens(qint64 userId)
{
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        if (*it == userId) {
            m_revoked.insert(it.key(), *it);
            m_sessions.remove(it.key());
            it = m_tokens.erase(it);
        } else {
            ++it;
        }
    }
}
