// The GIF picker against the test server's stand-in of the GIF service:
// requests, the grid, searches and their failures, and what a pick sends.
#include "conversation/gif_search_client.h"
#include "conversation/ui/composer/composer_sheets.h"
#include "conversation/ui/composer/gif_picker_sheet.h"
#include "conversation/ui/composer_sheet_fixture.h"
#include "core/cache/network_image_cache.h"
#include "richtext/rich_text_controller.h"
#include "support/default_theme.h"
#include "support/log_capture.h"
#include "support/server_round_trip.h"

#include <QLineEdit>
#include <QStackedWidget>

namespace {

// Points the picker at the local test server through alice's preferences, so its requests can be
// counted and read back. Tests that show the sheet call open() first, then openPicker, and wait
// with settled before they read addresses or cells, because the sheet appears while its list is
// still loading. From there they compare what the grid shows with what the server recorded, and a
// pick is followed on to the body of the sent message.
class GifPickerTest : public ComposerSheetFixture
{
protected:
    void SetUp() override
    {
        ComposerSheetFixture::SetUp();
        // Needs the server and alice, hence after the base SetUp.
        pointAt(server.origin().toString());
    }

    // Has to run before the picker is opened. It is separate from SetUp because one test points
    // the preferences at a stopped server later on.
    void pointAt(const QString &origin)
    {
        Preferences &prefs = alice->context->preferences();
        prefs.setString(QStringLiteral("gif_service_url"), origin);
        prefs.setString(QStringLiteral("gif_api_key"), QLatin1String(TestServer::kGifApiKey));
    }

    int requests(const char *path) const { return server.requestCount(QLatin1String(path)); }

    // Keeps the order in which the server lists its requests, so first() is the oldest and last()
    // the newest for that path.
    QList<TestServer::RecordedRequest> requestsOf(const char *path) const
    {
        QList<TestServer::RecordedRequest> found;
        for (const TestServer::RecordedRequest &request : server.requests()) {
            if (request.path == QLatin1String(path))
                found.append(request);
        }
        return found;
    }

    GifPickerSheet *openPicker()
    {
        showGifPicker(anchor, *chat);
        return overlay<GifPickerSheet>();
    }

    // Tells only that loading has ended, which a failed request does as well. It gives false after
    // five seconds, so callers assert it.
    bool settled(GifPickerSheet *sheet) const
    {
        return QTest::qWaitFor([sheet] { return !sheet->gifsLoading(); }, 5000);
    }

    void search(GifPickerSheet *sheet, const QString &text)
    {
        sheet->searchField()->setFocus();
        // Typed keys replace the earlier query only when it is selected; otherwise "fail" would be
        // added to "cats & dogs+".
        sheet->searchField()->selectAll();
        QTest::keyClicks(sheet->searchField(), text);
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
    }
};

TEST_F(GifPickerTest, openingAsksForTrendingOnceAndShowsTwentyInTwoColumns)
{
    open();
    GifPickerSheet *sheet = openPicker();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->gifsLoading());
    EXPECT_EQ(
        sheet->findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("gifLoading"));
    ASSERT_TRUE(settled(sheet));
    // The round trip gives a surplus request the chance to arrive before the count is taken.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(requests("/v1/gifs/trending"), 1);
    const QUrlQuery query = requestsOf("/v1/gifs/trending").first().query;
    EXPECT_EQ(query.queryItemValue(QStringLiteral("api_key")), QLatin1String(TestServer::kGifApiKey));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("limit")), QStringLiteral("20"));
    // The service gets its own key in the query; the user's authorization must not go along to it.
    EXPECT_TRUE(requestsOf("/v1/gifs/trending").first().authorization.isEmpty());

    ASSERT_EQ(sheet->gifUrls().size(), 20);
    EXPECT_TRUE(sheet->gifUrls().first().startsWith(
        server.origin().toString() + QStringLiteral("/media/picture.png")));
    const QList<QWidget *> cells = sheet->cells();
    ASSERT_EQ(cells.size(), 20);
    // Columns are counted as distinct x positions: 20 cells may start at two of them only.
    QSet<int> columns;
    for (QWidget *cell : cells)
        columns.insert(cell->geometry().x());
    EXPECT_EQ(columns.size(), 2);
    // The grid fills row by row: cells 0 and 1 share a row and cell 2 starts the next.
    EXPECT_EQ(cells.at(0)->geometry().y(), cells.at(1)->geometry().y());
    EXPECT_GT(cells.at(2)->geometry().y(), cells.at(0)->geometry().y());
    // The pictures come from the service's addresses.
    EXPECT_TRUE(QTest::qWaitFor([this] { return requests("/media/picture.png") >= 1; }, 5000));

    // Another opening asks again, once.
    navigator()->pop();
    // The old sheet must be gone first, or the lookup after the next opening could meet it.
    ASSERT_TRUE(overlaysClosed());
    sheet = openPicker();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(settled(sheet));
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(requests("/v1/gifs/trending"), 2);
}

TEST_F(GifPickerTest, aFailedOrUnreachableTrendingListLeavesAnEmptyGridAndIsNotAskedAgain)
{
    open();
    server.answerWith(QStringLiteral("/v1/gifs/trending"), 503, "{}");
    GifPickerSheet *sheet = openPicker();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(settled(sheet));
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    // Still one: a failed answer is not followed by a retry.
    EXPECT_EQ(requests("/v1/gifs/trending"), 1);
    EXPECT_TRUE(sheet->cells().isEmpty());
    // An empty grid must not block the sheet, as a search can still be made.
    EXPECT_TRUE(sheet->searchField()->isEnabled());
    navigator()->pop();
    ASSERT_TRUE(overlaysClosed());

    // The service down altogether: the same, and the key is in no log line.
    LogCapture log;
    // The port is read while the server runs; the address then stays the same with nothing
    // listening behind it.
    const quint16 port = server.port();
    server.stop();
    pointAt(QStringLiteral("http://127.0.0.1:%1").arg(port));
    sheet = openPicker();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(settled(sheet));
    EXPECT_TRUE(sheet->gifUrls().isEmpty());
    EXPECT_TRUE(sheet->cells().isEmpty());
    // This line proves the failure was logged at all, which gives the missing key in the next
    // check its meaning.
    EXPECT_TRUE(log.contains(QStringLiteral("GifSearchClient: trending failed")));
    EXPECT_FALSE(log.contains(QLatin1String(TestServer::kGifApiKey)));
}

TEST_F(GifPickerTest, searchesReplaceTheGridAndAFailureBringsThePreviousOneBack)
{
    open();
    GifPickerSheet *sheet = openPicker();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(settled(sheet));
    const QStringList trending = sheet->gifUrls();
    ASSERT_EQ(trending.size(), 20);

    // Blank: no request at all.
    search(sheet, QStringLiteral("   "));
    // A request that should not happen cannot be waited for, so a round trip precedes the count of
    // zero.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(requests("/v1/gifs/search"), 0);
    EXPECT_FALSE(sheet->gifsLoading());

    struct Case
    {
        const char *query;
        int shown; // -1: the grid before the search
    };
    // The cases build on each other. The first leaves four addresses, the two failures must keep
    // those four and not return to the trending twenty, and the last empties the grid. Its "&" and
    // "+" also test the encoding: sent raw, "&" would end the parameter and "+" could be read as a
    // space.
    const Case cases[] = {
        { "cats & dogs+", 4 }, { "fail", -1 }, // the service fails
        { "broken", -1 }, // an item without "images"
        { "nothing", 0 }, // an empty answer is an empty grid, not the trending one
    };
    QStringList previous = sheet->gifUrls();
    int searches = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        search(sheet, QString::fromUtf8(c.query));
        ++searches;
        ASSERT_TRUE(settled(sheet));
        // The count must equal the searches made so far, so each one sends a single request, even
        // when it fails.
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests("/v1/gifs/search") == searches; }, 2000));
        const QUrlQuery query = requestsOf("/v1/gifs/search").last().query;
        // Full decoding is asked for, because the default may leave some characters
        // percent-encoded.
        EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QString::fromUtf8(c.query));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("limit")), QStringLiteral("20"));
        if (c.shown < 0) {
            EXPECT_EQ(sheet->gifUrls(), previous);
        } else {
            EXPECT_EQ(sheet->gifUrls().size(), c.shown);
            EXPECT_NE(sheet->gifUrls(), trending);
        }
        EXPECT_EQ(sheet->cells().size(), sheet->gifUrls().size());
        previous = sheet->gifUrls();
    }
    // Neither a blank search nor a failed one loads the trending list again.
    EXPECT_EQ(requests("/v1/gifs/trending"), 1);
}

TEST_F(GifPickerTest, aPickSendsTheTypedTextAsCaptionAsAnImageInReplyWithoutUpload)
{
    open();
    // A message of bob's to answer.
    SendMessageRequest look;
    look.text = QStringLiteral("look");
    look.receiverId = alice->id();
    // Bob sends through his own account, and alice's chat sees the message only after the refresh.
    runTask(bob->api().sendMessage(look));
    runTask(chat->refreshMessages());
    std::optional<ChatMessage> target;
    for (const ChatMessage &message : chat->messageList()) {
        if (message.text() == QLatin1String("look"))
            target = message;
    }
    ASSERT_TRUE(target.has_value());
    chat->startReply(*target);
    // The spaces are there to show that the caption is trimmed.
    chat->composer().setDocument(RichTextDelta::fromPlainText(QStringLiteral("  so true  ")));
    // Counted before the pick, so that waiting for one more send means the message of this pick.
    const int sentBefore = int(sentBodies().size());

    GifPickerSheet *sheet = openPicker();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(settled(sheet));
    // Taken before the click, since picking closes the sheet.
    const QString url = sheet->gifUrls().at(3);
    click(sheet->cells().at(3));
    ASSERT_TRUE(waitForSends(sentBefore + 1));
    EXPECT_TRUE(navigator()->overlays().isEmpty());
    const QJsonObject body = sentBodies().last();
    EXPECT_EQ(body.value(QLatin1String("message_type")).toString(), QStringLiteral("image"));
    EXPECT_EQ(body.value(QLatin1String("file_url")).toString(), url);
    // A missing id becomes -1 and a missing field reads as 0, so the two cannot match by accident.
    EXPECT_EQ(body.value(QLatin1String("reply_to_id")).toInteger(), target->id().value_or(-1));
    EXPECT_EQ(body.value(QLatin1String("receiver_id")).toInteger(), bob->id());
    // The message carries the service's own address, so no file is uploaded.
    EXPECT_EQ(requests("/upload"), 0);
    // Sending uses up the reply; the next message would not answer bob again.
    EXPECT_FALSE(chat->replyTarget().has_value());
    // Bob has a key: the typed caption goes sealed and opens to its trimmed text.
    const QString caption = body.value(QLatin1String("message_text")).toString();
    ASSERT_TRUE(caption.startsWith(QLatin1String("E2E:v1:"))) << caption.toStdString();
    // Bob decrypts with alice's public key, as she is the peer for him.
    EXPECT_EQ(runTask(bob->e2ee().decryptFromPeer(caption, alice->publicKey)), QStringLiteral("so true"));
}

TEST_F(GifPickerTest, theAnswerIsParsedFromFixedHeightUrlsAndAnythingElseFails)
{
    struct Case
    {
        const char *name;
        const char *body;
        std::optional<QStringList> expected;
    };
    // An empty list and no value are different results: the first is a valid answer without
    // pictures and empties the grid, the second is a failure. One bad item fails the whole answer,
    // so in "no images" the good address "a" is not kept.
    const Case cases[] = {
        { "two",
            R"({"data":[{"images":{"fixed_height":{"url":"a"}}},{"images":{"fixed_height":{"url":"b"}}}]})",
            QStringList { "a", "b" } },
        { "empty", R"({"data":[]})", QStringList {} },
        { "no images", R"({"data":[{"images":{"fixed_height":{"url":"a"}}},{"id":"x"}]})", std::nullopt },
        { "no fixed height", R"({"data":[{"images":{"original":{"url":"a"}}}]})", std::nullopt },
        { "no data", R"({"meta":{}})", std::nullopt },
        { "not json", "<html>", std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GifSearchClient::parseAnswer(QByteArray(c.body)), c.expected);
    }
}

TEST_F(GifPickerTest, screenshotsOfTheGifSheetInBothThemes)
{
    open();
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        applyDefaultTheme(brightness);
        GifPickerSheet *sheet = openPicker();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(settled(sheet));
        // The count runs on across both themes, so in the second round this is already met; the
        // wait on the image cache below is what holds the screenshot back.
        EXPECT_TRUE(QTest::qWaitFor([this] { return requests("/media/picture.png") >= 1; }, 3000));
        // Every picture in: the screenshot shows them, not their placeholders.
        NetworkImageCache &images = alice->context->imageCache();
        EXPECT_TRUE(waitUntil([&] {
            const QStringList urls = sheet->gifUrls();
            return std::none_of(
                urls.begin(), urls.end(), [&](const QString &url) { return images.isLoading(url); });
        }));
        screenshot(QStringLiteral("gif_picker_%1.png").arg(shadeName(brightness)));
        // The sheet is closed before the theme changes, so each theme gets a newly opened one.
        navigator()->pop();
        ASSERT_TRUE(overlaysClosed());
    }
}

} // namespace
