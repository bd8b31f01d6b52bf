/*
 * Runs a real ApiClient against a local TestServer and checks how it turns answers, refusals and
 * silence into results, errors and side effects. A test arranges the server or the stores, runs
 * one of the client's tasks to its end, then looks at up to four places: the value or ApiError
 * that came back, the requests the server recorded, the preferences and secure store, and the
 * calls to the status handler. The fixture begins signed in, so a sign-out shows as entries that
 * have gone. Answers are forced per path where a test needs a body or status the server would not
 * give by itself.
 */
#include "core/async/system_clock.h"
#include "core/net/api_client.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "server/test_server.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Runs the task to its end and hands back the ApiError it threw, so that a test can examine kind,
// status and message. An exception of another type is not caught here and fails the test by
// itself.
template <typename T> ApiError expectApiError(QCoro::Task<T> &&task)
{
    try {
        runTask(std::move(task));
    } catch (const ApiError &e) {
        return e;
    }
    // ADD_FAILURE rather than a fatal assertion, because the fatal ones return without a value and
    // cannot stand in a function that returns one. The error returned next only lets the caller go
    // on; the test has already failed.
    ADD_FAILURE() << "the request did not fail";
    return ApiError(ApiError::Kind::Network, 0, {}, QStringLiteral("none"));
}

// One call of the status handler with its arguments as they came, so that a null text can still be
// told from an empty one.
struct Shown
{
    StatusType type;
    QString reason;
    QString until;
};

// The client is declared after the server, the clock and both stores, so it is destroyed before
// the things it was built with. Keep that order when adding members.
class ApiClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        user = server.createUser(QStringLiteral("alice"));
        // These four entries make up the signed-in state that signedOut() looks for. An entry
        // added here that a sign-out must clear belongs there as well.
        secure.put(QStringLiteral("jwt_token"), user.token);
        prefs.setInt(QStringLiteral("myId"), user.id);
        prefs.setString(QStringLiteral("myName"), QStringLiteral("Alice"));
        prefs.setString(QStringLiteral("myAvatarUrl"), QStringLiteral("/uploads/a.png"));
        api = std::make_unique<ApiClient>(ServerConfig::forOrigin(server.origin()), prefs, secure, clock);
        // Appends instead of overwriting, so the tests can check that one answer led to exactly
        // one call.
        api->setStatusHandler([this](StatusType type, QString reason, QString until) {
            shown.push_back({ type, reason, until });
        });
    }

    QString profilePath() const { return QStringLiteral("/profile/%1").arg(user.id); }

    // True only when the token and the three profile entries are all gone. Its negation is weaker:
    // EXPECT_FALSE(signedOut()) already holds if a single one of them is left.
    bool signedOut() const
    {
        return !secure.peek(QStringLiteral("jwt_token")) && !prefs.contains(QStringLiteral("myId"))
            && !prefs.contains(QStringLiteral("myName")) && !prefs.contains(QStringLiteral("myAvatarUrl"));
    }

    TestServer server;
    TestServer::CreatedUser user;
    SystemClock clock;
    MemoryPreferences prefs;
    MemorySecureStore secure;
    std::unique_ptr<ApiClient> api;
    std::vector<Shown> shown;
};

TEST_F(ApiClientTest, SendsTheStoredTokenOnEveryRequestUnlessTheRequestBringsItsOwn)
{
    runTask(api->appInit());
    EXPECT_FALSE(runTask(api->getProfile(user.id)).isEmpty());
    runTask(api->updatePushToken(QStringLiteral("push-1")));

    // A request that already carries an Authorization header must go out with that header, not
    // with the stored token.
    ApiRequest own;
    own.path = QStringLiteral("/app_init");
    own.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer other")));
    runTask(api->send(own));

    const auto requests = server.requests();
    // Fatal, since the lines below index up to 3. The exact count also shows that the three calls
    // and the hand-built request each led to one request.
    ASSERT_EQ(requests.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(requests.at(i).authorization, "Bearer " + user.token.toUtf8()) << i;
    EXPECT_EQ(requests.at(3).authorization, QByteArray("Bearer other"));
    EXPECT_EQ(server.accounts().find(user.id)->pushToken, QString("push-1"));

    // No stored token: no header at all, and a protected path is refused
    // without signing anyone out.
    runTask(secure.remove(QStringLiteral("jwt_token")));
    // getProfile answers a refusal with an empty object instead of throwing, so the header and the
    // stores have to be checked separately.
    EXPECT_TRUE(runTask(api->getProfile(user.id)).isEmpty());
    EXPECT_TRUE(server.requests().last().authorization.isEmpty());
    EXPECT_TRUE(prefs.contains(QStringLiteral("myId")));
    EXPECT_TRUE(shown.empty());
}

// The token is read before anything is sent. If that read fails, the error has its own kind and no
// response, and the request does not go out without a token instead.
TEST_F(ApiClientTest, AnUnreadableKeyStoreFailsTheRequestBeforeItIsSent)
{
    secure.setUnreachable(true);
    const ApiError error = expectApiError(api->get(QStringLiteral("/app_init")));
    EXPECT_EQ(error.kind(), ApiError::Kind::KeyStore);
    EXPECT_FALSE(error.hasResponse());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ApiClientTest, AStalledAnswerFailsAfterTheTimeout)
{
    api->setTimeouts(300, 300);
    server.stall(QStringLiteral("/app_init"));
    // Hides the fixture's clock: the wait is measured in real time.
    QElapsedTimer clock;
    clock.start();
    const ApiError error = expectApiError(api->get(QStringLiteral("/app_init")));
    // The bound lies 50 ms under the 300 ms timeout because Qt's coarse timers may fire slightly
    // early.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(error.kind(), ApiError::Kind::Timeout);
    EXPECT_FALSE(error.hasResponse());
    // One held request means the client did not send it again after the timeout.
    EXPECT_EQ(server.stalledCount(), 1);
    // appInit turns the failure into its empty answer.
    EXPECT_TRUE(runTask(api->appInit()).isEmpty());
}

// The server stops after the client was built, so the client holds an origin where nothing
// answers. Being offline must leave the session alone.
TEST_F(ApiClientTest, NoServerIsANetworkErrorWithoutAnAnswer)
{
    server.stop();
    const ApiError error = expectApiError(api->get(profilePath()));
    EXPECT_EQ(error.kind(), ApiError::Kind::Network);
    EXPECT_FALSE(error.hasResponse());
    EXPECT_FALSE(signedOut());
}

// Maintenance reaches the same handler as a ban but writes no ban and keeps the session, so the
// user is still signed in afterwards.
TEST_F(ApiClientTest, MaintenanceShowsTheStatusScreenAndSignsNothingOut)
{
    server.setMaintenance(true);
    const ApiError error = expectApiError(api->get(profilePath()));
    EXPECT_EQ(error.status(), 503);
    EXPECT_EQ(error.serverError(), QString("MAINTENANCE"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, StatusType::maintenance);
    EXPECT_FALSE(signedOut());
    EXPECT_FALSE(prefs.contains(QStringLiteral("is_hard_banned")));
}

TEST_F(ApiClientTest, ABanSignsOutAndKeepsTheBanAndTheBannedUser)
{
    server.banUser(user.id, QStringLiteral("spam"), QStringLiteral("2030-01-01"));
    const ApiError error = expectApiError(api->get(profilePath()));
    EXPECT_EQ(error.status(), 403);
    EXPECT_TRUE(signedOut());
    EXPECT_EQ(prefs.getBool(QStringLiteral("is_hard_banned")), true);
    EXPECT_EQ(prefs.getString(QStringLiteral("ban_reason")), QString("spam"));
    EXPECT_EQ(prefs.getString(QStringLiteral("ban_until")), QString("2030-01-01"));
    // The sign-out removes myId, so the id survives under this separate key.
    EXPECT_EQ(prefs.getInt(QStringLiteral("banned_user_id")), user.id);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, StatusType::banned);
    EXPECT_EQ(shown[0].reason, QString("spam"));
    EXPECT_EQ(shown[0].until, QString("2030-01-01"));
}

// The stored and the shown values differ when the server names no end: the preferences get an
// empty string, the handler a null one.
TEST_F(ApiClientTest, ABanWithoutReasonStoresTheDefaultReasonAndAnEmptyUntil)
{
    server.banUser(user.id);
    expectApiError(api->get(profilePath()));
    EXPECT_EQ(prefs.getString(QStringLiteral("ban_reason")), QString("Сессия отозвана или нарушены правила"));
    EXPECT_EQ(prefs.getString(QStringLiteral("ban_until")), QString(""));
    ASSERT_EQ(shown.size(), 1u);
    // isNull() is stricter than comparing with an empty string, since Qt treats null and empty
    // strings as equal.
    EXPECT_TRUE(shown[0].until.isNull());
}

// A revoked session uses the banned status screen too, but with its own text and without any ban
// entries in the preferences. The status type alone therefore does not tell the two apart.
TEST_F(ApiClientTest, ARevokedSessionSignsOutWithoutABan)
{
    server.accounts().revokeToken(user.token);
    const ApiError error = expectApiError(api->get(profilePath()));
    EXPECT_EQ(error.status(), 401);
    EXPECT_TRUE(signedOut());
    EXPECT_FALSE(prefs.contains(QStringLiteral("is_hard_banned")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("banned_user_id")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, StatusType::banned);
    EXPECT_EQ(shown[0].reason, QString("Ваша сессия была завершена на другом устройстве."));
    // The literal text "None", unlike the null that a ban without an end passes.
    EXPECT_EQ(shown[0].until, QString("None"));
}

// An empty handler must be skipped, not called, and must not cut short the clearing of the session
// or the storing of the ban.
TEST_F(ApiClientTest, WithoutANavigatorTheSignOutStillHappens)
{
    api->setStatusHandler({});
    server.banUser(user.id, QStringLiteral("spam"));
    expectApiError(api->get(profilePath()));
    EXPECT_TRUE(signedOut());
    EXPECT_EQ(prefs.getBool(QStringLiteral("is_hard_banned")), true);
}

// The banned user's id comes from the token's payload and counts only as a JSON number. myId is
// still in the preferences when the answer arrives, yet it is not used as a substitute.
TEST_F(ApiClientTest, ATokenWhoseUserIdIsTextWritesNoBannedUser)
{
    const QByteArray payload = QByteArray(R"({"user_id":"5"})")
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    secure.put(QStringLiteral("jwt_token"),
        QStringLiteral("eyJhbGciOiJIUzI1NiJ9.%1.sig").arg(QString::fromLatin1(payload)));
    // The answer is forced, so the made-up signature of the token does not matter.
    server.answerWithJson(QStringLiteral("/app_init"), 403, QJsonObject { { "error", "BANNED" } });
    expectApiError(api->get(QStringLiteral("/app_init")));
    EXPECT_EQ(prefs.getBool(QStringLiteral("is_hard_banned")), true);
    EXPECT_FALSE(prefs.contains(QStringLiteral("banned_user_id")));
    EXPECT_TRUE(signedOut());
}

// Status and error code must match together. BANNED signs out with 403 but does nothing with 401,
// and MAINTENANCE counts with 503 but not with 500. The word must also be the error field of a
// well-formed object; an array or a bare string holding it has no effect.
TEST_F(ApiClientTest, OtherErrorsPassThroughWithoutEffect)
{
    struct Case
    {
        int status;
        QByteArray body;
    };
    const std::vector<Case> cases = {
        { 403, R"({"error":"FORBIDDEN"})" },
        { 401, R"({"error":"unauthorized"})" },
        { 503, R"({"error":"DOWN"})" },
        { 403, R"({"error":"SESSION_REVOKED"})" },
        { 401, R"({"error":"BANNED"})" },
        { 500, R"({"error":"MAINTENANCE"})" },
        { 403, R"(["BANNED"])" },
        { 403, R"("BANNED")" },
        { 403, R"({"error":"BANNED")" }, // malformed
        { 503, "<html>down</html>" },
    };
    for (const Case &c : cases) {
        // Drops the answer set for the previous case before the next is set.
        server.clearControls();
        server.answerWith(QStringLiteral("/app_init"), c.status, c.body);
        const ApiError error = expectApiError(api->get(QStringLiteral("/app_init")));
        EXPECT_EQ(error.status(), c.status) << c.body.constData();
        EXPECT_EQ(error.kind(), ApiError::Kind::Status);
        EXPECT_TRUE(error.hasResponse());
    }
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(signedOut());
    EXPECT_FALSE(prefs.contains(QStringLiteral("is_hard_banned")));
}

TEST_F(ApiClientTest, AnAnswerThatIsNoObjectWhereOneIsExpectedFailsAsABadAnswerNamingItsPath)
{
    const QString peerProfile = QStringLiteral("/profile/%1").arg(user.id + 1);
    struct Operation
    {
        QString path;
        // A function and not a task, because each operation runs once per body and a finished task
        // cannot be run again. Four operations with three bodies make twelve requests.
        std::function<QCoro::Task<QJsonObject>()> run;
    };
    const Operation operations[] = {
        { QStringLiteral("/login"),
            [&] { return api->login(QStringLiteral("p"), QStringLiteral("alice")); } },
        { QStringLiteral("/setup_recovery"), [&] { return api->setupRecovery(QStringLiteral("h")); } },
        { QStringLiteral("/recover_account"),
            [&] {
                return api->recoverAccount(QStringLiteral("alice"), QStringLiteral("k"), QStringLiteral("n"));
            } },
        { peerProfile, [&] { return api->getPeerProfile(user.id + 1); } },
    };
    for (const Operation &operation : operations) {
        // All three are valid JSON, so parsing succeeds and it is the check for an object that
        // fails.
        for (const QByteArray body : { QByteArray("[1]"), QByteArray("\"text\""), QByteArray("3") }) {
            SCOPED_TRACE(operation.path.toStdString() + " answered " + body.toStdString());
            server.clearControls();
            server.answerWith(operation.path, 200, body, 1);
            const ApiError error = expectApiError(operation.run());
            EXPECT_EQ(error.kind(), ApiError::Kind::BadAnswer);
            // With status 200 the server has done the work, so a caller must not take this error
            // to mean that nothing happened.
            EXPECT_TRUE(error.accepted()) << "the server carried it out";
            EXPECT_EQ(
                error.message(), QStringLiteral("the answer to %1 is not a JSON object").arg(operation.path));
        }
    }
    EXPECT_EQ(secure.peek(QStringLiteral("jwt_token")), user.token) << "no answer replaced the token";

    // The assistant's answers are texts for the chat: the same failure, said there.
    server.clearControls();
    server.answerWith(QStringLiteral("/ai/summarize"), 200, "[]", 1);
    // summarizeChat does not throw: it returns the error's message behind a prefix, as text.
    EXPECT_EQ(runTask(api->summarizeChat(QStringLiteral("c"))),
        QStringLiteral("Ошибка генерации саммари: the answer to /ai/summarize is not a JSON object"));
}

TEST_F(ApiClientTest, MalformedBodiesGiveTheEmptyAnswerOfTheOperation)
{
    server.answerWith(QStringLiteral("/app_init"), 200, R"({"maintenance_mode": tru)");
    // The plain get reports the cut-off JSON as an error, while appInit on the same answer gives
    // an empty object.
    EXPECT_EQ(expectApiError(api->get(QStringLiteral("/app_init"))).kind(), ApiError::Kind::BadAnswer);
    EXPECT_TRUE(runTask(api->appInit()).isEmpty());

    server.clearControls();
    server.answerWith(QStringLiteral("/app_init"), 200, "[1,2]");
    EXPECT_TRUE(runTask(api->appInit()).isEmpty());

    server.answerWith(QStringLiteral("/profile/<id>"), 200, "{broken");
    EXPECT_TRUE(runTask(api->getProfile(user.id)).isEmpty());
    server.clearControls();
    server.answerWith(QStringLiteral("/profile/<id>"), 200, "");
    EXPECT_TRUE(runTask(api->getProfile(user.id)).isEmpty());

    // A body that is not JSON and does not claim to be stays text; an
    // empty body is null.
    TestServer other;
    other.route("GET", QStringLiteral("/plain"), TestAccess::Public,
        [](const TestRequest &) { return TestResponse::raw(200, "OK", "text/plain"); });
    other.route("GET", QStringLiteral("/empty"), TestAccess::Public,
        [](const TestRequest &) { return TestResponse::raw(204, {}, "text/plain"); });
    other.start();
    // This client shares the fixture's stores, so the signedOut() check at the end covers its
    // requests too.
    ApiClient otherApi(ServerConfig::forOrigin(other.origin()), prefs, secure, clock);
    EXPECT_EQ(runTask(otherApi.get(QStringLiteral("/plain"))), QJsonValue(QStringLiteral("OK")));
    EXPECT_TRUE(runTask(otherApi.get(QStringLiteral("/empty"))).isNull());
    EXPECT_FALSE(signedOut());
}

TEST_F(ApiClientTest, TheProfileComesWithItsMediaAddressesNormalised)
{
    // Edits the account inside the server directly, so the profile can hold a relative address and
    // lack a banner altogether.
    TestUser *stored = server.accounts().find(user.id);
    stored->profile.insert(QStringLiteral("avatar_url"), QStringLiteral("/uploads/a.png"));
    stored->profile.remove(QStringLiteral("banner_url"));
    stored->profile.insert(QStringLiteral("public_key"), QStringLiteral("AAAA"));

    const QJsonObject profile = runTask(api->getProfile(user.id));
    EXPECT_EQ(profile.value("avatar_url").toString(), server.origin().toString() + "/api/uploads/a.png");
    // Needed before the comparison, because value() on a missing key also reads as an empty string
    // and would pass.
    ASSERT_TRUE(profile.contains("banner_url"));
    EXPECT_EQ(profile.value("banner_url").toString(), QString(""));
    EXPECT_EQ(profile.value("public_key").toString(), QString("AAAA"));
    EXPECT_EQ(profile.value("id").toInteger(), user.id);

    EXPECT_TRUE(runTask(api->getProfile(user.id + 100)).isEmpty());
}

// Unlike appInit and getProfile, this call lets the server's refusal through to its caller.
TEST_F(ApiClientTest, APushTokenTheServerRefusesFailsTheCall)
{
    const ApiError error = expectApiError(api->updatePushToken(QString()));
    EXPECT_EQ(error.status(), 400);
    EXPECT_EQ(error.serverError(), QString("token_required"));
}

TEST_F(ApiClientTest, TextsInPathsStayOneSegment)
{
    server.route("GET", QStringLiteral("/echo/<text>"), TestAccess::Public, [](const TestRequest &request) {
        return TestResponse::json(QJsonObject { { "text", request.args.value(0) } });
    });
    // Each text must come back unchanged from a route with one argument. "../users" is allowed
    // because its slash is encoded and the whole stays one segment. "%2E%2E" needs its percent
    // signs encoded again, or it would arrive as "..".
    for (const QString &text : { QStringLiteral("a/b"), QStringLiteral("what?x=1#top"),
             QStringLiteral("100%"), QStringLiteral("имя с пробелом"), QStringLiteral("a..b"), QStringLiteral("../users"),
             QStringLiteral("a/../b"), QStringLiteral("./"), QStringLiteral("%2E%2E") }) {
        const QJsonValue answer = runTask(api->get(QStringLiteral("/echo/") + ApiClient::pathSegment(text)));
        EXPECT_EQ(answer.toObject().value("text").toString(), text);
    }
    // A dot segment would be resolved away and reach another path: refused.
    server.clearRequests();
    for (const QString &text : { QStringLiteral(".."), QStringLiteral(".") }) {
        EXPECT_EQ(expectApiError(api->get(QStringLiteral("/echo/") + ApiClient::pathSegment(text))).kind(),
            ApiError::Kind::InvalidRequest);
    }
    // The refusal happens in the client: nothing was sent since the list of requests was cleared.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ApiClientTest, DeleteAndQueryReachTheServer)
{
    server.route("DELETE", QStringLiteral("/things/<id>"), TestAccess::User, [](const TestRequest &request) {
        // The route echoes both the id from the path and the user it was called by, so the answer
        // also proves that the token went along with the DELETE.
        return TestResponse::json(
            QJsonObject { { "deleted", request.argInt(0) }, { "by", *request.userId } });
    });
    server.route("GET", QStringLiteral("/find"), TestAccess::Public, [](const TestRequest &request) {
        return TestResponse::json(
            QJsonObject { { "q", request.query.queryItemValue("q", QUrl::FullyDecoded) } });
    });
    const QJsonObject deleted = runTask(api->del(QStringLiteral("/things/7"))).toObject();
    EXPECT_EQ(deleted.value("deleted").toInteger(), 7);
    EXPECT_EQ(deleted.value("by").toInteger(), user.id);

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), QStringLiteral("кот и пёс"));
    EXPECT_EQ(runTask(api->get(QStringLiteral("/find"), query)).toObject().value("q").toString(),
        QString("кот и пёс"));
}

// The route reports what it found in the body, so the test checks the multipart form as the server
// received it.
TEST_F(ApiClientTest, UploadsSendTheFileAsMultipartFormData)
{
    server.route("POST", QStringLiteral("/upload"), TestAccess::User, [](const TestRequest &request) {
        return TestResponse::json(QJsonObject {
            { "content_type", QString::fromUtf8(request.header("Content-Type")) },
            { "file_part", request.body.contains(R"(name="file"; filename="note.txt")") },
            { "field_part", request.body.contains(R"(name="receiver_id")") },
            { "content", request.body.contains("hello upload") },
        });
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello upload");
    // Brings the file to 12 + 524288 = 524300 bytes, well beyond the short text checked above.
    file.write(QByteArray(512 * 1024, 'x'));
    // Closing writes out what is still buffered; the upload opens the file by its path.
    file.close();

    ApiUpload upload;
    upload.filePath = path;
    upload.fields.append(qMakePair(QStringLiteral("receiver_id"), QStringLiteral("5")));
    qint64 progressSeen = 0;
    // Keeps the largest value reported. The variable is captured by reference and outlives the
    // upload, which is run to its end below.
    upload.onProgress = [&progressSeen](qint64 sent, qint64) { progressSeen = std::max(progressSeen, sent); };
    const QJsonObject answer = runTask(api->upload(QStringLiteral("/upload"), upload)).toObject();
    EXPECT_TRUE(answer.value("content_type").toString().startsWith("multipart/form-data"));
    EXPECT_TRUE(answer.value("file_part").toBool());
    EXPECT_TRUE(answer.value("field_part").toBool());
    EXPECT_TRUE(answer.value("content").toBool());
    EXPECT_GT(progressSeen, 512 * 1024);
    EXPECT_EQ(server.requests().last().authorization, "Bearer " + user.token.toUtf8());

    ApiUpload missing;
    missing.filePath = dir.filePath(QStringLiteral("absent.bin"));
    EXPECT_THROW(runTask(api->upload(QStringLiteral("/upload"), missing)), ApiError);
}

// The task outlives the client it came from. Destroying the client must end it with Cancelled, not
// leave it waiting for an answer that the stalled path never gives.
TEST_F(ApiClientTest, ClosingTheClientEndsItsRequests)
{
    server.stall(QStringLiteral("/app_init"));
    auto pending = api->get(QStringLiteral("/app_init"));
    api.reset();
    try {
        runTask(std::move(pending));
        ADD_FAILURE() << "the request did not end";
    } catch (const ApiError &e) {
        EXPECT_EQ(e.kind(), ApiError::Kind::Cancelled);
    }
}

TEST_F(ApiClientTest, NoTokenReachesTheLog)
{
    // Starts before the requests so that their log lines are captured.
    LogCapture log;
    server.banUser(user.id, QStringLiteral("spam"));
    expectApiError(api->get(profilePath()));
    runTask(api->appInit());
    // Without any captured lines the two checks below would pass while proving nothing.
    EXPECT_FALSE(log.lines().isEmpty());
    EXPECT_FALSE(log.contains(user.token));
    // Looks for the token's middle part alone, as "b" in "a.b.c", so a log line with only a piece
    // of the token is caught as well.
    EXPECT_FALSE(log.contains(user.token.section(u'.', 1, 1)));
}

} // namespace
