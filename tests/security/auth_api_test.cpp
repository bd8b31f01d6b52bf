// Sign-in, registration and key operations of the REST client against the
// local test server.
#include "core/async/system_clock.h"
#include "core/net/api_client.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "security/key_recovery_service.h"
#include "security/proof_of_work.h"
#include "server/test_captchas.h"
#include "server/test_server.h"
#include "support/run_task.h"
#include "support/thrown.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The secure store entry in which the client keeps its token. The tests read it to see what was
// stored and write it to act as a signed-in user.
const QString kToken = QStringLiteral("jwt_token");

// Starts the client signed out, with an empty secure store. Tests that need a session create a
// user on the server and put that user's token into the store themselves.
class AuthApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        // validRequest solves a real proof of work for each request, so a low difficulty keeps the
        // tests quick. It is set before the first captcha is fetched.
        TestCaptchas::of(server).setDifficulty(2);
        api = std::make_unique<ApiClient>(ServerConfig::forOrigin(server.origin()), prefs, secure, clock);
    }

    // A registration request that the server accepts, for a fresh captcha.
    RegisterRequest validRequest(const QString &username, const QString &handle)
    {
        // Fetched anew for each request because a captcha is used up by one attempt, even a failed
        // one.
        const QJsonObject captcha = runTask(api->getCaptcha());
        RegisterRequest request;
        request.username = username;
        request.password = QStringLiteral("secret");
        request.handle = handle;
        request.termsAccepted = true;
        request.deviceHash = QString(64, QLatin1Char('a'));
        // Going through a variant takes the id whether the server sends it as a number or as text.
        // QJsonValue::toString alone would give an empty string for a number.
        request.captchaId = captcha.value(QLatin1String("captcha_id")).toVariant().toString();
        request.challenge = captcha.value(QLatin1String("challenge")).toString();
        request.difficulty = captcha.value(QLatin1String("difficulty")).toInt();
        // Solved for exactly the challenge and difficulty that came with the captcha. A test that
        // changes the difficulty afterwards is refused because it no longer matches the captcha.
        request.nonce = *runTask(ProofOfWork::solve(request.challenge, request.difficulty));
        // The answer is not in the client's data, so it is read from the server's latest captcha.
        // No other captcha may be fetched between getCaptcha and this line.
        request.captchaAnswer = TestCaptchas::of(server).last()->answer;
        return request;
    }

    TestServer server;
    SystemClock clock;
    MemoryPreferences prefs;
    MemorySecureStore secure;
    // Declared last, so it is destroyed before the server, clock and stores it was built with.
    std::unique_ptr<ApiClient> api;
};

TEST_F(AuthApiTest, RegistrationAndSignInStoreTheTokenAndNormaliseTheUser)
{
    // Only looked at for its keys; validRequest fetches a captcha of its own.
    const QJsonObject captcha = runTask(api->getCaptcha());
    for (const char *key : { "captcha_id", "question", "challenge", "difficulty" })
        EXPECT_TRUE(captcha.contains(QLatin1String(key))) << key;

    const QJsonObject registered = runTask(api->registerUser(validRequest("Alice", "alice_01")));
    const QJsonObject user = registered.value(QLatin1String("user")).toObject();
    const qint64 id = user.value(QLatin1String("id")).toInteger();
    // Stops the test here when the id is missing, which reads as 0, because the account found by
    // this id is dereferenced below.
    ASSERT_GT(id, 0);
    EXPECT_EQ(secure.peek(kToken), registered.value(QLatin1String("token")).toString());
    EXPECT_EQ(
        server.accounts().find(id)->profile.value(QLatin1String("handle")).toString(), QString("alice_01"));

    // A server-relative avatar becomes an address under the REST base; a null banner stays null.
    server.accounts().find(id)->profile.insert(
        QStringLiteral("avatar_url"), QStringLiteral("/uploads/a.png"));
    // Overwrites the token from the registration, so the check after the login can pass only if
    // the login stored a new one.
    secure.put(kToken, QStringLiteral("stale"));
    const QJsonObject signedIn = runTask(api->login(QStringLiteral("secret"), QStringLiteral("Alice")));
    const QJsonObject signedInUser = signedIn.value(QLatin1String("user")).toObject();
    EXPECT_EQ(
        signedInUser.value(QLatin1String("avatar_url")).toString(), api->baseAddress() + "/uploads/a.png");
    // QJsonValue::isNull is false for a missing key, so the banner key must be present and hold
    // null.
    EXPECT_TRUE(signedInUser.value(QLatin1String("banner_url")).isNull());
    EXPECT_EQ(secure.peek(kToken), signedIn.value(QLatin1String("token")).toString());
    EXPECT_NE(secure.peek(kToken), QString("stale"));

    // The whole object is compared: the login sends the name and the password and nothing else.
    const QJsonObject sent = QJsonDocument::fromJson(server.requests().last().body).object();
    EXPECT_EQ(sent, (QJsonObject { { "username", "Alice" }, { "password", "secret" } }));
}

TEST_F(AuthApiTest, RefusalsComeBackAsTheServersObjectAndStoreNothing)
{
    // Occupies the handle for the "handle taken" case and provides an account for the wrong
    // password below. The store is emptied next because a successful registration saves its token.
    runTask(api->registerUser(validRequest("Taken", "taken")));
    secure.removeAll();

    struct Case
    {
        const char *what;
        // Spoils one field of an otherwise valid request, so the expected text can be traced to
        // that field.
        std::function<void(RegisterRequest &)> change;
        QString error;
    };
    // These texts come from the server and must reach the caller unchanged in the "error" field,
    // without an exception.
    const Case cases[] = {
        { "wrong answer", [](RegisterRequest &r) { r.captchaAnswer += "1"; }, "Неверный ответ на капчу" },
        { "no proof", [](RegisterRequest &r) { r.nonce = "x"; }, "Доказательство работы неверно" },
        { "lower difficulty", [](RegisterRequest &r) { r.difficulty = 0; },
            "Челлендж не совпадает с капчей" },
        { "terms", [](RegisterRequest &r) { r.termsAccepted = false; },
            "Необходимо принять условия использования" },
        { "handle rule", [](RegisterRequest &r) { r.handle = "Ab"; }, "Некорректный @handle" },
        { "handle taken", [](RegisterRequest &r) { r.handle = "taken"; }, "Этот @handle уже занят" },
        { "unknown captcha", [](RegisterRequest &r) { r.captchaId = "999"; }, "Капча устарела, обновите её" },
    };
    for (const Case &c : cases) {
        // The same name and handle serve all the cases, since none of them succeeds in registering
        // Bob.
        RegisterRequest request = validRequest("Bob", "bob");
        c.change(request);
        const QJsonObject answer = runTask(api->registerUser(request));
        EXPECT_EQ(answer.value(QLatin1String("error")).toString(), c.error) << c.what;
        EXPECT_FALSE(answer.contains(QLatin1String("user"))) << c.what;
        // A captcha serves one attempt only.
        if (request.captchaId != "999") {
            // The same spoiled request is sent again, and now the captcha is what the server
            // complains about, whatever the first reason was. The case with the id 999 is left out
            // because its first answer is this text already.
            EXPECT_EQ(runTask(api->registerUser(request)).value(QLatin1String("error")).toString(),
                QString("Капча устарела, обновите её"))
                << c.what;
        }
    }
    const QJsonObject wrongPassword = runTask(api->login(QStringLiteral("nope"), QStringLiteral("Taken")));
    EXPECT_EQ(wrongPassword.value(QLatin1String("error")).toString(), QString("Неверный логин или пароль"));
    // Neither the refused registrations nor the refused login may leave a token behind.
    EXPECT_EQ(secure.size(), 0);
}

TEST_F(AuthApiTest, FailuresWithoutAnObjectThrow)
{
    // A 403 whose body is plain text has no object to hand back, so login throws and the exception
    // carries the status. A refusal with a JSON object is returned instead, as the test above
    // shows.
    server.answerWith(QStringLiteral("/login"), 403, "forbidden", 1);
    const auto forbidden = thrown<ApiError>([&] { runTask(api->login("p", "u")); });
    ASSERT_TRUE(forbidden);
    EXPECT_EQ(forbidden->status(), 403);

    server.answerWith(QStringLiteral("/login"), 200, "[1]", 1);
    const auto notObject = thrown<ApiError>([&] { runTask(api->login("p", "u")); });
    ASSERT_TRUE(notObject);
    // The status was a success here, so the kind is what tells the caller that the content was
    // unusable.
    EXPECT_EQ(notObject->kind(), ApiError::Kind::BadAnswer);

    // An object alone is not enough: a token that is a number must throw, and must not be stored.
    server.answerWithJson(QStringLiteral("/login"), 200, QJsonObject { { "token", 42 } }, 1);
    EXPECT_TRUE(thrown<ApiError>([&] { runTask(api->login("p", "u")); }));
    EXPECT_EQ(secure.size(), 0);

    server.answerWith(QStringLiteral("/captcha"), 500, "oops", 1);
    // getCaptcha differs from login: it answers a failure with an empty object and does not throw,
    // here as well as with the server stopped.
    EXPECT_TRUE(runTask(api->getCaptcha()).isEmpty());

    server.stop();
    const auto offline = thrown<ApiError>([&] { runTask(api->login("p", "u")); });
    ASSERT_TRUE(offline);
    // Without a connection there is no HTTP answer, which separates this case from the 403 above.
    EXPECT_FALSE(offline->hasResponse());
    EXPECT_TRUE(runTask(api->getCaptcha()).isEmpty());
}

TEST_F(AuthApiTest, PublicKeyLookupTellsAFailureApartFromNoKey)
{
    const TestServer::CreatedUser me = server.createUser(QStringLiteral("me"));
    const TestServer::CreatedUser peer = server.createUser(QStringLiteral("peer"));
    secure.put(kToken, me.token);
    const QString path = QStringLiteral("/get_public_key/%1").arg(peer.id);

    // The peer was created without a key, so this is a proper answer and not a failure.
    EXPECT_TRUE(runTask(api->getPublicKey(peer.id)).noKey());

    const QString key = QString::fromLatin1(QByteArray(32, '\x07').toBase64());
    // Written straight into the server's account, so the lookup is tested without relying on
    // setPublicKey.
    server.accounts().find(peer.id)->profile.insert(QStringLiteral("public_key"), key);
    const PublicKeyLookup found = runTask(api->getPublicKey(peer.id));
    EXPECT_TRUE(found.found());
    EXPECT_EQ(found.key.toString(), key);

    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        PublicKeyLookup::Outcome outcome;
    };
    // An empty or missing key in a good answer means noKey. Text or a byte list counts as found.
    // Any error status, a body that is no object, or a key of another type counts as failed, and
    // so does the 404: a caller must not take it for a peer without a key.
    const Case cases[] = {
        { "empty text",
            [&] {
                server.answerWithJson(path, 200, QJsonObject { { "public_key", "" } }, 1);
            },
            PublicKeyLookup::Outcome::noKey },
        { "no such key", [&] { server.answerWithJson(path, 200, QJsonObject {}, 1); },
            PublicKeyLookup::Outcome::noKey },
        { "byte list",
            [&] {
                server.answerWithJson(path, 200, QJsonObject { { "public_key", QJsonArray { 1, 2 } } }, 1);
            },
            PublicKeyLookup::Outcome::found },
        { "server error", [&] { server.answerWith(path, 500, "oops", 1); },
            PublicKeyLookup::Outcome::failed },
        { "not found",
            [&] {
                server.answerWithJson(path, 404, QJsonObject { { "error", "x" } }, 1);
            },
            PublicKeyLookup::Outcome::failed },
        { "no object", [&] { server.answerWith(path, 200, "[]", 1); }, PublicKeyLookup::Outcome::failed },
        { "a number",
            [&] {
                server.answerWithJson(path, 200, QJsonObject { { "public_key", 5 } }, 1);
            },
            PublicKeyLookup::Outcome::failed },
        { "time-out",
            [&] {
                // Neither the short time-outs nor the stopped server of the next case is undone,
                // so these two stand at the end of the table.
                api->setTimeouts(300, 300);
                server.stall(path);
            },
            PublicKeyLookup::Outcome::failed },
        { "no server", [&] { server.stop(); }, PublicKeyLookup::Outcome::failed },
    };
    for (const Case &c : cases) {
        c.arrange();
        const PublicKeyLookup lookup = runTask(api->getPublicKey(peer.id));
        EXPECT_EQ(lookup.outcome, c.outcome) << c.what;
        // The error text is filled exactly when the outcome is failed: noKey and found must leave
        // it empty.
        EXPECT_EQ(lookup.error.isEmpty(), c.outcome != PublicKeyLookup::Outcome::failed) << c.what;
    }
}

TEST_F(AuthApiTest, KeyAndRecoveryDataReachTheServerAndRefusalsAreReported)
{
    const TestServer::CreatedUser me = server.createUser(QStringLiteral("me"));
    secure.put(kToken, me.token);
    // A reference into the server's own data, so each check below sees what the server holds after
    // the request before it.
    TestUser &account = *server.accounts().find(me.id);

    const QString key = QString::fromLatin1(QByteArray(32, '\x09').toBase64());
    runTask(api->setPublicKey(key));
    EXPECT_EQ(account.profile.value(QLatin1String("public_key")).toString(), key);
    // A text that is no valid key is refused with 400, and the check at the end shows that the
    // earlier key is still in place.
    const auto refused = thrown<ApiError>([&] { runTask(api->setPublicKey(QStringLiteral("short"))); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status(), 400);
    EXPECT_EQ(account.profile.value(QLatin1String("public_key")).toString(), key);

    // Two words are no complete mnemonic, but the server sees only the hash, so they are enough
    // here.
    const QString hash = KeyRecoveryService::hashPhrase(QStringLiteral("abandon ability"));
    EXPECT_EQ(
        runTask(api->setupRecovery(hash)).value(QLatin1String("status")).toString(), QString("success"));
    EXPECT_EQ(account.data.value(QLatin1String("recovery_hash")).toString(), hash);
    // A refusal is a failure even with an explanation in its body: the hash
    // was not kept, so recovery is not armed.
    const auto refusedHash = thrown<ApiError>([&] { runTask(api->setupRecovery(QStringLiteral("nope"))); });
    ASSERT_TRUE(refusedHash);
    // The exception keeps the answer's body, so the caller can still read the server's reason.
    EXPECT_EQ(refusedHash->body().toObject().value(QLatin1String("error")).toString(),
        QString("invalid_recovery_hash"));
    EXPECT_EQ(account.data.value(QLatin1String("recovery_hash")).toString(), hash);
    // An error with a plain text body and a success with a list both throw. The caller may take
    // recovery as set up only when the call returns.
    server.answerWith(QStringLiteral("/setup_recovery"), 502, "bad gateway", 1);
    EXPECT_TRUE(thrown<ApiError>([&] { runTask(api->setupRecovery(hash)); }));
    server.answerWith(QStringLiteral("/setup_recovery"), 200, "[]", 1);
    EXPECT_TRUE(thrown<ApiError>([&] { runTask(api->setupRecovery(hash)); }));

    // The server gets the key only in the form encrypted with the password. It must keep that text
    // exactly, since a changed one could not be decrypted later.
    const QString blob = KeyRecoveryService::encryptForCloud(key, QStringLiteral("password"));
    EXPECT_EQ(
        runTask(api->setEncryptedKeys(blob)).value(QLatin1String("status")).toString(), QString("success"));
    EXPECT_EQ(account.data.value(QLatin1String("encrypted_keys")).toString(), blob);
    // Compares the request itself as well, so a blob altered on the way out would be noticed apart
    // from what the server stored.
    EXPECT_EQ(
        QJsonDocument::fromJson(server.requests().last().body).object().value("encrypted_keys").toString(),
        blob);
    server.answerWith(QStringLiteral("/set_encrypted_keys"), 200, "[]", 1);
    EXPECT_TRUE(thrown<ApiError>([&] { runTask(api->setEncryptedKeys(blob)); }));
    // Unlike login and registerUser, which return the server's error object, this call throws even
    // when the refusal explains itself.
    server.answerWithJson(QStringLiteral("/set_encrypted_keys"), 400, QJsonObject { { "error", "x" } }, 1);
    EXPECT_TRUE(thrown<ApiError>([&] { runTask(api->setEncryptedKeys(blob)); }));
}

} // namespace
