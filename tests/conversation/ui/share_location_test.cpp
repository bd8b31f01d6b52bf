// Sharing the position: from a stand-in position source, through the
// composer's sealing, to the body the test server received.
#include "conversation/ui/composer/share_location.h"
#include "conversation/ui/composer_sheet_fixture.h"
#include "core/async/detach.h"
#include "server/test_groups.h"
#include "support/server_round_trip.h"

#include <QGeoPositionInfoSource>
#include <QTimer>

namespace {

// Answers a request with its position, or with its error.
class StandInPositionSource : public QGeoPositionInfoSource
{
public:
    explicit StandInPositionSource(QObject *parent)
        : QGeoPositionInfoSource(parent)
    { }

    // When set, it wins over the failure: a request then reports this position and no error.
    std::optional<QGeoCoordinate> position;
    // Reported by a request while no position is set, and returned by error() at any time.
    Error failure = NoError;
    // Counts the calls to requestUpdate(), so a test can tell a source that was asked and failed
    // from one never asked.
    int requests = 0;

    // An invalid position, so no earlier fix is on offer and the code under test has to make a
    // request.
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 1000; }
    Error error() const override { return failure; }
    void startUpdates() override { }
    void stopUpdates() override { }
    // Answers 5 ms later from the event loop, not inside the call, so the caller is already
    // waiting. The timer is bound to this object, so deleting the source cancels a pending answer.
    void requestUpdate(int) override
    {
        ++requests;
        QTimer::singleShot(5, this, [this] {
            if (position)
                emit positionUpdated(QGeoPositionInfo(*position, QDateTime::currentDateTimeUtc()));
            else
                emit errorOccurred(failure);
        });
    }
};

// Gives each test a position source and a map address, and runs shareLocation() to its end. The
// tests then look at what the server received.
class ShareLocationTest : public ComposerSheetFixture
{
protected:
    void SetUp() override
    {
        ComposerSheetFixture::SetUp();
        // A fixed map address makes the whole message text predictable, down to its query.
        alice->context->preferences().setString(
            QStringLiteral("map_search_url"), QStringLiteral("https://maps.test/search/"));
        // Made without a parent, so the fixture owns it and TearDown() deletes it.
        source = new StandInPositionSource(nullptr);
    }

    void TearDown() override
    {
        delete source;
        ComposerSheetFixture::TearDown();
    }

    // Runs one share and returns when its coroutine has finished, after which the chat must no
    // longer be busy. The send may still be on its way, so callers wait for the server separately.
    void share()
    {
        bool finished = false;
        // Everything is passed as a parameter and nothing is captured: parameters are kept in the
        // coroutine's frame, while captures would live in the lambda object.
        const auto run = [](ChatProvider &chat, QGeoPositionInfoSource *s, bool &done) -> QCoro::Task<void> {
            co_await shareLocation(chat, s);
            done = true;
        };
        detach(run(*chat, source, finished), QStringLiteral("test: share"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
        EXPECT_FALSE(chat->busy());
    }

    StandInPositionSource *source = nullptr;
};

TEST_F(ShareLocationTest, theTextCarriesTheShortestDecimalFormsOfThePosition)
{
    // The numbers keep the digits they were written with: 55.7558 does not grow into a long binary
    // expansion or get padded with zeros.
    EXPECT_EQ(locationText(QStringLiteral("https://maps.test/search/"), 55.7558, 37.6173),
        QStringLiteral("📍 Локация:\nhttps://maps.test/search/?api=1&query=55.7558,37.6173"));
    // Very small values take the exponent form, so 1e-7 is written as 1e-07, and the sign of -0.1
    // is kept.
    EXPECT_EQ(locationText(QStringLiteral("m/"), -0.1, 1e-7),
        QStringLiteral("📍 Локация:\nm/?api=1&query=-0.1,1e-07"));
}

TEST_F(ShareLocationTest, theLocationIsSealedForAPeerWithAKeyAndOpensToItsText)
{
    open();
    source->position = QGeoCoordinate(55.7558, 37.6173);
    share();
    ASSERT_TRUE(waitForSends(1));
    const QJsonObject body = sentBodies().first();
    EXPECT_EQ(body.value(QLatin1String("message_type")).toString(), QStringLiteral("text"));
    EXPECT_EQ(body.value(QLatin1String("receiver_id")).toInteger(), bob->id());
    // The prefix is checked before decrypting, so a text sent in clear fails here and not as a
    // decryption error.
    const QString sealed = body.value(QLatin1String("message_text")).toString();
    ASSERT_TRUE(sealed.startsWith(QLatin1String("E2E:v1:"))) << sealed.toStdString();
    // Opened as the receiver would do it, with bob's own keys and alice's public key, and compared
    // with the full text.
    EXPECT_EQ(runTask(bob->e2ee().decryptFromPeer(sealed, alice->publicKey)),
        QStringLiteral("📍 Локация:\nhttps://maps.test/search/?api=1&query=55.7558,37.6173"));
    // No one-time flag or timer rides on a location.
    EXPECT_EQ(body.value(QLatin1String("is_one_time")), QJsonValue(false));
    EXPECT_EQ(body.value(QLatin1String("expire_in")).toInt(), 0);
}

TEST_F(ShareLocationTest, aGroupWithoutAStoredKeyGetsThePlainText)
{
    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("crew"), { bob->id() });
    // The chat is opened on the group alone. No key was stored for it, so the body can be compared
    // as plain text.
    open(ChatProviderOptions { group });
    source->position = QGeoCoordinate(1.5, -2.25);
    share();
    ASSERT_TRUE(waitForSends(1));
    const QJsonObject body = sentBodies().first();
    EXPECT_EQ(body.value(QLatin1String("group_id")).toInteger(), group);
    EXPECT_EQ(body.value(QLatin1String("message_text")).toString(),
        QStringLiteral("📍 Локация:\nhttps://maps.test/search/?api=1&query=1.5,-2.25"));
}

TEST_F(ShareLocationTest, noSourceARefusalOrAFailureSendsNothing)
{
    open();
    // No source: as a refused permission.
    bool finished = false;
    // The fixture's share() passes its own source, so the null source needs a runner of its own.
    const auto run = [](ChatProvider &chat, bool &done) -> QCoro::Task<void> {
        co_await shareLocation(chat, nullptr);
        done = true;
    };
    detach(run(*chat, finished), QStringLiteral("test: share"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 2000));

    // No position is set, so each of these errors is what the source answers, and the share must
    // still come to an end.
    for (const QGeoPositionInfoSource::Error failure : { QGeoPositionInfoSource::AccessError,
             QGeoPositionInfoSource::UpdateTimeoutError, QGeoPositionInfoSource::ClosedError }) {
        SCOPED_TRACE(int(failure));
        source->failure = failure;
        share();
    }
    // One request for each of the three failures: the share without a source asked nothing, and no
    // failure led to a second try.
    EXPECT_EQ(source->requests, 3);
    // Talks to the server once more before looking, so that a send made by mistake would have had
    // time to arrive.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_TRUE(sentBodies().isEmpty());
}

TEST_F(ShareLocationTest, whenSealingFailsNothingIsPosted)
{
    // Bob's key cannot be learnt: the position must not go in clear.
    server.answerWithJson(QStringLiteral("/profile/%1").arg(bob->id()), 500, QJsonObject {});
    // Opened after the failing profile answer is in place, so the chat cannot have learnt the key
    // from an earlier good one.
    open();
    // The position itself is valid, so a missing send can be put down to the sealing alone.
    source->position = QGeoCoordinate(10, 20);
    share();
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_TRUE(sentBodies().isEmpty());
}

} // namespace
