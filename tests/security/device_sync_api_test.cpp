// Device linking over the local test server: two clients of one account hand
// a sealed private key through a session the server cannot read.
#include "core/async/system_clock.h"
#include "core/net/api_client.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "security/crypto/crypto_util.h"
#include "security/e2ee_manager.h"
#include "security/key_format.h"
#include "server/test_server.h"
#include "server/test_sync_sessions.h"
#include "support/run_task.h"
#include "support/thrown.h"

#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

const QString kToken = QStringLiteral("jwt_token");

// One signed-in client with preferences and a secure store of its own, so two devices of an
// account keep separate local state. Since api is declared last, it is destroyed before the stores
// it was built with.
struct Device
{
    Device(TestServer &server, const QString &token, Clock &clock)
    {
        secure.put(kToken, token);
        api = std::make_unique<ApiClient>(ServerConfig::forOrigin(server.origin()), prefs, secure, clock);
    }
    MemoryPreferences prefs;
    MemorySecureStore secure;
    std::unique_ptr<ApiClient> api;
};

// Starts a server for each test and gives one account two clients, each with a token of its own.
// The devices are declared after the server and the clock, so they go first when the fixture is
// torn down.
class DeviceSyncApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the devices, which take the server's origin when they are built.
        server.start();
        me = server.createUser(QStringLiteral("me"));
        oldDevice = std::make_unique<Device>(server, me.token, clock);
        newDevice = std::make_unique<Device>(server, server.accounts().issueToken(me.id), clock);
    }

    // Direct access to the sessions the server holds, used to count them, swap a key or see
    // whether one was sent.
    TestSyncSessions &sessions() { return TestSyncSessions::of(server); }

    TestServer server;
    SystemClock clock;
    TestServer::CreatedUser me;
    std::unique_ptr<Device> oldDevice;
    std::unique_ptr<Device> newDevice;
    // GoogleTest builds a new fixture for each test, so each gets its own id.
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_F(DeviceSyncApiTest, TheNewDeviceReceivesTheKeyTheOldDeviceSealedForIt)
{
    // Only the public half leaves the new device; the private half is kept to open the transfer at
    // the end.
    const X25519KeyPair temporary = E2eeManager::newKeyPair();
    EXPECT_EQ(runTask(newDevice->api->initDeviceSync(
                          sessionId, QString::fromLatin1(temporary.publicKey.toBase64())))
                  .value(QLatin1String("status"))
                  .toString(),
        QStringLiteral("success"));
    // Nothing to take before the old device has sent.
    const std::optional<QJsonObject> early = runTask(newDevice->api->pollDeviceSync(sessionId));
    ASSERT_TRUE(early);
    // An empty object means that no key has come yet; no value at all is what a closed session or
    // a failed poll gives.
    EXPECT_TRUE(early->isEmpty());

    const std::optional<QJsonObject> session = runTask(oldDevice->api->getSyncSession(sessionId));
    ASSERT_TRUE(session);
    const QByteArray recipient
        = *crypto::decodeBase64Strict(session->value(QLatin1String("public_key")).toString());
    EXPECT_EQ(keyFingerprint(recipient), keyFingerprint(temporary.publicKey));

    // 32 random bytes become 44 base64 characters, the text form in which a key is handed over.
    const QString keyText = QString::fromLatin1(crypto::randomBytes(32).toBase64());
    const KeyTransferPayload payload
        = E2eeManager::sealKeyTransfer(keyText, E2eeManager::newKeyPair(), recipient);
    runTask(oldDevice->api->sendSyncKey(sessionId, payload.encryptedKey, payload.ephemeralPublicKey));

    const std::optional<QJsonObject> sent = runTask(newDevice->api->pollDeviceSync(sessionId));
    ASSERT_TRUE(sent);
    // The new device combines its temporary private key with the ephemeral public key it was sent;
    // that gives the same secret the old device sealed with.
    EXPECT_EQ(E2eeManager::openKeyTransfer(sent->value(QLatin1String("encrypted_key")).toString(), temporary,
                  *crypto::decodeBase64Strict(sent->value(QLatin1String("ephemeral_public_key")).toString())),
        keyText);

    runTask(newDevice->api->completeDeviceSync(sessionId));
    EXPECT_EQ(server.requests().last().path, QStringLiteral("/sync/complete/") + sessionId);
    EXPECT_TRUE(server.requests().last().body.isEmpty());
    EXPECT_EQ(sessions().count(), 0);
    // A closed session answers neither side.
    EXPECT_FALSE(runTask(newDevice->api->pollDeviceSync(sessionId)));
    EXPECT_FALSE(runTask(oldDevice->api->getSyncSession(sessionId)));
}

TEST_F(DeviceSyncApiTest, AReplacedSessionKeyReachesTheOldDeviceWithAnotherFingerprint)
{
    const X25519KeyPair temporary = E2eeManager::newKeyPair();
    runTask(newDevice->api->initDeviceSync(sessionId, QString::fromLatin1(temporary.publicKey.toBase64())));
    const QByteArray intruder = E2eeManager::newKeyPair().publicKey;
    // Changes the session on the server itself, behind both clients.
    ASSERT_TRUE(sessions().replacePublicKey(sessionId, QString::fromLatin1(intruder.toBase64())));

    const std::optional<QJsonObject> session = runTask(oldDevice->api->getSyncSession(sessionId));
    ASSERT_TRUE(session);
    const QByteArray shown
        = *crypto::decodeBase64Strict(session->value(QLatin1String("public_key")).toString());
    EXPECT_EQ(shown, intruder);
    // The old device cannot tell from the answer that the key was replaced; comparing fingerprints
    // with the new device shows it.
    EXPECT_NE(keyFingerprint(shown), keyFingerprint(temporary.publicKey));
}

// Fixes how each call reports trouble: init gives an empty object, poll and get_session give no
// value, send throws ApiError, and complete throws nothing even when the server is gone.
TEST_F(DeviceSyncApiTest, FailuresFollowEachOperationsRule)
{
    const QString key = QString::fromLatin1(E2eeManager::newKeyPair().publicKey.toBase64());
    runTask(newDevice->api->initDeviceSync(sessionId, key));
    const QString pollPath = QStringLiteral("/sync/poll/") + sessionId;
    const QString sessionPath = QStringLiteral("/sync/get_session/") + sessionId;
    const QString sendPath = QStringLiteral("/sync/send/") + sessionId;
    auto send = [&] { runTask(oldDevice->api->sendSyncKey(sessionId, QStringLiteral("AAAA"), key)); };

    // Another account sees no session of this one.
    Device stranger(server, server.createUser(QStringLiteral("stranger")).token, clock);
    EXPECT_FALSE(runTask(stranger.api->getSyncSession(sessionId)));
    EXPECT_TRUE(thrown<ApiError>(
        [&] { runTask(stranger.api->sendSyncKey(sessionId, QStringLiteral("AAAA"), key)); }));

    server.answerWith(QStringLiteral("/sync/init"), 500, "oops", 1);
    EXPECT_TRUE(runTask(newDevice->api->initDeviceSync(QStringLiteral("other"), key)).isEmpty());
    server.answerWith(pollPath, 500, "oops", 1);
    EXPECT_FALSE(runTask(newDevice->api->pollDeviceSync(sessionId)));
    // Valid JSON that is not an object counts as a failure even with status 200.
    server.answerWith(pollPath, 200, "[]", 1);
    EXPECT_FALSE(runTask(newDevice->api->pollDeviceSync(sessionId)));
    server.answerWith(sessionPath, 200, "\"text\"", 1);
    EXPECT_FALSE(runTask(oldDevice->api->getSyncSession(sessionId)));
    // For send the same answer must throw, since the old device would otherwise take the key as
    // delivered.
    server.answerWith(sendPath, 200, "[]", 1);
    EXPECT_TRUE(thrown<ApiError>(send));
    server.answerWithJson(sendPath, 400, QJsonObject { { "error", "x" } }, 1);
    const auto refused = thrown<ApiError>(send);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status(), 400);
    // None of the refused sends reached the session.
    EXPECT_FALSE(sessions().get(sessionId)->sentKey);

    server.stop();
    EXPECT_TRUE(runTask(newDevice->api->initDeviceSync(sessionId, key)).isEmpty());
    EXPECT_FALSE(runTask(newDevice->api->pollDeviceSync(sessionId)));
    EXPECT_FALSE(runTask(oldDevice->api->getSyncSession(sessionId)));
    const auto offline = thrown<ApiError>(send);
    ASSERT_TRUE(offline);
    // This is how a caller tells an unreachable server from a refusal, which carries a status.
    EXPECT_FALSE(offline->hasResponse());
    EXPECT_FALSE(thrown<std::exception>([&] { runTask(newDevice->api->completeDeviceSync(sessionId)); }));
}

} // namespace
