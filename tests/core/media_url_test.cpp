/*
 * Checks how ApiClient treats two kinds of data it receives: addresses of media files and the user
 * id inside a login token. Media addresses that point at the server, in whatever older form, must
 * end up under the configured base address, while those of other hosts stay as they are apart from
 * one port. The list method applies the same rewriting to one named field of each object. The
 * token tests build their own payloads and expect an id only from a well-formed one.
 */
#include "core/async/system_clock.h"
#include "core/net/api_client.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// A server reached over https that was once known by two plain http addresses. Those are listed
// without a port, yet the cases below expect them to match with port 3000 as well.
ServerConfig deployed()
{
    ServerConfig server = ServerConfig::forOrigin(QUrl(QStringLiteral("https://velmora.app")));
    server.legacyHttpAddresses = { QStringLiteral("http://192.0.2.10"), QStringLiteral("http://192.0.2.11") };
    return server;
}

TEST(NormalizeMediaUrl, MapsServerAddressesUnderTheBaseAddress)
{
    // A path under /uploads/ gains the /api prefix exactly once: /uploads/a.png becomes
    // /api/uploads/a.png, and one that already has it is unchanged. Another path on the same host,
    // such as /static/logo.png, gets no prefix.
    const ServerConfig server = deployed();
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        { QString(), "" },
        { "", "" },
        { "/uploads/a.png", "https://velmora.app/api/uploads/a.png" },
        { "https://velmora.app/uploads/a.png", "https://velmora.app/api/uploads/a.png" },
        { "https://velmora.app/api/uploads/a.png", "https://velmora.app/api/uploads/a.png" },
        { "https://velmora.app:3000/uploads/a.png", "https://velmora.app/api/uploads/a.png" },
        { "http://velmora.app/uploads/a.png", "https://velmora.app/api/uploads/a.png" },
        { "http://192.0.2.10:3000/uploads/a.png", "https://velmora.app/api/uploads/a.png" },
        { "http://192.0.2.11/uploads/b.mp4", "https://velmora.app/api/uploads/b.mp4" },
        { "https://velmora.app/static/logo.png", "https://velmora.app/static/logo.png" },
        // Another host: unchanged but for the port 3000.
        { "https://cdn.example/img.png", "https://cdn.example/img.png" },
        { "https://cdn.example:3000/img.png", "https://cdn.example/img.png" },
        { "https://cdn.example:3000", "https://cdn.example" },
        { "https://cdn.example:3000?s=1", "https://cdn.example?s=1" },
        { "https://cdn.example:3000#top", "https://cdn.example#top" },
        // ":3000" that is no port stays.
        { "https://cdn.example:30001/img.png", "https://cdn.example:30001/img.png" },
        { "https://cdn.example/a:3000/img.png", "https://cdn.example/a:3000/img.png" },
        { "https://cdn.example/img.png?at=:3000", "https://cdn.example/img.png?at=:3000" },
        // A legacy address is replaced only as a whole address.
        { "http://192.0.2.100/uploads/a.png", "http://192.0.2.100/uploads/a.png" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ApiClient::normalizeMediaUrl(server, c.in), c.out) << c.in.toStdString();
}

// Here the origin itself is plain http with a port, so the same host without a port is the
// beginning of the origin. Replacing that beginning without looking at what follows would write
// port 8080 twice.
TEST(NormalizeMediaUrl, ALocalPlainHttpOriginIsNotDoubled)
{
    const ServerConfig local = ServerConfig::forOrigin(QUrl(QStringLiteral("http://127.0.0.1:8080")));
    EXPECT_EQ(ApiClient::normalizeMediaUrl(local, "http://127.0.0.1:8080/uploads/a.png"),
        QString("http://127.0.0.1:8080/api/uploads/a.png"));
    EXPECT_EQ(ApiClient::normalizeMediaUrl(local, "http://127.0.0.1/uploads/a.png"),
        QString("http://127.0.0.1:8080/api/uploads/a.png"));
    EXPECT_EQ(ApiClient::normalizeMediaUrl(local, "/uploads/a.png"),
        QString("http://127.0.0.1:8080/api/uploads/a.png"));
}

TEST(NormalizeMediaUrl, ListsAreNormalisedItemByItem)
{
    // Declared before the client that is given them, so they are destroyed after it.
    SystemClock clock;
    MemoryPreferences prefs;
    MemorySecureStore secure;
    const ApiClient api(deployed(), prefs, secure, clock);
    // One entry for each shape a list can hold: a relative address, no address field, a null
    // address and an entry that is no object.
    const QJsonArray answer {
        QJsonObject { { "id", 1 }, { "avatar_url", "/uploads/1.png" } },
        QJsonObject { { "id", 2 } },
        QJsonObject { { "id", 3 }, { "avatar_url", QJsonValue() } },
        QJsonValue(4),
    };
    const QJsonArray items = api.normalizeMediaList(answer, QLatin1StringView("avatar_url"));
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(
        items[0].toObject().value("avatar_url").toString(), QString("https://velmora.app/api/uploads/1.png"));
    EXPECT_EQ(items[0].toObject().value("id").toInt(), 1);
    // A missing field and a null one both become an empty string, so code that reads the list
    // finds a string in each object.
    EXPECT_EQ(items[1].toObject().value("avatar_url"), QJsonValue(QString("")));
    EXPECT_EQ(items[2].toObject().value("avatar_url"), QJsonValue(QString("")));
    // An entry that is no object passes through unchanged and keeps its place, so positions match
    // those of the answer.
    EXPECT_EQ(items[3], QJsonValue(4));
    // An error comes as an object instead of an array and gives an empty list.
    EXPECT_TRUE(
        api.normalizeMediaList(QJsonObject { { "error", "x" } }, QLatin1StringView("file_url")).isEmpty());
}

TEST(UserIdFromToken, ReadsOnlyAnIntegerUserIdOfAWellFormedToken)
{
    // Joins three parts with dots; only the middle one, the payload, varies. It is base64url
    // without padding, the form used in JSON Web Tokens.
    const auto token = [](const QByteArray &payload) {
        return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.%1.c2ln")
            .arg(QString::fromLatin1(
                payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    };
    // These 13 bytes leave one over after groups of three, so two "=" are omitted and the decoder
    // must cope without them. The 20 bytes of the next payload omit one, the 21 bytes after that
    // none.
    EXPECT_EQ(ApiClient::userIdFromToken(token(R"({"user_id":5})")), 5);
    // Payload lengths that need one and two "=" of padding.
    EXPECT_EQ(ApiClient::userIdFromToken(token(R"({"user_id":42,"x":1})")), 42);
    EXPECT_EQ(ApiClient::userIdFromToken(token(R"({"user_id":123456789})")), 123456789);
    // A payload whose base64url form uses "-" and "_".
    EXPECT_EQ(ApiClient::userIdFromToken(token(R"({"user_id":7,"n":">>>???"})")), 7);

    // The id must be a whole JSON number: the text "5" is not converted and 5.5 is not rounded.
    EXPECT_FALSE(ApiClient::userIdFromToken(token(R"({"user_id":"5"})")));
    EXPECT_FALSE(ApiClient::userIdFromToken(token(R"({"user_id":5.5})")));
    EXPECT_FALSE(ApiClient::userIdFromToken(token(R"({"id":5})")));
    EXPECT_FALSE(ApiClient::userIdFromToken(token(R"([5])")));
    EXPECT_FALSE(ApiClient::userIdFromToken(token("not json")));
    EXPECT_FALSE(ApiClient::userIdFromToken(token("\xff\xfe{\"user_id\":5}"))); // not UTF-8
    // Exactly three parts are required, so both two and four are refused, even with a valid
    // payload in the middle.
    EXPECT_FALSE(ApiClient::userIdFromToken(QStringLiteral("a.b")));
    EXPECT_FALSE(ApiClient::userIdFromToken(token(R"({"user_id":5})") + QStringLiteral(".extra")));
    EXPECT_FALSE(ApiClient::userIdFromToken(QStringLiteral("h.!!!!.s")));
    EXPECT_FALSE(ApiClient::userIdFromToken(QString()));
}

} // namespace
