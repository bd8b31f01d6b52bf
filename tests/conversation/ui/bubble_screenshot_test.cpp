// Pictures of every bubble kind built so far: own and other, with and without
// tail, in a group, in the light and the dark theme.
#include "conversation/chat_provider.h"
#include "conversation/ui/bubbles/bot_ui_card.h"
#include "conversation/ui/bubbles/link_preview_card.h"
#include "conversation/ui/bubbles/poll_bubble.h"
#include "conversation/ui/bubbles/text_bubble.h"
#include "core/cache/link_preview_service.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "security/group_key_wrapper.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/bubble_host_widget.h"
#include "support/default_theme.h"
#include "support/screen_fixture.h"
#include "support/test_client.h"

#include <QJsonArray>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// Shows bubbles in a window and takes a picture of each page. The chats come from a test server
// with two clients, alice being the viewer. Each test builds JSON records, turns them into rows
// with sides() and hands them to showRows() once per theme.
class BubbleScreenshotTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        // The server has to run before the clients below are made against it.
        server.start();
        ScreenFixture::SetUp();
        window->resize(720, 1400);
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"));
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"));
        const qint64 group
            = TestGroups::of(server).create(alice->id(), QStringLiteral("команда"), { bob->id() });
        // Stored before the group chat is opened, so the provider finds a key for the group when
        // it loads.
        runTask(alice->groups().storeGroupKey(group, GroupKeyWrapper::generateGroupKey()));
        direct = open(false, bob->id(), {});
        ChatProviderOptions options;
        options.groupId = group;
        // A group has no single peer, so 0 is passed and the options name the group.
        groupChat = open(true, 0, options);
    }

    void TearDown() override
    {
        bubbles.clear();
        window.reset();
        // Both chats work on alice's context, so they go before the client it belongs to.
        direct.reset();
        groupChat.reset();
        bob.reset();
        alice.reset();
        ScreenFixture::TearDown();
    }

    std::unique_ptr<ChatProvider> open(bool isGroup, qint64 peer, ChatProviderOptions options)
    {
        auto chat = std::make_unique<ChatProvider>(*alice->context, isGroup, alice->id(), peer, options);
        // Set up before the event loop turns again, so the signal of a load that finishes later is
        // not missed.
        QSignalSpy loaded(chat.get(), &ChatProvider::reloadFinished);
        // EXPECT and not ASSERT, because ASSERT's bare return does not compile in a function that
        // returns a value.
        EXPECT_TRUE(loaded.wait(10000));
        return chat;
    }

    struct Row
    {
        QJsonObject record;
        bool isMe;
        bool tail;
        // Not owned; the fixture keeps both chats alive until TearDown.
        ChatProvider *chat;
    };

    // Every row as a bubble of `kind`, stacked on one page of the window.
    template <typename Bubble> void showRows(const QList<Row> &rows, Brightness brightness)
    {
        // The theme comes first: the page background and each bubble's scheme below are read from
        // AppTheme::current().
        AppTheme::apply(AppTheme::build(QColor(0x67, 0x50, 0xA4), brightness));
        openWindow();
        window->resize(720, 1400);
        auto *page = new QWidget;
        // A plain child widget leaves its background unpainted unless told to fill it from the
        // palette.
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, AppTheme::current().pageBackground());
        page->setPalette(palette);
        auto *column = new QVBoxLayout(page);
        column->setSpacing(6);
        bubbles.clear();
        for (const Row &row : rows) {
            BubbleInputs inputs;
            inputs.message = ChatMessage(row.record);
            inputs.isMe = row.isMe;
            inputs.tail = row.tail;
            inputs.firstOfRun = true;
            // A fixed time keeps this part of the pictures the same from run to run.
            inputs.timeText = QStringLiteral("10:42");
            inputs.status = row.isMe ? BubbleStatus::read : BubbleStatus::none;
            inputs.scheme = AppTheme::current().scheme();
            inputs.chat = row.chat;
            // The host gets a bare pointer, so the bubble is kept in the fixture for as long as
            // the page shows.
            bubbles.push_back(std::make_unique<Bubble>(inputs));
            column->addWidget(new BubbleHostWidget(bubbles.back().get(), 680, page));
        }
        // The stretch takes the spare height, so the rows stay at their own heights at the top.
        column->addStretch();
        navigator()->push(page);
    }

    // The tests pick from this list by index, so its order must stay: 0 own with tail, 1 own
    // without, 2 other with tail, 3 other without, then in the group 4 other and 5 own, both with
    // tail.
    QList<Row> sides(const QJsonObject &base) const
    {
        QJsonObject mine = base;
        mine.insert("sender_id", alice->id());
        mine.insert("sender_name", "Алиса");
        QJsonObject theirs = base;
        theirs.insert("sender_id", bob->id());
        theirs.insert("sender_name", "Боб");
        return {
            { mine, true, true, direct.get() },
            { mine, true, false, direct.get() },
            { theirs, false, true, direct.get() },
            { theirs, false, false, direct.get() },
            { theirs, false, true, groupChat.get() },
            { mine, true, true, groupChat.get() },
        };
    }

    TestServer server;
    std::unique_ptr<TestClient> alice, bob;
    std::unique_ptr<ChatProvider> direct, groupChat;
    std::vector<std::unique_ptr<MessageBubble>> bubbles;
};

TEST_F(BubbleScreenshotTest, TextBubblesInBothThemes)
{
    const QJsonObject text { { "id", 10 },
        { "text",
            "Привет, @bob! **Жирный**, _курсив_ и `код`.\n"
            "Смотри www.example.com/docs." },
        { "reactions", QJsonObject { { "1", "👍" }, { "2", "👍" }, { "3", "❤️" } } }, { "is_edited", 1 },
        { "expire_in", 60 } };
    // The text says "plain" while rich_text spells other words, so the picture shows which of the
    // two was drawn.
    const QJsonObject rich { { "id", 11 }, { "text", "plain" },
        { "rich_text", R"([{"insert": "Жирно", "attributes": {"bold": true}}, {"insert": " и "},
            {"insert": "ссылка", "attributes": {"link": "https://r.example"}}, {"insert": " и "},
            {"insert": "зачёркнуто", "attributes": {"strike": true}}, {"insert": "\n"}])" } };
    const QJsonObject json { { "id", 12 },
        { "text",
            "Ответ бота:\n```json\n{\"a\": [1, 2]}\n```\n```json\n{\"type\": \"menu\", \"title\": "
            "\"Меню\"}\n```" } };
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        const QString theme = shadeName(brightness);
        showRows<TextBubble>(sides(text), brightness);
        EXPECT_TRUE(screenshot("bubble_text_" + theme + ".png"));
        // Rows 0 to 2 of the rich record, then the other side's tailed row of the JSON one: four
        // in all.
        QList<Row> more = sides(rich).mid(0, 3);
        more.append(sides(json).mid(2, 1));
        showRows<TextBubble>(more, brightness);
        EXPECT_TRUE(screenshot("bubble_text_rich_json_" + theme + ".png"));
    }
}

TEST_F(BubbleScreenshotTest, LinkPreviewCardsInBothThemes)
{
    // The pages are read first, as a bubble shown a moment earlier would
    // have them: the rows show their cards at once.
    const QString origin = server.origin().toString();
    const QString article = origin + "/pages/article";
    const QString plain = origin + "/pages/plain";
    AppContext &context = *alice->context;
    ASSERT_TRUE(runTask(context.linkPreviews().fetch(article, TextBubble::kPreviewMaxAge)));
    // False because this page yields no preview; its rows show what the bubble does without one.
    ASSERT_FALSE(runTask(context.linkPreviews().fetch(plain, TextBubble::kPreviewMaxAge)));
    // Asked for at the card's own display size for this window's pixel ratio, not at the
    // picture's.
    ASSERT_FALSE(runTask(context.imageCache().load(origin + "/media/picture.png",
                             LinkPreviewCard::pictureDisplaySize(window->devicePixelRatioF())))
                     .isNull());
    const QJsonObject withCard { { "id", 30 }, { "text", "Статья: " + article } };
    const QJsonObject withFallback { { "id", 31 }, { "text", "Без описания: " + plain } };
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        const QString theme = shadeName(brightness);
        QList<Row> rows = sides(withCard).mid(0, 1) + sides(withCard).mid(2, 1)
            + sides(withFallback).mid(0, 1) + sides(withFallback).mid(2, 1);
        showRows<TextBubble>(rows, brightness);
        EXPECT_TRUE(screenshot("bubble_link_preview_" + theme + ".png"));
    }
    // Two themes show the article in two rows each, yet all of them live on the one fetch made
    // above.
    EXPECT_EQ(server.requestCount("/pages/article"), 1);
}

TEST_F(BubbleScreenshotTest, PollsAndBotCardsInBothThemes)
{
    const QJsonObject poll { { "id", 20 }, { "message_type", "poll" },
        { "poll_data",
            QJsonObject { { "question", "Куда пойдём?" },
                { "options",
                    QJsonArray { QJsonObject { { "id", 0 }, { "text", "В кино" } },
                        QJsonObject { { "id", 1 }, { "text", "В парк" } },
                        QJsonObject { { "id", 2 }, { "text", "Останемся дома" } } } } } },
        { "poll_votes",
            QJsonObject { { "0", QJsonArray { QString::number(0), "77" } }, { "1", QJsonArray { "5" } } } } };
    QJsonObject voted = poll;
    // insert() replaces the votes of the first record whole: option 0 now has two voters, option 1
    // alice and option 2 none. Her id is known only once the client exists.
    voted.insert("poll_votes",
        QJsonObject {
            { "0", QJsonArray { "77", "78" } }, { "1", QJsonArray { QString::number(alice->id()) } } });
    const QJsonObject bot { { "id", 21 }, { "message_type", "bot_ui" },
        { "text", "Карточка бота: обычный текст" } };
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        const QString theme = shadeName(brightness);
        // Rows 1, 3 and 4: own and other without tail, then other in the group.
        QList<Row> rows = sides(voted).mid(1, 1) + sides(voted).mid(3, 2);
        showRows<PollBubble>(rows, brightness);
        EXPECT_TRUE(screenshot("bubble_poll_" + theme + ".png"));
        showRows<BotUiCard>(sides(bot).mid(0, 3), brightness);
        EXPECT_TRUE(screenshot("bubble_bot_card_" + theme + ".png"));
    }
}

} // namespace
