/*
 * Keeps sync sessions in memory by id, with one registry per TestServer: of() creates it on first
 * use as a child of the server, which then owns and deletes it. Looking up through find() and
 * closing require the owner's user id, while get() and replacePublicKey() work with the session id
 * alone.
 */
#include "server/test_sync_sessions.h"

#include "server/test_server.h"

TestSyncSessions::TestSyncSessions(TestServer *server)
    : QObject(server)
{ }

TestSyncSessions &TestSyncSessions::of(TestServer &server)
{
    TestSyncSessions *sessions = server.findChild<TestSyncSessions *>(QString(), Qt::FindDirectChildrenOnly);
    if (!sessions)
        sessions = new TestSyncSessions(&server);
    return *sessions;
}

void TestSyncSessions::open(const QString &id, qint64 ownerId, const QString &publicKey)
{
    // Opening an id again replaces the whole entry, its owner included.
    m_sessions.insert(id, Session { ownerId, publicKey, std::nullopt });
}

TestSyncSessions::Session *TestSyncSessions::find(const QString &id, qint64 userId)
{
    const auto it = m_sessions.find(id);
    // Another user's session looks just like a missing one.
    if (it == m_sessions.end() || it->ownerId != userId)
        return nullptr;
    return &*it;
}

std::optional<TestSyncSessions::Session> TestSyncSessions::get(const QString &id) const
{
    const auto it = m_sessions.constFind(id);
    if (it == m_sessions.constEnd())
        return std::nullopt;
    return *it;
}

bool TestSyncSessions::close(const QString &id, qint64 userId)
{
    if (!find(id, userId))
        return false;
    m_sessions.remove(id);
    return true;
}

bool TestSyncSessions::replacePublicKey(const QString &id, const QString &publicKey)
{
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return false;
    it->publicKey = publicKey;
    return true;
}
