// Two clients talking through their screens on one test server, with real
// keys and clicks only: alice opens the chat from her home list and types,
// bob's open chat follows live; the message menu, the attach menu and its
// sheets, the poll bubble, the one-time viewer (on bob's fake clock) and the
// key dialogs that the two compare are driven as a person would.
#include "conversation/chat_provider.h"
#include "conversation/message_list_model.h"
#include "conversation/pinned_message_bar_view.h"
#include "conversation/poll_tally.h"
#include "conversation/ui/bubbles/message_bubble.h"
#include "conversation/ui/bubbles/one_time_viewers.h"
#include "conversation/ui/chat_header.h"
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/composer/attachment_chip.h"
#include "conversation/ui/composer/message_composer.h"
#include "conversation/ui/composer/poll_editor.h"
#include "conversation/ui/composer/send_button.h"
#include "conversation/ui/conversation_screens.h"
#include "conversation/ui/message_list.h"
#include "conversation/ui/message_list_delegate.h"
#include "conversation/ui/message_list_rows.h"
#include "conversation/ui/pinned_message_bar.h"
#include "core/app/screen_registry.h"
#include "core/cache/client_temp_folder.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/page_transition.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/rich_text_editor.h"
#include "home/chat_list_model.h"
#include "home/ui/home_screens.h"
#include "home/ui/home_tab_page.h"
#include "home/ui/users_list_screen.h"
#include "home/users_list_screen_view.h"
#include "platform/file_dialogs.h"
#include "richtext/rich_text_controller.h"
#include "security/e2ee_manager.h"
#include "security/ui/fingerprint_art.h"
#include "security/ui/key_compare_dialog.h"
#include "server/test_messages.h"
#include "support/default_theme.h"
#include "support/fake_clock.h"
#include "support/pixel_count.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Bob's clock keeps pace with the real one while a test waits, so that his
// client's short delays (an edit shown 100 ms after its frame) pass, until a
// test takes it in hand to step through the one-time viewer's seconds.
FakeClock *pacedClock = nullptr;

bool waitFor(const std::function<bool()> &condition, int ms = 10000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 paced = 0;
    return QTest::qWaitFor(
        [&] {
            if (pacedClock) {
                const qint64 now = elapsed.elapsed();
                pacedClock->advance(now - paced);
                paced = now;
            }
            return condition();
        },
        ms);
}

// One person at the client: a window, and what they see and press in it.
struct Person
{
    TestClient *client = nullptr;
    std::unique_ptr<MainWindow> window;

    Navigator *navigator() const { return window->navigator(); }
    ChatScreen *chatScreen() const { return qobject_cast<ChatScreen *>(navigator()->top()); }
    ChatProvider &chat() const { return chatScreen()->chat(); }
    MessageList &list() const { return chatScreen()->messageList(); }
    MessageComposer *composer() const { return qobject_cast<MessageComposer *>(chatScreen()->composer()); }

    QWidget *overlay() const
    {
        const QList<QWidget *> overlays = navigator()->overlays();
        return overlays.isEmpty() ? nullptr : overlays.last();
    }

    // The id of the newest listed message matching `test`, 0 while none is.
    qint64 listed(const std::function<bool(const ChatMessage &)> &test) const
    {
        const QList<ChatMessage> &messages = chat().messageList();
        for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
            if (test(*it) && it->id().value_or(0) > 0)
                return *it->id();
        }
        return 0;
    }

    ChatMessage message(qint64 id) const
    {
        for (const ChatMessage &m : chat().messageList()) {
            if (m.id() == id)
                return m;
        }
        return ChatMessage();
    }

    // Where a person would point in the bubble of message `id`, scrolled into
    // view: its inner control of `kind` (of `controlId` when given), or the
    // bubble's lower left part for Kind::bubble. (-1, -1) when not there.
    QPoint pointAt(qint64 id, BubbleControl::Kind kind = BubbleControl::Kind::bubble, qint64 controlId = -1)
    {
        MessageList &l = list();
        const int row = l.model().rowOfId(id);
        if (row < 0)
            return { -1, -1 };
        const QModelIndex index = l.model().index(row);
        l.rows().scrollTo(index);
        const QRect rect = l.rows().visualRect(index);
        const MessageListDelegate::Geometry g = l.delegate().geometry(row, l.delegate().rowWidth());
        MessageBubble &bubble = l.delegate().bubble(row);
        const QRect area = bubble.bubbleRect(g.line.width());
        if (kind == BubbleControl::Kind::bubble)
            return rect.topLeft() + g.line.topLeft() + QPoint(area.left() + 12, area.bottom() - 6);
        for (int y = area.top(); y <= area.bottom(); y += 3) {
            for (int x = area.left(); x <= area.right(); x += 3) {
                const BubbleControl control = bubble.controlAt(QPoint(x, y), g.line.width());
                if (control.kind == kind && (controlId < 0 || control.id == controlId))
                    return rect.topLeft() + g.line.topLeft() + control.rect.center();
            }
        }
        return { -1, -1 };
    }

    // Whether the window, as it is on screen, shows at least `pixels` pixels
    // of this colour (a page still sliding in shows less of it).
    bool shows(QColor colour, int pixels) const
    {
        return pixelsNear(window->grab().toImage(), colour, 12) >= pixels;
    }

    void click(QWidget *widget) const
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    void clickInList(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_GE(at.x(), 0) << "nothing to click there";
        QTest::mouseClick(list().rows().viewport(), button, {}, at);
    }

    // The message menu of `id` by a right click, then the item or reaction
    // named `item`.
    void chooseFromMenu(qint64 id, const QString &item)
    {
        clickInList(pointAt(id), Qt::RightButton);
        ASSERT_TRUE(waitFor([&] { return overlay() != nullptr; }));
        for (QPushButton *button : overlay()->findChildren<QPushButton *>()) {
            if (button->accessibleName() == item) {
                click(button);
                return;
            }
        }
        FAIL() << "the menu has no " << item.toStdString();
    }

    // The attach menu from the composer's plus button, then its tile `label`.
    void chooseAttachTile(const QString &label)
    {
        click(composer()->attachButton());
        ASSERT_TRUE(waitFor([&] {
            return overlay() && overlay()->objectName() == QLatin1String("attachMenu");
        })) << (overlay() ? overlay()->objectName().toStdString() : "no overlay");
        for (QAbstractButton *tile :
            overlay()->findChildren<QAbstractButton *>(QStringLiteral("attachTile"))) {
            if (tile->text() == label) {
                click(tile);
                return;
            }
        }
        FAIL() << "the attach menu has no " << label.toStdString();
    }

    // The header's part of that name that is shown: a rebuilt bar's old
    // parts linger hidden until their deferred deletion.
    QWidget *headerPart(const char *name) const
    {
        for (QWidget *part : chatScreen()->header().findChildren<QWidget *>(QLatin1String(name))) {
            if (part->isVisible())
                return part;
        }
        return nullptr;
    }

    // The key dialog from the header's lock.
    KeyCompareDialog *openKeyDialog()
    {
        if (!waitFor([&] { return headerPart("e2eBadge") != nullptr; }))
            return nullptr;
        click(headerPart("e2eBadge"));
        waitFor([&] { return qobject_cast<KeyCompareDialog *>(overlay()) != nullptr; });
        return qobject_cast<KeyCompareDialog *>(overlay());
    }

    void closeKeyDialog()
    {
        ASSERT_NE(overlay(), nullptr);
        click(overlay()->findChild<QWidget *>(QStringLiteral("done")));
        ASSERT_TRUE(waitFor([&] { return overlay() == nullptr; }));
    }

    void type(QWidget *field, const QString &text) const
    {
        field->setFocus();
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
};

class ChatEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        applyDefaultTheme();
        aliceClient = std::make_unique<TestClient>(server, QStringLiteral("alice"));
        auto fake = std::make_unique<FakeClock>();
        bobClock = fake.get();
        bobClient = std::make_unique<TestClient>(server, QStringLiteral("bob"), true, std::move(fake));
        pacedClock = bobClock;
        for (TestClient *client : { aliceClient.get(), bobClient.get() }) {
            registerCoreScreens(client->context->screens());
            registerHomeScreens(client->context->screens());
            registerConversationScreens(client->context->screens());
            // Clients of one test program share one temporary folder.
            client->context->tempFolder().clear();
        }
        alice.client = aliceClient.get();
        bob.client = bobClient.get();
        for (Person *person : { &alice, &bob }) {
            person->window = std::make_unique<MainWindow>();
            person->window->resize(480, 820);
            person->window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(person->window.get()));
        }
    }

    void TearDown() override
    {
        pacedClock = nullptr;
        // Back to the home, so that its wait for the chat's result ends: a
        // window closed over a pushed page never resumes that wait.
        if (alice.window && alice.chatScreen()) {
            QTest::mouseClick(
                alice.chatScreen()->findChild<QWidget *>(QStringLiteral("chatBack")), Qt::LeftButton);
            EXPECT_TRUE(waitFor([&] { return qobject_cast<UsersListScreen *>(alice.navigator()->top()); }));
        }
        alice.window.reset();
        bob.window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bobClient.reset();
        aliceClient.reset();
    }

    // Both chats open and connected: bob's pushed as the opener would, alice's
    // by a click on bob's row in her home list.
    void openBothChats()
    {
        ChatScreenArguments toAlice;
        toAlice.peerId = alice.client->id();
        toAlice.title = QStringLiteral("alice");
        bob.navigator()->push(
            bob.client->context->screens().create<ChatRoute>(toAlice), PageTransition::none());
        ASSERT_NE(bob.chatScreen(), nullptr);
        bob.chatScreen()->setAnimationsEnabled(false);
        ASSERT_TRUE(bob.client->connect());

        auto *home = new UsersListScreen(
            *alice.client->context, alice.client->id(), QStringLiteral("alice"), std::nullopt);
        alice.navigator()->pushAndRemoveAll(home, PageTransition::none());
        ASSERT_TRUE(waitFor([&] { return !home->view().isLoading(); }));
        openBobFromAlicesHome();
        EXPECT_EQ(alice.chat().peerId(), bob.client->id());
        ASSERT_TRUE(alice.client->connect());
        ASSERT_NE(alice.composer(), nullptr);
        ASSERT_NE(bob.composer(), nullptr);
        // The first load's jump to the newest end comes a moment after it.
        ASSERT_TRUE(waitFor([&] { return !alice.chat().scrollPending() && !bob.chat().scrollPending(); }));
    }

    // A click on bob's row of alice's home list pushes her chat with him.
    void openBobFromAlicesHome()
    {
        auto *home = qobject_cast<UsersListScreen *>(alice.navigator()->top());
        ASSERT_NE(home, nullptr);
        ChatListModel &chats = home->chatsModel();
        ASSERT_TRUE(waitFor([&] { return chats.rowOfId(bob.client->id()) >= 0; }));
        QListView *rows = home->chatsPage()->list();
        const QRect rect = rows->visualRect(rows->model()->index(chats.rowOfId(bob.client->id()), 0));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rect.center() - QPoint(rect.width() / 4, 0));
        ASSERT_TRUE(waitFor([&] { return alice.chatScreen() != nullptr; }));
        alice.chatScreen()->setAnimationsEnabled(false);
    }

    // A picture on disk for the gallery to pick, all of kPhotoColour.
    static constexpr QRgb kPhotoColour = 0xFFF07828;
    QString photo()
    {
        const QString path = files.filePath(QStringLiteral("sunset.png"));
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(QColor::fromRgb(kPhotoColour));
        EXPECT_TRUE(picture.save(path));
        return path;
    }

    // Picked in the gallery from alice's attach menu, then sent.
    void alicePicksThePhotoAndSends()
    {
        auto &dialogs = static_cast<ScriptedFileDialogs &>(alice.client->context->fileDialogs());
        dialogs.answer(photo());
        alice.chooseAttachTile(QStringLiteral("Медиа"));
        ASSERT_TRUE(waitFor([&] { return alice.chat().pendingAttachment().has_value(); }));
        ASSERT_TRUE(waitFor([&] { return alice.composer()->attachmentChip()->isVisible(); }));
        alice.click(alice.composer()->sendButton());
    }

    TestServer server;
    std::unique_ptr<TestClient> aliceClient, bobClient;
    FakeClock *bobClock = nullptr;
    Person alice, bob;
    QTemporaryDir files;
};

TEST_F(ChatEndToEndTest, ATypedMessageReachesThePeerLiveAndItsEditPinAndReactionFollow)
{
    openBothChats();

    // Typed and sent with Enter; it goes sealed and bob reads it live.
    RichTextEditor *editor = alice.composer()->editor();
    alice.click(editor);
    alice.type(editor, QStringLiteral("Привет, Боб"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor(
        [&] { return TestMessages::of(server).between(alice.client->id(), bob.client->id()).size() == 1; }));
    const QJsonObject stored = TestMessages::of(server).between(alice.client->id(), bob.client->id()).first();
    EXPECT_FALSE(stored.value(QLatin1String("text")).toString().contains(QStringLiteral("Привет")))
        << "the server holds the sealed text only";
    const qint64 id = stored.value(QLatin1String("id")).toInteger();
    ASSERT_TRUE(waitFor([&] { return bob.list().model().rowOfId(id) >= 0; }));
    EXPECT_EQ(bob.message(id).text(), QStringLiteral("Привет, Боб"));
    EXPECT_TRUE(alice.chat().composer().plainText().trimmed().isEmpty());

    // Edited from the menu: the text comes into the composer, is replaced and
    // sent again with Enter.
    ASSERT_TRUE(waitFor([&] { return alice.list().model().rowOfId(id) >= 0; }));
    alice.chooseFromMenu(id, QStringLiteral("Редактировать"));
    ASSERT_TRUE(waitFor([&] { return alice.chat().editTarget().has_value(); }));
    EXPECT_EQ(alice.chat().composer().plainText().trimmed(), QStringLiteral("Привет, Боб"));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    alice.type(editor, QStringLiteral("Привет, Борис"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return bob.message(id).text() == QStringLiteral("Привет, Борис"); }));
    EXPECT_TRUE(bob.message(id).isEdited());
    // Bob's socket may bring the edit before alice's own answer ends her edit.
    EXPECT_TRUE(waitFor([&] { return !alice.chat().editTarget().has_value(); }));

    // Pinned from the menu: both pinned bars show it.
    alice.chooseFromMenu(id, QStringLiteral("Закрепить сообщение"));
    ASSERT_TRUE(waitFor([&] { return bob.chatScreen()->pinnedBar().view().count() == 1; }));
    EXPECT_TRUE(bob.chatScreen()->pinnedBar().isVisible());
    ASSERT_TRUE(waitFor([&] { return alice.chatScreen()->pinnedBar().view().count() == 1; }));
    EXPECT_EQ(bob.chatScreen()->pinnedBar().view().currentText(), QStringLiteral("Привет, Борис"));

    // A reaction from the menu's row reaches bob's bubble.
    alice.chooseFromMenu(id, QStringLiteral("👍"));
    ASSERT_TRUE(waitFor([&] { return !bob.message(id).reactions().isEmpty(); }));
    EXPECT_TRUE(QJsonDocument(bob.message(id).reactions()).toJson().contains("👍"))
        << QJsonDocument(bob.message(id).reactions()).toJson().toStdString();
}

TEST_F(ChatEndToEndTest, APollGetsThePeersVoteAndAOneTimePhotoBurnsInThePeersViewer)
{
    openBothChats();

    // A poll from the attach menu's editor.
    alice.chooseAttachTile(QStringLiteral("Опрос"));
    ASSERT_TRUE(waitFor([&] { return qobject_cast<PollEditor *>(alice.overlay()) != nullptr; }));
    auto *editor = qobject_cast<PollEditor *>(alice.overlay());
    alice.type(editor->questionField()->editor(), QStringLiteral("Куда пойдём?"));
    ASSERT_EQ(editor->optionFields().size(), 2);
    alice.type(editor->optionFields().at(0)->editor(), QStringLiteral("В кино"));
    alice.type(editor->optionFields().at(1)->editor(), QStringLiteral("В парк"));
    alice.click(editor->findChild<QWidget *>(QStringLiteral("send")));
    ASSERT_TRUE(waitFor([&] { return alice.overlay() == nullptr; }));
    qint64 poll = 0;
    ASSERT_TRUE(waitFor([&] {
        poll = bob.listed([](const ChatMessage &m) { return m.messageType() == QLatin1String("poll"); });
        return poll > 0 && bob.list().model().rowOfId(poll) >= 0;
    }));

    // Bob votes for the park on his bubble; alice's bars follow.
    ASSERT_TRUE(waitForPosted());
    bob.clickInList(bob.pointAt(poll, BubbleControl::Kind::pollOption, 1));
    ASSERT_TRUE(waitFor(
        [&] { return PollTally(alice.message(poll).json(), alice.client->id()).count(1).votes == 1; }));
    const PollTally seen(alice.message(poll).json(), alice.client->id());
    EXPECT_EQ(seen.totalVotes(), 1);
    EXPECT_FALSE(seen.count(1).mine);
    // Bob's own bars move with his copy of the server's update, which may
    // come after alice's.
    EXPECT_TRUE(waitFor([&] { return PollTally(bob.message(poll).json(), bob.client->id()).count(1).mine; }));

    // A one-time photo: the timer sheet's burning mode, the gallery's pick,
    // the send button.
    alice.chooseAttachTile(QStringLiteral("Таймер"));
    ASSERT_TRUE(waitFor([&] { return alice.overlay() != nullptr; }));
    QAbstractButton *burning = nullptr;
    for (QAbstractButton *row :
        alice.overlay()->findChildren<QAbstractButton *>(QStringLiteral("timerChoice"))) {
        if (row->property("label").toString() == QStringLiteral("Сгорающее (после просмотра)"))
            burning = row;
    }
    alice.click(burning);
    ASSERT_TRUE(waitFor([&] { return alice.overlay() == nullptr && alice.chat().oneTimeMode(); }));
    ASSERT_NO_FATAL_FAILURE(alicePicksThePhotoAndSends());
    qint64 secret = 0;
    ASSERT_TRUE(waitFor([&] {
        secret = bob.listed([](const ChatMessage &m) { return m.isOneTime(); });
        return secret > 0 && bob.list().model().rowOfId(secret) >= 0;
    }));
    const QJsonObject *sent = TestMessages::of(server).find(secret);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->value(QLatin1String("message_type")).toString(), QStringLiteral("image"));
    EXPECT_TRUE(
        sent->value(QLatin1String("file_url")).toString().endsWith(QStringLiteral("/uploads/1_sunset.png")))
        << sent->value(QLatin1String("file_url")).toString().toStdString();
    // One burning message per choice: the mode ends once the send is done.
    EXPECT_TRUE(waitFor([&] { return !alice.chat().oneTimeMode() && !alice.chat().busy(); }));

    // Bob opens it; it cannot be closed and burns after ten seconds of his clock.
    ASSERT_TRUE(waitForPosted());
    pacedClock = nullptr;
    bob.clickInList(bob.pointAt(secret, BubbleControl::Kind::teaser));
    ASSERT_TRUE(waitFor([&] { return qobject_cast<OneTimeMediaViewer *>(bob.overlay()) != nullptr; }));
    auto *viewer = qobject_cast<OneTimeMediaViewer *>(bob.overlay());
    EXPECT_EQ(viewer->pillText(), QStringLiteral("Исчезнет через: 10 сек"));
    QTest::keyClick(viewer, Qt::Key_Escape);
    for (int second = 0; second < OneTimeMediaViewer::kSeconds - 1; ++second)
        bobClock->advance(1000);
    EXPECT_EQ(bob.overlay(), viewer);
    EXPECT_EQ(viewer->pillText(), QStringLiteral("Исчезнет через: 1 сек"));
    bobClock->advance(1000);
    EXPECT_EQ(bob.overlay(), nullptr);
    // Burned on the server, then bob's chat refreshed (not a page of older ones).
    const auto burnedThenRefreshed = [&] {
        bool burned = false;
        for (const TestServer::RecordedRequest &request : server.requests()) {
            if (!request.authorization.contains(bob.client->user.token.toLatin1()))
                continue;
            if (request.path == QLatin1String("/burn_message"))
                burned = true;
            else if (burned && request.path.startsWith(QLatin1String("/get_messages/"))
                && !request.query.hasQueryItem(QStringLiteral("last_id")))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor(burnedThenRefreshed));
    EXPECT_EQ(TestMessages::of(server).find(secret), nullptr);
    ASSERT_TRUE(waitFor([&] { return bob.list().model().rowOfId(secret) < 0; }));
    for (const ChatMessage &kept : bob.client->messages().loadConversation(alice.client->id(), std::nullopt))
        EXPECT_NE(kept.id(), secret) << "gone from bob's box";
    // The poll and the text stay.
    EXPECT_GE(bob.list().model().rowOfId(poll), 0);
}

TEST_F(ChatEndToEndTest, AMessageWhoseAnswerNeverCameReachesThePeerOnceAfterTheReconnect)
{
    openBothChats();
    const auto onServer
        = [&] { return TestMessages::of(server).between(alice.client->id(), bob.client->id()); };

    // The server stores and relays the post but its answer never comes: the
    // copy fails once the (shortened) time-out has passed.
    server.withholdAnswer(QStringLiteral("/send_message"));
    alice.client->api().setTimeouts(2000, 2000);
    RichTextEditor *editor = alice.composer()->editor();
    alice.click(editor);
    alice.type(editor, QStringLiteral("Только раз"));
    QTest::keyClick(editor, Qt::Key_Return);
    const auto failedCopy = [&] {
        for (const ChatMessage &m : alice.chat().messageList()) {
            if (m.isLocal() && m.status() == QLatin1String(ChatMessage::kStatusError))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor(failedCopy));
    alice.client->api().setTimeouts(ApiClient::kDefaultTimeoutMs, ApiClient::kDefaultTimeoutMs);
    ASSERT_EQ(onServer().size(), 1);
    const qint64 id = onServer().first().value(QLatin1String("id")).toInteger();
    ASSERT_TRUE(waitFor([&] { return bob.list().model().rowOfId(id) >= 0; }));

    // The connection drops; after the reconnect the offline queue finds the
    // message in the history instead of posting it again.
    QSignalSpy runs(&alice.client->queue(), &OfflineQueueService::runFinished);
    server.dropAllSockets();
    ASSERT_TRUE(
        waitFor([&] { return !runs.isEmpty() && alice.client->messages().pendingMessages().isEmpty(); }));
    EXPECT_EQ(server.requestCount(QStringLiteral("/send_message")), 1);
    EXPECT_EQ(onServer().size(), 1);
    const auto shown = [](const Person &person) {
        int count = 0;
        for (const ChatMessage &m : person.chat().messageList())
            count += m.text() == QStringLiteral("Только раз") ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(waitFor([&] { return shown(alice) == 1 && !failedCopy(); }));
    EXPECT_EQ(alice.message(id).text(), QStringLiteral("Только раз"));
    EXPECT_EQ(shown(bob), 1);
}

TEST_F(ChatEndToEndTest, EachSidesPeerKeyIsTheOtherSidesOwnUntilTheServerSwapsOne)
{
    openBothChats();
    KeyCompareDialog *aliceKeys = alice.openKeyDialog();
    KeyCompareDialog *bobKeys = bob.openKeyDialog();
    ASSERT_TRUE(aliceKeys && bobKeys);
    ASSERT_TRUE(aliceKeys->ownArt() && bobKeys->ownArt());
    // Each side's "their key" is what the other side shows as "your key".
    EXPECT_EQ(aliceKeys->peerArt()->painter().key(), bobKeys->ownArt()->painter().key());
    EXPECT_EQ(aliceKeys->peerHex()->text(), bobKeys->ownHex()->text());
    EXPECT_EQ(bobKeys->peerArt()->painter().key(), aliceKeys->ownArt()->painter().key());
    EXPECT_EQ(bobKeys->peerHex()->text(), aliceKeys->ownHex()->text());
    EXPECT_EQ(aliceKeys->ownArt()->painter().key(), alice.client->publicKey);
    EXPECT_NE(aliceKeys->peerHex()->text(), aliceKeys->ownHex()->text());
    alice.closeKeyDialog();
    bob.closeKeyDialog();

    // A server in the middle hands alice another key as bob's; she leaves the
    // chat and opens it again, and it reads bob's profile afresh.
    const QByteArray forged = E2eeManager::newKeyPair().publicKey;
    server.accounts().find(bob.client->id())->swappedPublicKey = QString::fromLatin1(forged.toBase64());
    alice.click(alice.headerPart("chatBack"));
    ASSERT_TRUE(
        waitFor([&] { return qobject_cast<UsersListScreen *>(alice.navigator()->top()) != nullptr; }));
    openBobFromAlicesHome();
    ASSERT_TRUE(waitFor([&] { return alice.chat().peerPublicKey() == forged; }));
    aliceKeys = alice.openKeyDialog();
    bobKeys = bob.openKeyDialog();
    ASSERT_TRUE(aliceKeys && bobKeys);
    EXPECT_NE(aliceKeys->peerArt()->painter().key(), bobKeys->ownArt()->painter().key());
    EXPECT_NE(aliceKeys->peerHex()->text(), bobKeys->ownHex()->text());
    EXPECT_EQ(aliceKeys->peerHex()->text(), KeyCompareDialog::keyHex(forged));
    // Only bob's key was swapped: bob still sees alice's true one.
    EXPECT_EQ(bobKeys->peerHex()->text(), aliceKeys->ownHex()->text());
    alice.closeKeyDialog();
    bob.closeKeyDialog();
}

TEST_F(ChatEndToEndTest, APictureSentOnAWideWindowPaintsThroughAResizeAndEachWayBackAndIn)
{
    // The chat is pushed from the narrow home, then the window widens.
    openBothChats();
    alice.window->resize(1280, 820);

    ASSERT_NO_FATAL_FAILURE(alicePicksThePhotoAndSends());
    const auto isPicture = [](const ChatMessage &m) { return m.messageType() == QLatin1String("image"); };
    qint64 id = 0;
    ASSERT_TRUE(waitFor([&] {
        id = bob.listed(isPicture);
        return id > 0 && bob.list().model().rowOfId(id) >= 0;
    }));

    // A good part of it paints on both sides: a bubble shows it smaller than
    // its 320 × 200 but never tiny.
    const QColor colour = QColor::fromRgb(kPhotoColour);
    constexpr int kShown = 2000;
    bob.pointAt(id);
    EXPECT_TRUE(waitFor([&] { return bob.shows(colour, kShown); })) << "bob's copy";
    ASSERT_TRUE(waitFor([&] { return alice.listed(isPicture) == id && alice.list().model().rowOfId(id) >= 0; }));
    alice.pointAt(id);
    ASSERT_TRUE(waitFor([&] { return alice.shows(colour, kShown); })) << "alice's own";

    // Narrowed past the wide layout's edge and widened again with the
    // picture in view: the header is built again for each width, and the
    // picture paints at each.
    for (const int width : { 780, 1280 }) {
        alice.window->resize(width, 820);
        EXPECT_TRUE(waitFor([&] {
            return alice.window->width() == width && alice.headerPart("chatBack")
                && alice.shows(colour, kShown);
        })) << "at " << width << " px";
    }

    // Back to the list with Escape and in again, back by the header's arrow
    // and in again: each time the chat opens and its picture shows.
    const auto backAndIn = [&](const std::function<void()> &goBack, const char *way) {
        SCOPED_TRACE(way);
        goBack();
        ASSERT_TRUE(
            waitFor([&] { return qobject_cast<UsersListScreen *>(alice.navigator()->top()) != nullptr; }));
        ASSERT_TRUE(waitFor([&] { return !alice.shows(colour, kShown); })) << "the list is on screen";
        // A wide home opens rows beside its list: the row is clicked narrow.
        alice.window->resize(780, 820);
        openBobFromAlicesHome();
        alice.window->resize(1280, 820);
        ASSERT_EQ(alice.chat().peerId(), bob.client->id());
        ASSERT_TRUE(waitFor([&] { return alice.list().model().rowOfId(id) >= 0; }));
        alice.pointAt(id);
        EXPECT_TRUE(waitFor([&] { return alice.headerPart("chatBack") && alice.shows(colour, kShown); }));
    };
    backAndIn([&] { QTest::keyClick(alice.window->windowHandle(), Qt::Key_Escape); }, "Escape");
    backAndIn(
        [&] {
            ASSERT_TRUE(waitFor([&] { return alice.headerPart("chatBack") != nullptr; }));
            alice.click(alice.headerPart("chatBack"));
        },
        "the back arrow");
}

} // namespace
