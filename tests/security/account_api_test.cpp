// Account recovery, the signed-in devices and the password change of the
// REST client against the local test server.
#include "core/async/system_clock.h"
#include "core/net/api_client.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "security/key_recovery_service.h"
#include "server/test_server.h"
#include "support/run_task.h"
#include "support/thrown.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kToken = QStringLiteral("jwt_token");
// Twelve words that form a valid mnemonic, the one for sixteen zero bytes of entropy.
const QString kPhrase = QStringLiteral(
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");

// Each test starts signed in: the server knows the user alice, and her token lies in the secure
// store before the client is built. The tests compare what the client returns with what the server
// has recorded.
class AccountApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        me = server.createUser(QStringLiteral("alice"), QStringLiteral("old secret"));
        secure.put(kToken, me.token);
        api = std::make_unique<ApiClient>(ServerConfig::forOrigin(server.origin()), prefs, secure, clock);
    }

    // The body of the latest request, so it must be read before another call is made. At least one
    // request must have been sent, and a body that is no JSON object reads as an empty one.
    QJsonObject lastBody() const { return QJsonDocument::fromJson(server.requests().last().body).object(); }

    TestServer server;
    TestServer::CreatedUser me;
    SystemClock clock;
    MemoryPreferences prefs;
    MemorySecureStore secure;
    // Declared last, so it is destroyed before the server, clock and stores it was built with.
    std::unique_ptr<ApiClient> api;
};

TEST_F(AccountApiTest, RecoveryWithThePhrasesHashSetsTheNewPasswordAndGivesAToken)
{
    runTask(api->setupRecovery(KeyRecoveryService::hashPhrase(kPhrase)));
    // Recovery is for a user who has lost the session, so the token goes. The empty store also
    // lets the size check below show that recovery saves nothing.
    secure.removeAll();

    // A phrase the server does not know is refused and changes nothing.
    const auto refused = thrown<ApiError>([&] {
        // The added word gives a different hash from the one set up above.
        runTask(
            api->recoverAccount("alice", KeyRecoveryService::hashPhrase(kPhrase + " extra"), "new secret"));
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status(), 403);
    EXPECT_EQ(server.accounts().find(me.id)->password, QString("old secret"));

    const QJsonObject answer
        = runTask(api->recoverAccount("alice", KeyRecoveryService::hashPhrase(kPhrase), "new secret"));
    // The whole body is compared, so an additional or missing field fails as well. This has to
    // come before the login below, which becomes the last request.
    EXPECT_EQ(lastBody(),
        (QJsonObject { { "handle", "alice" }, { "recovery_key", KeyRecoveryService::hashPhrase(kPhrase) },
            { "new_password", "new secret" } }));
    EXPECT_EQ(answer.value("status").toString(), QString("success"));
    EXPECT_EQ(answer.value("user_id").toInteger(), me.id);
    EXPECT_EQ(server.accounts().check(answer.value("token").toString()), TestAccounts::TokenState::Valid);
    // The client stores nothing itself: the screen decides what a success means.
    EXPECT_EQ(secure.size(), 0);
    // login takes the password first and the name second. Success here shows that the new password
    // is really in force.
    EXPECT_FALSE(runTask(api->login("new secret", "alice")).contains("error"));

    // A success status with a list instead of an object must throw and not pass as a recovery.
    server.answerWith(QStringLiteral("/recover_account"), 200, "[]", 1);
    EXPECT_TRUE(thrown<ApiError>([&] { runTask(api->recoverAccount("alice", "k", "p")); }));
}

TEST_F(AccountApiTest, SessionsAreListedAndEndingOneRevokesItsToken)
{
    // A second token for the same user is a second session beside the one from SetUp.
    const QString other = server.accounts().issueToken(me.id);
    TestSession *otherSession = server.accounts().session(other);
    otherSession->deviceInfo = QStringLiteral("Laptop");
    otherSession->ipAddress = QStringLiteral("10.0.0.7");

    const QJsonArray sessions = runTask(api->getSessions());
    ASSERT_EQ(sessions.size(), 2);
    const QJsonObject mine = sessions.at(0).toObject();
    // No device or address was set for the session from SetUp, so both must arrive as JSON null,
    // not as missing keys.
    EXPECT_TRUE(mine.value("device_info").isNull());
    EXPECT_TRUE(mine.value("ip_address").isNull());
    EXPECT_TRUE(QDateTime::fromString(mine.value("last_active").toString(), Qt::ISODate).isValid());
    EXPECT_EQ(sessions.at(1).toObject().value("device_info").toString(), QString("Laptop"));

    EXPECT_TRUE(runTask(api->revokeSession(otherSession->id)));
    // The id sent is the one the list showed, so a listed entry can be revoked as it stands.
    EXPECT_EQ(lastBody(), (QJsonObject { { "session_id", sessions.at(1).toObject().value("id") } }));
    EXPECT_EQ(server.accounts().check(other), TestAccounts::TokenState::Revoked);
    EXPECT_EQ(runTask(api->getSessions()).size(), 1);

    // Failures are reported, never taken for an ended session.
    EXPECT_FALSE(runTask(api->revokeSession(999)));
    server.answerWith(QStringLiteral("/sessions/revoke"), 500, "oops", 1);
    // The server's scripted 500 gives false, and the check below shows that the own session has
    // survived.
    EXPECT_FALSE(runTask(api->revokeSession(mine.value("id").toInteger())));
    EXPECT_EQ(server.accounts().check(me.token), TestAccounts::TokenState::Valid);

    // A server without sessions and a server that is gone give the same empty list, so the list
    // alone does not tell a caller which it was.
    server.answerWithJson(QStringLiteral("/sessions"), 200, QJsonObject { { "sessions", QJsonArray {} } }, 1);
    EXPECT_TRUE(runTask(api->getSessions()).isEmpty());
    server.stop();
    EXPECT_TRUE(runTask(api->getSessions()).isEmpty());
    EXPECT_FALSE(runTask(api->revokeSession(1)));
}

TEST_F(AccountApiTest, PasswordChangeGivesTheAnswerOrAnErrorTextAndNeverThrows)
{
    const QJsonObject changed = runTask(api->changePassword("old secret", "new secret"));
    EXPECT_FALSE(changed.contains("error"));
    EXPECT_EQ(
        lastBody(), (QJsonObject { { "old_password", "old secret" }, { "new_password", "new secret" } }));
    // From here on the stored password is "new secret", so "wrong" in the cases below is refused
    // by the server itself.
    EXPECT_EQ(server.accounts().find(me.id)->password, QString("new secret"));

    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        QString error;
    };
    // The server's own error text is passed on when there is one. An error status without a JSON
    // object, or no connection, gives "Network error". An object without an error text, or a
    // success that is no object, gives "Unknown error". The case that stops the server stands last
    // because nothing starts it again.
    const Case cases[] = {
        { "wrong old password", [] {}, "Неверный текущий пароль" },
        { "plain text error body",
            [&] { server.answerWith(QStringLiteral("/change_password"), 500, "Internal Server Error", 1); },
            "Network error" },
        { "error body that is a list",
            [&] { server.answerWith(QStringLiteral("/change_password"), 400, "[\"bad\"]", 1); },
            "Network error" },
        { "error without a body", [&] { server.answerWith(QStringLiteral("/change_password"), 502, "", 1); },
            "Network error" },
        // An object without an error text must still not read as a success.
        { "error object without \"error\"",
            [&] {
                server.answerWithJson(
                    QStringLiteral("/change_password"), 400, QJsonObject { { "detail", "x" } }, 1);
            },
            "Unknown error" },
        { "success that is no object",
            [&] { server.answerWith(QStringLiteral("/change_password"), 200, "[1]", 1); }, "Unknown error" },
        { "server gone", [&] { server.stop(); }, "Network error" },
    };
    for (const Case &c : cases) {
        // Sets up the answer for the one call that follows.
        c.arrange();
        const QJsonObject result = runTask(api->changePassword("wrong", "other"));
        // An exception from changePassword would fail the test here too, so each case also checks
        // that failures stay inside the returned object.
        EXPECT_EQ(result.value("error").toString(), c.error) << c.what;
    }
}

} // namespace
