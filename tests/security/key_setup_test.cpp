// Publishing the public key, taking over a received key, and two users who
// exchange sealed texts through keys published on the test server.
#include "core/app/app_context.h"
#include "core/net/api_client.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "security/crypto/crypto_util.h"
#include "security/e2ee_manager.h"
#include "security/e2ee_placeholders.h"
#include "security/envelope_prefixes.h"
#include "security/key_format.h"
#include "security/key_setup.h"
#include "security/proof_of_work.h"
#include "security/security_services.h"
#include "server/test_captchas.h"
#include "server/test_server.h"
#include "support/run_task.h"
#include "support/thrown.h"

#include <gtest/gtest.h>

namespace {

const QString kEntry = QString::fromLatin1(E2eeManager::kPrivateKeyEntry);
const QString kHasKeys = QString::fromLatin1(KeySetup::kHasKeysPreference);

// One client: its own stores, context and end-to-end service.
struct Client
{
    Client(TestServer &server)
    {
        auto preferences = std::make_unique<MemoryPreferences>();
        auto store = std::make_unique<MemorySecureStore>();
        prefs = preferences.get();
        secure = store.get();
        context = std::make_unique<AppContext>(
            ServerConfig::forOrigin(server.origin()), std::move(preferences), std::move(store));
        installSecurityServices(*context);
    }

    E2eeManager &e2ee() const { return e2eeManager(*context); }
    ApiClient &api() const { return context->api(); }

    // Registers through the captcha and its proof of work, as the login screen does.
    qint64 registerAs(TestServer &server, const QString &name)
    {
        const QJsonObject captcha = runTask(api().getCaptcha());
        RegisterRequest request;
        request.username = name;
        request.password = QStringLiteral("secret");
        request.handle = name.toLower();
        request.termsAccepted = true;
        request.deviceHash = QString(64, QLatin1Char('0'));
        request.captchaId = captcha.value(QLatin1String("captcha_id")).toVariant().toString();
        request.challenge = captcha.value(QLatin1String("challenge")).toString();
        request.difficulty = captcha.value(QLatin1String("difficulty")).toInt();
        request.nonce = *runTask(ProofOfWork::solve(request.challenge, request.difficulty));
        request.captchaAnswer = TestCaptchas::of(server).last()->answer;
        const QJsonObject answer = runTask(api().registerUser(request));
        id = answer.value(QLatin1String("user")).toObject().value(QLatin1String("id")).toInteger();
        prefs->setInt(QStringLiteral("myId"), id);
        return id;
    }

    // The peer's key as a sender would read it before sealing.
    QByteArray publishedKeyOf(qint64 userId)
    {
        const PublicKeyLookup lookup = runTask(api().getPublicKey(userId));
        EXPECT_TRUE(lookup.found());
        return parseKeyBytes(lookup.key).value_or(QByteArray());
    }

    MemoryPreferences *prefs = nullptr;
    MemorySecureStore *secure = nullptr;
    std::unique_ptr<AppContext> context;
    qint64 id = 0;
};

class KeySetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        TestCaptchas::of(server).setDifficulty(1);
    }

    TestServer server;
};

TEST_F(KeySetupTest, HasKeysOnlyOnceTheServerAcceptedTheKeyAndTheStartRetries)
{
    Client client(server);
    const TestServer::CreatedUser user = server.createUser(QStringLiteral("alice"));
    client.secure->put(QStringLiteral("jwt_token"), user.token);
    client.prefs->setInt(QStringLiteral("myId"), user.id);
    client.prefs->setBool(kHasKeys, true); // left from an earlier account

    server.answerWith(QStringLiteral("/set_public_key"), 500, "down", 1);
    EXPECT_TRUE(
        thrown<ApiError>([&] { runTask(KeySetup::publishKeys(client.context.get(), std::nullopt)); }));
    EXPECT_EQ(client.prefs->getBool(kHasKeys), std::optional<bool>(false));
    // The new key is kept: the publication of that same key is what is retried.
    const std::optional<QString> stored = client.secure->peek(kEntry);
    ASSERT_TRUE(stored);
    const QByteArray publicKey = E2eeManager::publicKeyFor(*E2eeManager::decodePrivateKeyText(*stored));

    EXPECT_TRUE(runTask(KeySetup::retryPublication(client.context.get())));
    EXPECT_EQ(client.prefs->getBool(kHasKeys), std::optional<bool>(true));
    EXPECT_EQ(server.accounts().find(user.id)->profile.value(QLatin1String("public_key")).toString(),
        QString::fromLatin1(publicKey.toBase64()));
    EXPECT_EQ(client.secure->peek(kEntry), stored);

    // Nothing pending, nothing sent.
    const int published = server.requestCount(QStringLiteral("/set_public_key"));
    EXPECT_FALSE(runTask(KeySetup::retryPublication(client.context.get())));
    EXPECT_EQ(server.requestCount(QStringLiteral("/set_public_key")), published);

    // A retry that fails again leaves it pending, and never throws.
    client.prefs->setBool(kHasKeys, false);
    server.answerWith(QStringLiteral("/set_public_key"), 503, "busy", 1);
    EXPECT_FALSE(runTask(KeySetup::retryPublication(client.context.get())));
    EXPECT_EQ(client.prefs->getBool(kHasKeys), std::optional<bool>(false));

    // Signed out: nothing to publish for.
    client.prefs->remove(QStringLiteral("myId"));
    EXPECT_FALSE(runTask(KeySetup::retryPublication(client.context.get())));
    EXPECT_EQ(server.requestCount(QStringLiteral("/set_public_key")), published + 1);
}

TEST_F(KeySetupTest, AReceivedKeyMustBeBase64OfExactly32Bytes)
{
    Client client(server);
    const QByteArray key = crypto::randomBytes(32);
    const QString valid = QString::fromLatin1(key.toBase64());
    struct Case
    {
        const char *what;
        QString text;
    };
    const Case refused[] = {
        { "empty", QString() },
        { "not base64", QStringLiteral("not a key!") },
        { "31 bytes", QString::fromLatin1(key.left(31).toBase64()) },
        { "33 bytes", QString::fromLatin1((key + 'x').toBase64()) },
        { "hex text", QString::fromLatin1(key.toHex()) },
        { "url-safe alphabet",
            QString::fromLatin1(QByteArray(32, '\xfb').toBase64(QByteArray::Base64UrlEncoding)) },
        { "line break inside", valid.left(20) + QLatin1Char('\n') + valid.mid(20) },
        { "no padding", valid.chopped(1) },
    };
    for (const Case &c : refused) {
        EXPECT_FALSE(runTask(KeySetup::adoptReceivedKey(client.context.get(), c.text))) << c.what;
        EXPECT_FALSE(client.secure->peek(kEntry)) << c.what;
    }
    EXPECT_TRUE(runTask(KeySetup::adoptReceivedKey(client.context.get(), valid)));
    EXPECT_EQ(client.secure->peek(kEntry), valid);
}

TEST_F(KeySetupTest, TwoRegisteredUsersSealForThePublishedKeyAndHealAfterAKeyChange)
{
    Client alice(server);
    Client bob(server);
    alice.registerAs(server, QStringLiteral("Alice"));
    bob.registerAs(server, QStringLiteral("Bob"));
    runTask(KeySetup::publishKeys(alice.context.get(), std::nullopt));
    runTask(KeySetup::publishKeys(bob.context.get(), std::nullopt));
    EXPECT_EQ(alice.prefs->getBool(kHasKeys), std::optional<bool>(true));

    const QByteArray bobsKey = alice.publishedKeyOf(bob.id);
    const QByteArray alicesKey = bob.publishedKeyOf(alice.id);
    ASSERT_EQ(bobsKey.size(), 32);
    ASSERT_EQ(alicesKey.size(), 32);

    const QString text = QStringLiteral("Встречаемся в 7 🕖");
    const QString sealed = runTask(alice.e2ee().encryptForPeer(text, bobsKey));
    EXPECT_TRUE(sealed.startsWith(kPeerEnvelopeV1Prefix + keyFingerprint(bobsKey) + ':'));
    EXPECT_FALSE(sealed.contains(text));
    EXPECT_EQ(runTask(bob.e2ee().decryptIncomingText(sealed, alicesKey, alice.id, bob.id)).displayText, text);
    // Alice's own copy opens with the key she sealed for.
    EXPECT_EQ(
        runTask(alice.e2ee().decryptIncomingText(sealed, bobsKey, alice.id, alice.id)).displayText, text);

    // Bob gets new keys (a new device) and publishes them.
    runTask(KeySetup::publishKeys(bob.context.get(), std::nullopt));
    const QByteArray bobsNewKey = alice.publishedKeyOf(bob.id);
    ASSERT_NE(bobsNewKey, bobsKey);

    // What Alice sealed for the old key no longer opens for Bob: placeholder.
    const IncomingText old = runTask(bob.e2ee().decryptIncomingText(sealed, alicesKey, alice.id, bob.id));
    EXPECT_EQ(old.displayText, encryptedMessagePlaceholder());

    // Bob's next message reaches Alice, who still holds his old key: it is
    // shown as the placeholder and his current key comes back from his profile.
    const QString reply = runTask(bob.e2ee().encryptForPeer(QStringLiteral("Новый ключ"), alicesKey));
    const IncomingText healed = runTask(alice.e2ee().decryptIncomingText(reply, bobsKey, bob.id, alice.id));
    EXPECT_EQ(healed.displayText, encryptedMessagePlaceholder());
    ASSERT_TRUE(healed.replacementPeerKey);
    EXPECT_EQ(*healed.replacementPeerKey, bobsNewKey);

    // From then on both directions open with the refreshed key.
    const QString next = runTask(bob.e2ee().encryptForPeer(QStringLiteral("Теперь видно?"), alicesKey));
    EXPECT_EQ(runTask(alice.e2ee().decryptIncomingText(next, *healed.replacementPeerKey, bob.id, alice.id))
                  .displayText,
        QString("Теперь видно?"));
    const QString answer
        = runTask(alice.e2ee().encryptForPeer(QStringLiteral("Да"), *healed.replacementPeerKey));
    EXPECT_EQ(runTask(bob.e2ee().decryptIncomingText(answer, alicesKey, alice.id, bob.id)).displayText,
        QString("Да"));
}

} // namespace
