// The topic dialogs of the chat screen and the desktop tab strip, against the
// local test server with real clicks and presses held as long as a long
// press takes.
#include "conversation/chat_provider.h"
#include "conversation/chat_tabs_provider.h"
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/chat_screen_fixture.h"
#include "conversation/ui/chat_screen_view.h"
#include "conversation/ui/chat_tab_strip.h"
#include "conversation/ui/topic_bar.h"
#include "conversation/ui/topic_create_dialog.h"
#include "conversation/ui/topic_delete_dialog.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/material_button.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "server/test_server.h"
#include "support/log_capture.h"
#include "support/server_round_trip.h"
#include "support/test_client.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

namespace {

// Gives the topic and tab strip tests their shared tools: topics and messages put on the server,
// chips found by their text, and long presses. A long press takes no real time, since alice's
// clock is a fake one that hold() moves forward.
class ChatTopicsTest : public ChatScreenFixture
{
protected:
    // Holds are timed on alice's clock.
    ChatTopicsTest() { aliceOnFakeClock = true; }

    // Creates the topic as alice and returns its id. The id is read from the list fetched
    // afterwards, which relies on the newest topic being the last one.
    qint64 addTopic(qint64 group, const QString &title)
    {
        runTask(alice->api().createTopic(group, title));
        const QJsonArray topics = runTask(alice->api().getTopics(group));
        return topics.last().toObject().value(QLatin1String("id")).toInteger();
    }

    // Adds a message from bob straight to the server. Without a topic the topic_id is sent as JSON
    // null, and the message belongs to the group at large.
    void putInGroup(qint64 group, std::optional<qint64> topic, const QString &text)
    {
        TestMessages::of(server).add({ { "sender_id", bob->id() }, { "group_id", group },
            { "topic_id", topic ? QJsonValue(*topic) : QJsonValue() }, { "text", text },
            { "message_type", "text" }, { "time", QDateTime::currentDateTimeUtc().toString(Qt::ISODate) } });
    }

    // Looks at the topmost overlay only and returns null when there is none or when it is of
    // another type. Tests use this both to wait for a dialog and to prove that the very same
    // dialog is still open.
    template <typename Dialog> Dialog *shownDialog() const
    {
        const QList<QWidget *> overlays = navigator()->overlays();
        return overlays.isEmpty() ? nullptr : qobject_cast<Dialog *>(overlays.last());
    }

    static bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 5000); }

    // Typed key by key: the test library's key clicks know only ASCII.
    static void type(QWidget *target, const QString &text)
    {
        // Key_unknown with the character as the event's text is enough for a text field, which
        // inserts the text and has no need of a key code.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

    // A press held for the platform's long-press time, then let go.
    void hold(QWidget *target)
    {
        // Press, clock and release must come in this order: the hold is recognised while the
        // button is down. The interval is read from the platform's style hints, so no fixed number
        // has to be kept in step with it.
        QTest::mousePress(target, Qt::LeftButton);
        aliceClock->advance(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        QTest::mouseRelease(target, Qt::LeftButton);
    }

    // Matches the whole text, including the "# " in front of a topic's name, and returns null when
    // there is no such chip. Tests call it afresh after the topics change instead of keeping an
    // old pointer.
    static QAbstractButton *chipOf(ChatScreen *screen, const QString &text)
    {
        for (QAbstractButton *chip : screen->topicBar().chips()) {
            if (chip->text() == text)
                return chip;
        }
        return nullptr;
    }

    // Covers the whole bar from first to last, so the chip for the whole group and the one for
    // creating a topic are in the result too.
    static QStringList chipTexts(ChatScreen *screen)
    {
        QStringList texts;
        for (QAbstractButton *chip : screen->topicBar().chips())
            texts.append(chip->text());
        return texts;
    }

    // Reads the provider's loaded messages and not the widgets, so it shows which topic's messages
    // the chat holds.
    static QStringList texts(const ChatProvider &chat)
    {
        QStringList result;
        for (const ChatMessage &message : chat.messageList())
            result.append(message.text());
        return result;
    }
};

// Goes through one dialog's possible ends in turn: a blank name, a good name, a refusal by the
// server and a cancel. The count of POST requests runs on through all of them.
TEST_F(ChatTopicsTest, TheCreateChipOpensTheDialogWhichRefusesBlankNamesAndAddsTheTrimmedTopic)
{
    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("g"), { bob->id() });
    ChatScreen *screen = openGroup(group, QStringLiteral("creator"));
    auto *create = screen->topicBar().findChild<QAbstractButton *>(QStringLiteral("createTopicChip"));
    ASSERT_NE(create, nullptr);
    QTest::mouseClick(create, Qt::LeftButton);
    TopicCreateDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = shownDialog<TopicCreateDialog>()) != nullptr; }));
    QLineEdit *field = dialog->nameField()->editor();
    // Nothing has clicked the field, so the focus must have come from the dialog itself.
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    EXPECT_EQ(dialog->nameField()->label(), QStringLiteral("Название темы"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Например: Важное, Обсуждения..."));

    const QString path = QStringLiteral("/groups/%1/topics").arg(group);
    // Counts by method as well as path, so that a request of another kind to the same address is
    // not taken for a creation.
    const auto posts = [&] {
        int n = 0;
        for (const auto &request : server.requests())
            n += request.method == "POST" && request.path == path ? 1 : 0;
        return n;
    };
    // Three spaces are tried by the button and by the Return key, since either one could submit
    // the form.
    QTest::keyClicks(field, QStringLiteral("   "));
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_Return);
    // There is no event to wait for when nothing should be sent. A full round trip to the server
    // gives a stray request time to arrive before the count is read.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(posts(), 0);
    // The same pointer, so the dialog stayed open and was not closed and opened anew.
    EXPECT_EQ(shownDialog<TopicCreateDialog>(), dialog);

    // Removes the three spaces left from the blank attempt.
    field->clear();
    // Two spaces before and one after the name. The chip awaited below is "# Важное" without them,
    // so the name has been trimmed.
    type(field, QStringLiteral("  Важное "));
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return chipOf(screen, QStringLiteral("# Важное")) != nullptr; }));
    EXPECT_TRUE(waitFor([&] { return navigator()->overlays().isEmpty(); }));
    EXPECT_EQ(posts(), 1);
    // A new topic goes between the chip for the whole group and the one for creating a topic.
    EXPECT_EQ(chipTexts(screen),
        QStringList(
            { QStringLiteral("Общий чат"), QStringLiteral("# Важное"), QStringLiteral("+ Создать тему") }));

    // A refused creation keeps the dialog and its name, and the bar as it was.
    server.route("POST", QStringLiteral("/groups/<id>/topics"), TestAccess::User,
        [](const TestRequest &) { return TestResponse::error(500, QStringLiteral("down")); });
    // The dialog from the first creation has closed, so the pointer is set anew by the wait below.
    QTest::mouseClick(
        screen->topicBar().findChild<QAbstractButton *>(QStringLiteral("createTopicChip")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return (dialog = shownDialog<TopicCreateDialog>()) != nullptr; }));
    type(dialog->nameField()->editor(), QStringLiteral("Ещё"));
    // Started before the click so that the failure's log line can't slip past it.
    LogCapture log;
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    // One POST from the successful creation and one from this attempt. The route answers it with
    // 500, yet it still counts as received.
    ASSERT_TRUE(waitFor([&] { return posts() == 2; }));
    // The request reaches the server before its answer reaches the client. The log line shows that
    // the refusal was handled, and only then do the checks that nothing changed mean something.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("Failed to create topic: ")); }));
    EXPECT_EQ(shownDialog<TopicCreateDialog>(), dialog);
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Ещё"));
    // The one topic is "Важное" from the first half; the refused name was not added.
    EXPECT_EQ(screen->view().topics.size(), 1);

    // Cancel closes it without a request.
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("cancel")), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return navigator()->overlays().isEmpty(); }));
    // Unchanged from before the cancel.
    EXPECT_EQ(posts(), 2);
}

// Keeps the chat in one topic while another is scrolled over, held, cancelled and deleted, and
// only then deletes the current one. The chat's topic is checked after every step.
TEST_F(ChatTopicsTest, HoldingATopicAsksBeforeDeletingAndDeletingTheCurrentTopicReturnsTheChatToTheWholeGroup)
{
    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("g"), { bob->id() });
    // Two topics are needed, one to stay in and one to act on. Only the first gets a message, so
    // the chat's content tells the topic from the whole group.
    const qint64 news = addTopic(group, QStringLiteral("Новости"));
    const qint64 misc = addTopic(group, QStringLiteral("Разное"));
    putInGroup(group, std::nullopt, QStringLiteral("общее"));
    putInGroup(group, news, QStringLiteral("новость"));
    ChatScreen *screen = openGroup(group, QStringLiteral("creator"));
    ASSERT_TRUE(waitFor([&] { return screen->view().topics.size() == 2; }));
    const QString deletePath = QStringLiteral("/groups/%1/delete_topic").arg(group);

    QTest::mouseClick(chipOf(screen, QStringLiteral("# Новости")), Qt::LeftButton);
    // The message without a topic is left out while a topic is selected.
    ASSERT_TRUE(waitFor([&] { return texts(screen->chat()) == QStringList { QStringLiteral("новость") }; }));

    // A press that slides off is a scroll of the bar, not a hold.
    QAbstractButton *other = chipOf(screen, QStringLiteral("# Разное"));
    QTest::mousePress(other, Qt::LeftButton, {}, QPoint(10, 10));
    // Moves 5 px further than the slop the bar tolerates, so the press no longer counts as a hold.
    QTest::mouseMove(other, QPoint(10 + TopicBar::kSlopPx + 5, 10));
    // The full hold time passes with the button still down. Without the slide before it this would
    // have opened the dialog.
    aliceClock->advance(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    EXPECT_TRUE(navigator()->overlays().isEmpty());
    QTest::mouseRelease(other, Qt::LeftButton, {}, QPoint(10 + TopicBar::kSlopPx + 5, 10));
    // The topic is picked again, so the steps below start from a known choice whatever the release
    // on the other chip did.
    QTest::mouseClick(chipOf(screen, QStringLiteral("# Новости")), Qt::LeftButton);
    ASSERT_EQ(screen->chat().topicId(), news);

    // Holding another topic opens its dialog and selects nothing; cancel keeps it.
    hold(chipOf(screen, QStringLiteral("# Разное")));
    TopicDeleteDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = shownDialog<TopicDeleteDialog>()) != nullptr; }));
    EXPECT_EQ(screen->chat().topicId(), news);
    // The topic's name stands in brackets within the question, which shows that the dialog is
    // about the chip that was held and not the current topic.
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("deleteTopicText"))->text(),
        QStringLiteral("Вы действительно хотите удалить эту тему и все сообщения внутри неё? (Разное)?"));
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("cancel")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return navigator()->overlays().isEmpty(); }));
    // A cancelled dialog must not have reached the server.
    EXPECT_EQ(server.requestCount(deletePath), 0);
    EXPECT_EQ(screen->view().topics.size(), 2);

    // Deleting another topic keeps the chat in its topic.
    hold(chipOf(screen, QStringLiteral("# Разное")));
    ASSERT_TRUE(waitFor([&] { return (dialog = shownDialog<TopicDeleteDialog>()) != nullptr; }));
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("delete")), Qt::LeftButton);
    // The chip's disappearance stands for the whole deletion: request sent, answer received and
    // bar rebuilt.
    ASSERT_TRUE(waitFor([&] { return chipOf(screen, QStringLiteral("# Разное")) == nullptr; }));
    EXPECT_TRUE(navigator()->overlays().isEmpty());
    EXPECT_EQ(screen->chat().topicId(), news);
    EXPECT_EQ(screen->view().topics.size(), 1);
    // Two different ids, so the checks that the chat is still in `news` could not have passed with
    // the other topic.
    EXPECT_NE(misc, news);

    // Deleting the current one: the chat shows the whole group again, while
    // the screen's own choice stays as the user left it.
    hold(chipOf(screen, QStringLiteral("# Новости")));
    ASSERT_TRUE(waitFor([&] { return (dialog = shownDialog<TopicDeleteDialog>()) != nullptr; }));
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("delete")), Qt::LeftButton);
    // The last topic is gone, so the list must become empty.
    ASSERT_TRUE(waitFor([&] { return screen->view().topics.isEmpty(); }));
    EXPECT_EQ(screen->chat().topicId(), std::nullopt);
    // The messages load again for the whole group. Only the one without a topic is left, since the
    // other was deleted with its topic.
    EXPECT_TRUE(waitFor([&] { return texts(screen->chat()) == QStringList { QStringLiteral("общее") }; }));
    // Two values part here: the chat's topicId() is cleared while the view's selectedTopicId still
    // holds the deleted topic's id.
    EXPECT_EQ(screen->view().selectedTopicId, news);
    EXPECT_EQ(
        chipTexts(screen), QStringList({ QStringLiteral("Общий чат"), QStringLiteral("+ Создать тему") }));
    // One request for each confirmed deletion; the cancelled dialog added none.
    EXPECT_EQ(server.requestCount(deletePath), 2);
}

TEST_F(ChatTopicsTest, HoldingATopicAsksAMemberNothingAndLetsAnAdminWhoIsNotTheCreatorDelete)
{
    TestGroups &groups = TestGroups::of(server);
    // Bob is the creator this time, so alice's rights come only from the role she has in the
    // group.
    const qint64 group = groups.create(bob->id(), QStringLiteral("g"), { alice->id() });
    runTask(bob->api().createTopic(group, QStringLiteral("Новости")));
    const QString deletePath = QStringLiteral("/groups/%1/delete_topic").arg(group);

    ChatScreen *member = openGroup(group, QStringLiteral("member"));
    ASSERT_TRUE(waitFor([&] { return member->view().topics.size() == 1; }));
    QAbstractButton *chip = chipOf(member, QStringLiteral("# Новости"));
    ASSERT_NE(chip, nullptr);
    hold(chip);
    // As nothing should happen, the round trip gives a wrongly sent request time to show up before
    // the checks.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_TRUE(navigator()->overlays().isEmpty());
    EXPECT_EQ(server.requestCount(deletePath), 0);
    // The bar asks nothing of a member even when told to.
    runTask(member->topicBar().openDeleteDialog(member->view().topics.first()));
    EXPECT_TRUE(navigator()->overlays().isEmpty());
    // Closes the member's screen so that the admin's one is not opened on top of it.
    navigator()->pop();

    // The role is changed on the server as well as passed to the new screen, so both sides agree
    // that alice may delete.
    groups.setRole(group, alice->id(), QStringLiteral("admin"));
    ChatScreen *admin = openGroup(group, QStringLiteral("admin"));
    ASSERT_TRUE(waitFor([&] { return admin->view().topics.size() == 1; }));
    hold(chipOf(admin, QStringLiteral("# Новости")));
    TopicDeleteDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = shownDialog<TopicDeleteDialog>()) != nullptr; }));
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("delete")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return admin->view().topics.isEmpty(); }));
    // The only deletion is the admin's; the member's attempts above sent nothing.
    EXPECT_EQ(server.requestCount(deletePath), 1);
}

// --- the desktop tab strip ---

class ChatTabStripTest : public ChatTopicsTest
{
protected:
    void TearDown() override
    {
        // The screen goes before the holder it shows.
        while (navigator() && navigator()->canPop())
            navigator()->pop();
        // Popped screens may still be animating or waiting for their deletion, and they must be
        // gone before the holder is disposed of. Without a navigator there is nothing to wait for.
        EXPECT_TRUE(!navigator() || (waitForAnimations() && waitForPosted()));
        // Empty when a test ended before openHolder() was called.
        if (holder) {
            holder->dispose();
            holder.reset();
        }
        // The base comes last, since the steps above still need its window and navigator.
        ChatTopicsTest::TearDown();
    }

    // The home's holder with a chat with bob and a group open, the group
    // selected.
    void openHolder()
    {
        group = TestGroups::of(server).create(alice->id(), QStringLiteral("команда"), { bob->id() });
        holder = std::make_unique<ChatTabsProvider>();
        // Only bob's tab gets a picture. The avatar check compares it with the group's tab, which
        // has none.
        holder->open({ .peerId = bob->id(),
            .title = QStringLiteral("bob"),
            .avatarUrl = server.origin().toString() + QStringLiteral("/media/photo.jpg") });
        // Opened second and so selected, at index 1.
        holder->open({ .groupId = group, .title = QStringLiteral("команда"), .isGroup = true });
    }

    // Reads the labels on the chips and not the holder's tabs, so it proves what the strip really
    // shows.
    static QStringList titles(ChatTabStrip *strip)
    {
        QStringList result;
        for (QWidget *chip : strip->chips())
            result.append(chip->findChild<QLabel *>(QStringLiteral("tabTitle"))->text());
        return result;
    }

    // Relies on the "selected" property that the strip sets on its chips; -1 means that no chip is
    // marked.
    static int selectedChip(ChatTabStrip *strip)
    {
        for (int i = 0; i < strip->chips().size(); ++i) {
            if (strip->chips().at(i)->property("selected").toBool())
                return i;
        }
        return -1;
    }

    // Owned here and only lent to the screen as a bare pointer, so TearDown() can let the screen
    // go first.
    std::unique_ptr<ChatTabsProvider> holder;
    qint64 group = 0;
};

TEST_F(ChatTabStripTest, OnAWideWindowTheStripListsTheHoldersTabsAndClickingAChipSwitchesTheHolder)
{
    window->resize(1000, 700);
    openHolder();
    ChatScreen *screen = open({ .groupId = group, .title = QStringLiteral("команда"), .isGroup = true });
    // A wide window is not enough: there is no strip until a holder is given.
    EXPECT_EQ(screen->tabStrip(), nullptr);
    screen->setTabHolder(holder.get());
    ChatTabStrip *strip = screen->tabStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(titles(strip), QStringList({ QStringLiteral("bob"), QStringLiteral("команда") }));
    EXPECT_EQ(selectedChip(strip), 1);
    // The selected chip is also told apart by its bold title.
    EXPECT_TRUE(strip->chips().at(1)->findChild<QLabel *>(QStringLiteral("tabTitle"))->font().bold());
    EXPECT_FALSE(strip->chips().at(0)->findChild<QLabel *>(QStringLiteral("tabTitle"))->font().bold());

    // Bob's picture (red below its white upper left quarter) comes through
    // the image cache; the group without one shows its gradient circle.
    const auto avatarPixel = [&](int chip) {
        // Takes the colour of one point near the avatar's left edge. A grabbed image is in device
        // pixels, so the point is scaled: at a ratio of 2, (3, 14) becomes (6, 28).
        auto *avatar = strip->chips().at(chip)->findChild<QWidget *>(QStringLiteral("tabAvatar"));
        const QImage image = avatar->grab().toImage();
        return image.pixelColor(QPoint(3, 14) * image.devicePixelRatio());
    };
    // Adds up the differences of the three channels to allow for scaling and compression. Against
    // (200, 60, 40), a pixel of (190, 70, 50) differs by 30 and passes, while (180, 70, 50)
    // differs by 40 and does not.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue())
            < 40;
    };
    // Waits, because the picture has to be fetched from the server first. A failure prints the
    // colour found instead.
    EXPECT_TRUE(waitFor([&] { return near(avatarPixel(0), QColor(200, 60, 40)); }))
        << avatarPixel(0).name().toStdString();
    // The group's avatar must be neither bob's picture nor the bare background, so something of
    // its own is drawn there.
    EXPECT_FALSE(near(avatarPixel(1), QColor(200, 60, 40)));
    EXPECT_FALSE(near(avatarPixel(1), strip->chips().at(1)->palette().window().color()));

    QTest::mouseClick(strip->chips().at(0), Qt::LeftButton, {}, QPoint(4, 8));
    // The holder changes first and the strip follows it, so the two are awaited one after the
    // other.
    ASSERT_TRUE(waitFor([&] { return holder->selectedIndex() == 0; }));
    EXPECT_EQ(holder->tabs().at(0).peerId, bob->id());
    ASSERT_TRUE(waitFor([&] { return selectedChip(strip) == 0; }));

    // A narrow window has no strip.
    window->resize(600, 700);
    // The strip is hidden, not destroyed: the same pointer is used again once the window is wide.
    ASSERT_TRUE(waitFor([&] { return !strip->isVisible(); }));
    window->resize(1000, 700);
    EXPECT_TRUE(waitFor([&] { return strip->isVisible(); }));
}

TEST_F(ChatTabStripTest, AChipsCloseMarkClosesItsTabInTheHolder)
{
    window->resize(1000, 700);
    openHolder();
    ChatScreen *screen = open({ .groupId = group, .title = QStringLiteral("команда"), .isGroup = true });
    screen->setTabHolder(holder.get());
    ChatTabStrip *strip = screen->tabStrip();
    // Checked before the chips are taken by index.
    ASSERT_EQ(strip->chips().size(), 2);

    QTest::mouseClick(ChatTabStrip::closeMark(strip->chips().at(0)), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return holder->tabs().size() == 1; }));
    // The group's tab moves from index 1 to 0 and stays selected, as the checks on the strip
    // confirm.
    EXPECT_EQ(holder->tabs().first().groupId, group);
    ASSERT_TRUE(waitFor([&] { return strip->chips().size() == 1; }));
    EXPECT_EQ(titles(strip), QStringList { QStringLiteral("команда") });
    EXPECT_EQ(selectedChip(strip), 0);

    QTest::mouseClick(ChatTabStrip::closeMark(strip->chips().at(0)), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return holder->tabs().isEmpty(); }));
    // Closing the last tab leaves an empty strip that still exists; only taking the holder away
    // removes it.
    EXPECT_TRUE(waitFor([&] { return strip->chips().isEmpty(); }));

    // Without a holder the strip goes.
    screen->setTabHolder(nullptr);
    EXPECT_EQ(screen->tabStrip(), nullptr);
}

} // namespace
