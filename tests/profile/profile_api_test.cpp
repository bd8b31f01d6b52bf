// The own profile's REST calls against the local test server: the personal
// data with its error answers, the pictures, and deleting the account.
#include "core/async/system_clock.h"
#include "core/net/api_client.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "server/test_server.h"
#include "support/run_task.h"
#include "support/temp_file.h"
#include "support/thrown.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

class ProfileApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        me = server.createUser(QStringLiteral("anna"));
        secure.put(QStringLiteral("jwt_token"), me.token);
        api = std::make_unique<ApiClient>(ServerConfig::forOrigin(server.origin()), prefs, secure, clock);
    }

    QJsonObject profile() { return server.accounts().find(me.id)->profile; }

    TestServer server;
    TestServer::CreatedUser me;
    SystemClock clock;
    MemoryPreferences prefs;
    MemorySecureStore secure;
    std::unique_ptr<ApiClient> api;
    QTemporaryDir folder;
};

TEST_F(ProfileApiTest, TheFourTextsAreStoredAsSentAndAnotherClientReadsThem)
{
    const QJsonObject answer = runTask(api->updateProfile(
        QStringLiteral("Анна К."), QStringLiteral("anna_k"), QStringLiteral(" две\nстроки "), QString()));
    EXPECT_FALSE(answer.contains("error"));

    const TestServer::CreatedUser other = server.createUser();
    MemorySecureStore otherSecure;
    otherSecure.put(QStringLiteral("jwt_token"), other.token);
    ApiClient otherApi(ServerConfig::forOrigin(server.origin()), prefs, otherSecure, clock);
    const QJsonObject read = runTask(otherApi.getProfile(me.id));
    EXPECT_EQ(read.value("username").toString(), QString("Анна К."));
    EXPECT_EQ(read.value("handle").toString(), QString("anna_k"));
    EXPECT_EQ(read.value("bio").toString(), QString(" две\nстроки "));
    EXPECT_EQ(read.value("status_text").toString(), QString());
}

TEST_F(ProfileApiTest, AFailedSaveAnswersAnErrorTextAndNeverThrows)
{
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        QString error;
    };
    const Case cases[] = {
        { "a handle another account holds",
            [&] { server.createUser(QStringLiteral("taken")); }, QStringLiteral("Этот юзернейм уже занят") },
        { "a refusal with an error object",
            [&] { server.answerWithJson("/update_profile", 400, QJsonObject { { "error", "taken" } }, 1); },
            QStringLiteral("taken") },
        { "a refusal without an error text",
            [&] { server.answerWithJson("/update_profile", 400, QJsonObject { { "code", 7 } }, 1); },
            QStringLiteral("Unknown error") },
        { "an error body that is no JSON object",
            [&] { server.answerWith("/update_profile", 502, "<html>Bad gateway</html>", 1); },
            QStringLiteral("Network error") },
        { "a success body that is no object",
            [&] { server.answerWithJson("/update_profile", 200, QJsonArray { 1 }, 1); },
            QStringLiteral("Unknown error") },
        { "the server unreachable", [&] { server.stop(); }, QStringLiteral("Network error") },
    };
    for (const Case &c : cases) {
        c.arrange();
        const QJsonObject answer = runTask(api->updateProfile("Anna", "taken", "bio", "status"));
        EXPECT_EQ(answer.value("error").toString(), c.error) << c.what;
    }
    EXPECT_EQ(profile().value("handle").toString(), QString("anna"));
}

TEST_F(ProfileApiTest, APictureIsUploadedUnderItsOwnNameAndServedFromTheAnswersAddress)
{
    const QString path = writeTempFile(folder, QStringLiteral("me.png"), QByteArray("picture bytes"));
    for (const bool avatar : { true, false }) {
        const QString address = runTask(avatar ? api->updateAvatar(path) : api->updateBanner(path));
        const QString field = avatar ? QStringLiteral("avatar_url") : QStringLiteral("banner_url");
        ASSERT_TRUE(address.startsWith(server.origin().toString() + "/api/uploads/")) << address.toStdString();
        EXPECT_TRUE(address.endsWith("me.png"));
        EXPECT_TRUE(server.requests().last().body.contains("name=\"file\"; filename=\"me.png\""));
        EXPECT_EQ(runTask(api->get(address.mid(api->baseAddress().size()))).toString(),
            QString("picture bytes"));
        EXPECT_EQ(api->normalizeMediaUrl(profile().value(field).toString()), address);
    }

    // A refused upload answers nothing and keeps the picture.
    const QJsonValue before = profile().value("avatar_url");
    server.answerWithJson("/update_avatar", 500, QJsonObject { { "error", "disk full" } }, 1);
    EXPECT_EQ(runTask(api->updateAvatar(path)), QString());
    EXPECT_EQ(runTask(api->updateAvatar(folder.filePath("missing.png"))), QString());
    EXPECT_EQ(profile().value("avatar_url"), before);
}

TEST_F(ProfileApiTest, DeletingAPictureEmptiesItsAddressAndARefusalReachesTheCaller)
{
    const QString path = writeTempFile(folder, QStringLiteral("b.png"), QByteArray("x"));
    runTask(api->updateBanner(path));
    server.answerWithJson("/delete_banner", 500, QJsonObject { { "error", "busy" } }, 1);
    EXPECT_TRUE(thrown<ApiError>([&] { runTask(api->deleteBanner()); }));
    EXPECT_TRUE(profile().value("banner_url").isString());

    runTask(api->deleteBanner());
    EXPECT_TRUE(profile().value("banner_url").isNull());
    runTask(api->deleteAvatar());
    EXPECT_TRUE(profile().value("avatar_url").isNull());
}

TEST_F(ProfileApiTest, ADeletedAccountIsGoneWithItsTokensAndAFailureIsReported)
{
    server.answerWithJson("/delete_account", 500, QJsonObject { { "error", "later" } }, 1);
    EXPECT_FALSE(runTask(api->deleteAccount()));
    ASSERT_NE(server.accounts().find(me.id), nullptr);

    EXPECT_TRUE(runTask(api->deleteAccount()));
    EXPECT_EQ(server.accounts().find(me.id), nullptr);
    const auto refused = thrown<ApiError>([&] { runTask(api->get("/sessions")); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status(), 401);
    EXPECT_EQ(refused->serverError(), QString("unauthorized"));

    server.stop();
    EXPECT_FALSE(runTask(api->deleteAccount()));
}

} // namespace
