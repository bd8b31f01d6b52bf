// Pictures of the chat screen in Russian and English, light and dark: a
// one-to-one chat with its key mark, search mode, the key and assistant
// dialogs, the key dialog on both sides of a chat, a group with topics and
// pins, a channel as a member sees it, the escalation and room banners, the
// assistant's summary card, a wallpaper picture, the drop overlay, the
// desktop width with the home's tab strip and a chat pushed over the home at
// 1280 px with its back arrow. Each picture is checked for what it must show
// before it is saved.
#include "conversation/chat_provider.h"
#include "conversation/chat_tab.h"
#include "conversation/chat_tabs_provider.h"
#include "conversation/pinned_message_bar_view.h"
#include "conversation/ui/chat_header.h"
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/chat_screen_view.h"
#include "conversation/ui/chat_tab_strip.h"
#include "conversation/ui/pinned_message_bar.h"
#include "conversation/ui/topic_bar.h"
#include "core/app/locale_provider.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/page_transition.h"
#include "core/ui/shell/main_window.h"
#include "security/ui/fingerprint_art.h"
#include "security/ui/key_compare_dialog.h"
#include "server/test_chat_state.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/default_theme.h"
#include "support/screen_fixture.h"
#include "support/test_client.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

namespace {

// What the people of one language's pictures say to each other.
struct Script
{
    // Serves twice: as the name given to setLanguage() and as the first half of each picture's
    // suffix, so "ru" gives names that end in "_ru_", the shade's name and ".png".
    const char *language;
    const char *peer, *group, *channel;
    // The place in the list decides the sender: build() treats even indices as the peer and odd
    // ones as alice. The one-to-one test also expects the chat to load exactly this many messages.
    QStringList dialogue; // alternating: the peer first, then alice
    QStringList groupTalk; // alternating: the peer first, then alice
    // The group tests wait until the screen has loaded as many topics as are listed here.
    QStringList topics;
    const char *post;
    // The search test waits for exactly one visible message, so a changed dialogue must keep a
    // single line with this word. Its case differs from that line's ("РЕЛИЗ" against "релиз",
    // "Release" against "release"), so the match has to ignore case, in Cyrillic too.
    const char *searchWord; // found in one line of the dialogue
    const char *question; // for the assistant
};

// A World points at its entry here and the tab strip test keys a map by the entry's address, so
// the entries must stay in place for as long as the tests run, which static storage gives.
const Script kScripts[] = {
    { "ru", "Борис", "Команда проекта", "Новости Velmora",
        { "Привет! Ты уже видела новую сборку?", "Да, только что поставила. Работает быстро 🚀",
            "Отлично. Завтра в 10 созвон, обсудим релиз.", "Договорились, буду вовремя.",
            "И захвати, пожалуйста, заметки с прошлой встречи — там были вопросы по шифрованию." },
        { "Коллеги, релиз переносим на пятницу.", "Принято. Обновлю план.", "Тесты зелёные, можно собирать.",
            "Отлично, закрепляю итоги." },
        { "Релиз", "Дизайн" }, "Вышло обновление 2.0: темы, закреплённые сообщения и быстрый поиск.", "РЕЛИЗ",
        "О чём мы договорились?" },
    { "en", "Boris", "Project team", "Velmora news",
        { "Hi! Have you seen the new build yet?", "Yes, just installed it. It's fast 🚀",
            "Great. Call tomorrow at 10 to talk about the release.", "Deal, I'll be on time.",
            "And please bring the notes from the last meeting, there were questions about encryption." },
        { "Folks, the release moves to Friday.", "Got it. I'll update the plan.",
            "Tests are green, we can build.", "Great, pinning the summary." },
        { "Release", "Design" }, "Version 2.0 is out: themes, pinned messages and quick search.", "Release",
        "What did we agree on?" },
};

// Builds the chats of both languages on one local server, then lets a test body run through
// inEveryLook() four times, two languages by two brightnesses, each in a new window. The server's
// chats are shared by all four passes, so a body that alters server state has to undo it before it
// returns.
class ChatScreenshotTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        // The server comes first: serverOrigin() answers with its address, and alice's client and
        // the peers' clients are all built on it.
        server.start();
        ScreenFixture::SetUp();
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"));
        // The loop variable has to be a reference. build() keeps the script's address, and the
        // address of a copy would dangle as soon as the loop moved on.
        for (const Script &script : kScripts)
            worlds.append(build(script));
    }

    void TearDown() override
    {
        // The base goes first and the clients after it, because the screens are built on a
        // client's context and must not outlast it.
        ScreenFixture::TearDown();
        peers.clear();
        alice.reset();
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // The chats of one language's pictures on the server.
    struct World
    {
        // Points into kScripts and is not owned. The tab strip test also uses it as the key that
        // finds a language's tab holder.
        const Script *script = nullptr;
        // Server ids: the peer's user, the group and the channel. build() fills in all three.
        qint64 peer = 0, group = 0, channel = 0;
        QList<qint64> groupMessages;
    };

    // Adds one text message to the server directly, without a client sending it, and returns the
    // id it got. The caller's `extra` says where the message belongs: a receiver_id for a
    // one-to-one chat, a group_id for a group or channel. It is taken by value, so filling it in
    // leaves the caller's object alone.
    qint64 put(qint64 from, QJsonObject extra, const QString &text, int minutesAgo)
    {
        // The fields common to all messages go in after the caller's, and insert() replaces an
        // existing key, so `extra` can't override any of them.
        extra.insert(QStringLiteral("sender_id"), from);
        extra.insert(QStringLiteral("text"), text);
        extra.insert(QStringLiteral("message_type"), QStringLiteral("text"));
        // Backdated in UTC: 40 minutes ago becomes addSecs(-2400). The milliseconds are kept in
        // the text.
        extra.insert(QStringLiteral("time"),
            QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo).toString(Qt::ISODateWithMs));
        // Every message is stored as read and sent, whichever side it comes from.
        extra.insert(QStringLiteral("is_read"), 1);
        extra.insert(QStringLiteral("status"), QStringLiteral("sent"));
        // A one-to-one message carries group_id as an explicit null instead of lacking the key. A
        // group message already has its id here and keeps it.
        if (!extra.contains(QLatin1String("group_id")))
            extra.insert(QStringLiteral("group_id"), QJsonValue::Null);
        return TestMessages::of(server).add(extra).value(QLatin1String("id")).toInteger();
    }

    // Puts one language's three chats on the server: the dialogue between the peer and alice, a
    // group with topics and pins, and a channel with one post. The peer creates the group and the
    // channel, so alice is only a member of both.
    World build(const Script &script)
    {
        World world;
        world.script = &script;
        peers.push_back(std::make_unique<TestClient>(server, QString::fromUtf8(script.peer)));
        // This reference stays good when a later call makes the vector grow, because the vector
        // holds pointers and the client itself does not move.
        TestClient &peer = *peers.back();
        world.peer = peer.id();
        for (int i = 0; i < script.dialogue.size(); ++i) {
            const bool fromPeer = i % 2 == 0;
            put(fromPeer ? peer.id() : alice->id(),
                { { "receiver_id", fromPeer ? alice->id() : peer.id() },
                    { "sender_name", fromPeer ? QString::fromUtf8(script.peer) : QStringLiteral("alice") } },
                script.dialogue.at(i), 40 - 5 * i);
        }

        TestGroups &groups = TestGroups::of(server);
        // The first argument is the creator and the list holds the other members.
        world.group = groups.create(peer.id(), QString::fromUtf8(script.group), { alice->id() });
        for (const QString &topic : script.topics)
            runTask(peer.api().createTopic(world.group, topic));
        for (int i = 0; i < script.groupTalk.size(); ++i) {
            // The same alternation as in the dialogue above.
            const bool fromPeer = i % 2 == 0;
            QJsonObject extra { { "group_id", world.group },
                { "sender_name", fromPeer ? QString::fromUtf8(script.peer) : QStringLiteral("alice") } };
            if (i == 0 || i == 2)
                extra.insert(QStringLiteral("is_pinned"), 1);
            // Five minutes apart and all in the past: four lines land 30, 25, 20 and 15 minutes
            // ago, which keeps the order by time equal to the script's order.
            world.groupMessages.append(
                put(fromPeer ? peer.id() : alice->id(), extra, script.groupTalk.at(i), 30 - 5 * i));
        }

        // A channel starts as an ordinary group and is then switched over by setChannel().
        world.channel = groups.create(peer.id(), QString::fromUtf8(script.channel), { alice->id() });
        groups.setChannel(world.channel, true);
        // The peer is the sender by id, but the name stored with the post is the channel's title.
        put(peer.id(),
            { { "group_id", world.channel }, { "sender_name", QString::fromUtf8(script.channel) } },
            QString::fromUtf8(script.post), 15);
        return world;
    }

    // Runs `shots` once per language and theme, on a fresh window.
    void inEveryLook(const std::function<void(const World &, const QString &suffix)> &shots)
    {
        // Languages outside, brightness inside: a language's chats are used twice in a row, first
        // light and then dark.
        for (const World &world : worlds) {
            for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
                // Without this a failed check would name only its line in the test body, not which
                // of the four looks it failed in.
                SCOPED_TRACE(QStringLiteral("%1 %2")
                                 .arg(QLatin1String(world.script->language))
                                 .arg(shadeName(brightness))
                                 .toStdString());
                // Theme and language are set before the window opens, so everything in it is built
                // with them and nothing has to be restyled for the picture.
                applyDefaultTheme(brightness);
                alice->context->locale().setLanguage(QLatin1String(world.script->language));
                openWindow();
                // The default is a narrow, phone-like size. Bodies that picture the desktop layout
                // resize the window themselves.
                window->resize(480, 820);
                // A failed ASSERT in the body returns from that lambda only. The window is still
                // dropped below and the remaining looks still run.
                shots(world,
                    QStringLiteral("_%1_%2.png")
                        .arg(QLatin1String(world.script->language))
                        .arg(shadeName(brightness)));
                // The window goes before the next pass changes the theme and language, so no
                // screen of one look lives on into the next.
                window.reset();
            }
        }
    }

    // Shows a chat in the fixture's window and returns it once its messages have loaded. The tests
    // rely on this and compare message counts straight away.
    ChatScreen *open(ChatScreenArguments arguments)
    {
        auto *screen = new ChatScreen(*alice->context, arguments);
        // A picture taken in mid-animation would differ from run to run.
        screen->setAnimationsEnabled(false);
        // The spy is connected before the push, so a load that starts with the screen's showing
        // can't finish unseen.
        QSignalSpy loaded(&screen->chat(), &ChatProvider::reloadFinished);
        navigator()->push(screen, PageTransition::none());
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a
        // timeout of 10 seconds the test is marked failed but the screen is still returned.
        EXPECT_TRUE(loaded.wait(10000));
        return screen;
    }

    // Only the peer's id and title are set; the group fields keep their defaults, which makes this
    // a one-to-one chat.
    ChatScreen *openDirect(const World &world)
    {
        ChatScreenArguments arguments;
        arguments.peerId = world.peer;
        arguments.title = QString::fromUtf8(world.script->peer);
        return open(arguments);
    }

    // The role is only what the screen is told. build() sets none for alice on the server, so
    // "admin" here decides how the chat is shown in these pictures.
    ChatScreen *openGroup(qint64 group, const char *title, const QString &role, bool channel = false)
    {
        ChatScreenArguments arguments;
        arguments.groupId = group;
        arguments.title = QString::fromUtf8(title);
        arguments.isGroup = true;
        arguments.isChannel = channel;
        arguments.role = role;
        return open(arguments);
    }

    // Keeps the event loop running while it polls, for up to 5 seconds, and returns false on
    // timeout. The condition may run many times, so it must bear repeating; several callers use it
    // to store the widget they wait for.
    static bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 5000); }

    // Searches all depths by object name and returns null when there is no match. Most callers
    // below click the result at once, so the widget has to be there already.
    static QWidget *child(QWidget *parent, const char *name)
    {
        return parent->findChild<QWidget *>(QLatin1String(name));
    }

    // The shown overlay of that name, itself or inside its frame.
    QWidget *overlayNamed(const char *name) const
    {
        // Null when nothing matches, which lets callers poll this until a dialog appears.
        for (QWidget *overlay : navigator()->overlays()) {
            if (overlay->objectName() == QLatin1String(name))
                return overlay;
            if (QWidget *inner = overlay->findChild<QWidget *>(QLatin1String(name)))
                return inner;
        }
        return nullptr;
    }

    // Non-Latin text one character at a time, as the keyboard sends it.
    static void type(QWidget *field, const QString &text)
    {
        // Each QChar becomes one key event whose text is that character. A character beyond 16
        // bits, such as an emoji, would arrive as two halves; the search words and questions
        // contain none.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

    // Declared first and so destroyed last: members go in reverse order, and the clients below are
    // built on the server.
    TestServer server;
    std::unique_ptr<TestClient> alice;
    // One client for each script, in the order of kScripts, kept alive until TearDown() because
    // the key dialog test opens a window on a peer's context.
    std::vector<std::unique_ptr<TestClient>> peers;
    QList<World> worlds;
};

// The summary is asked for by a click after the first picture, so one loaded chat gives both the
// plain view and the card.
TEST_F(ChatScreenshotTest, AOneToOneChatAndItsSummaryCard)
{
    inEveryLook([&](const World &world, const QString &suffix) {
        ChatScreen *screen = openDirect(world);
        // Five dialogue lines must give five messages. Group lines or the channel's post leaking
        // into this chat would raise the count.
        ASSERT_EQ(screen->chat().messageList().size(), world.script->dialogue.size());
        ASSERT_NE(screen->composer(), nullptr);
        // The peer's published key shows as the lock mark.
        ASSERT_TRUE(waitFor([&] {
            QWidget *lock = screen->findChild<QWidget *>(QStringLiteral("e2eBadge"));
            return lock && lock->isVisible();
        }));
        EXPECT_TRUE(screenshot(QStringLiteral("chat_direct") + suffix));

        // The button is looked up inside the summary area, so a button of the same name elsewhere
        // on the screen can't be clicked by mistake.
        auto *summarize = screen->summaryArea()->findChild<QAbstractButton *>(QStringLiteral("summarize"));
        ASSERT_NE(summarize, nullptr);
        QTest::mouseClick(summarize, Qt::LeftButton);
        // Waits for the card's text label to exist; its wording is not checked.
        ASSERT_TRUE(waitFor([&] {
            return screen->summaryArea()->findChild<QLabel *>(QStringLiteral("summaryText")) != nullptr;
        }));
        // The analysing row's spinner and text go with the card's arrival.
        EXPECT_TRUE(waitFor([&] {
            return screen->summaryArea()->findChild<QLabel *>(QStringLiteral("summaryAnalyzing")) == nullptr
                && screen->summaryArea()->findChild<QProgressBar *>() == nullptr;
        }));
        EXPECT_TRUE(screenshot(QStringLiteral("chat_summary") + suffix));
    });
}

// One screen goes through search, the key dialog and the assistant dialog in turn. Each is closed,
// and its closing awaited, before the next opens, since a leftover would show in the next picture.
TEST_F(ChatScreenshotTest, TheHeadersSearchModeAndItsKeyAndAssistantDialogs)
{
    inEveryLook([&](const World &world, const QString &suffix) {
        ChatScreen *screen = openDirect(world);
        // Search from the chat menu (the narrow layout's entry); typed
        // letters narrow the list.
        QTest::mouseClick(child(screen, "chatMenuButton"), Qt::LeftButton);
        // The popup is dereferenced next, so its absence has to stop this look here.
        ASSERT_NE(screen->header().menuPopup(), nullptr);
        QTest::mouseClick(screen->header().menuPopup()->findChild<QWidget *>(QStringLiteral("menu_search")),
            Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return screen->header().searchField() != nullptr; }));
        type(screen->header().searchField(), QString::fromUtf8(world.script->searchWord));
        // messageList() holds the whole chat and visibleMessages() what the search leaves of it:
        // five lines shrink to the one with the word.
        ASSERT_TRUE(waitFor([&] { return screen->chat().visibleMessages().size() == 1; }));
        EXPECT_TRUE(screenshot(QStringLiteral("chat_search") + suffix));
        // The search field's disappearance is the sign that the header is back in its normal mode,
        // where the menu button is needed again below.
        QTest::mouseClick(child(screen, "closeSearch"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return screen->header().searchField() == nullptr; }));

        // The key's picture and bytes from the lock mark.
        QWidget *lock = nullptr;
        // The condition stores the badge as it looks for it, so after success `lock` is the
        // visible badge found by the last poll.
        ASSERT_TRUE(waitFor([&] { return (lock = child(screen, "e2eBadge")) && lock->isVisible(); }));
        QTest::mouseClick(lock, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return overlayNamed("e2eDialog") != nullptr; }));
        EXPECT_TRUE(screenshot(QStringLiteral("chat_e2e_dialog") + suffix));
        // Popping the navigator closes the dialog and leaves the chat under it in place.
        navigator()->pop();
        ASSERT_TRUE(waitFor([&] { return navigator()->overlays().isEmpty(); }));

        // The assistant's answer to a typed question.
        QTest::mouseClick(child(screen, "chatMenuButton"), Qt::LeftButton);
        ASSERT_NE(screen->header().menuPopup(), nullptr);
        QTest::mouseClick(
            screen->header().menuPopup()->findChild<QWidget *>(QStringLiteral("menu_ai_search")),
            Qt::LeftButton);
        QWidget *dialog = nullptr;
        // The pointer is set by the poll itself and is used until the dialog is closed at the end.
        ASSERT_TRUE(waitFor([&] { return (dialog = overlayNamed("aiSearchDialog")) != nullptr; }));
        auto *question = dialog->findChild<QLineEdit *>(QStringLiteral("aiQuestion"));
        ASSERT_NE(question, nullptr);
        QTest::mouseClick(question, Qt::LeftButton);
        type(question, QString::fromUtf8(world.script->question));
        QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("search")), Qt::LeftButton);
        // The label may exist before there is an answer, so it must also be visible and hold some
        // text.
        ASSERT_TRUE(waitFor([&] {
            auto *answer = dialog->findChild<QLabel *>(QStringLiteral("aiAnswer"));
            return answer && answer->isVisible() && !answer->text().isEmpty();
        }));
        // The whole answer in view and the dialog inside its frame: it grew
        // with the answer and fits a narrow window.
        auto *scroll = dialog->findChild<QScrollArea *>();
        auto *panel = dialog->findChild<QWidget *>(QStringLiteral("aiAnswerPanel"));
        // Both lookups may give null, and the check below dereferences both.
        ASSERT_TRUE(scroll && panel);
        // Waits, because the dialog may need more than one layout pass to grow around the answer.
        // A failure prints the panel's bottom edge and the viewport's height, which shows how much
        // is cut off.
        EXPECT_TRUE(waitFor([&] { return scroll->viewport()->rect().contains(panel->geometry()); }))
            << panel->geometry().bottom() << " below " << scroll->viewport()->height();
        // A widget's geometry is given in its parent's coordinates, so it can be compared with the
        // parent's own rectangle without mapping.
        EXPECT_TRUE(dialog->parentWidget()->rect().contains(dialog->geometry()));
        EXPECT_TRUE(screenshot(QStringLiteral("chat_ai_dialog") + suffix));
        QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("close")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return navigator()->overlays().isEmpty(); }));
    });
}

// Shows one pair of keys from both ends. Alice's chat is in the fixture's window and the peer's in
// a second one, each on its own client, so what one side calls the peer's key must be what the
// other calls its own.
TEST_F(ChatScreenshotTest, TheKeyDialogOnBothSidesAndAPushedChatAtDesktopWidthWithItsBackArrow)
{
    inEveryLook([&](const World &world, const QString &suffix) {
        // Alice's chat over a stand-in for her home, the peer's in a window
        // of its own.
        auto *home = new QWidget;
        home->setObjectName(QStringLiteral("home"));
        // Pushed before the chat so that the chat has a page to go back to; the last part of this
        // test looks for the back arrow.
        navigator()->push(home, PageTransition::none());
        ChatScreen *mine = openDirect(world);
        TestClient *peer = nullptr;
        // A World keeps only the peer's id, so the client is found again by that id.
        for (const auto &client : peers) {
            if (client->id() == world.peer)
                peer = client.get();
        }
        ASSERT_NE(peer, nullptr);
        // inEveryLook() sets the language on alice's context only. The peer has a context of its
        // own and would otherwise keep its former language.
        peer->context->locale().setLanguage(QLatin1String(world.script->language));
        // Local to this pass, so it is destroyed before inEveryLook() drops the main window and
        // well before TearDown() releases the peer's client.
        MainWindow peerWindow;
        peerWindow.resize(480, 820);
        peerWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&peerWindow));
        ChatScreenArguments toAlice;
        toAlice.peerId = alice->id();
        toAlice.title = QStringLiteral("alice");
        auto *theirs = new ChatScreen(*peer->context, toAlice);
        theirs->setAnimationsEnabled(false);
        // The same steps as open(), written out because that one always uses alice's context and
        // the fixture's window.
        QSignalSpy loaded(&theirs->chat(), &ChatProvider::reloadFinished);
        peerWindow.navigator()->push(theirs, PageTransition::none());
        ASSERT_TRUE(loaded.wait(10000));

        // Clicks the badge and returns the dialog that opens, or null when the badge never shows,
        // nothing opens, or something else is on top. It returns a value, so it can't use ASSERT
        // itself; the caller checks the pointers.
        const auto openKeys = [&](ChatScreen *screen, Navigator *shownBy) -> KeyCompareDialog * {
            QWidget *lock = nullptr;
            if (!waitFor([&] { return (lock = child(screen, "e2eBadge")) && lock->isVisible(); }))
                return nullptr;
            QTest::mouseClick(lock, Qt::LeftButton);
            // The result is ignored on purpose: the next statement looks at the overlays again and
            // returns null if there are none.
            waitFor([&] { return !shownBy->overlays().isEmpty(); });
            return shownBy->overlays().isEmpty()
                ? nullptr
                : qobject_cast<KeyCompareDialog *>(shownBy->overlays().last());
        };
        KeyCompareDialog *aliceKeys = openKeys(mine, navigator());
        KeyCompareDialog *peerKeys = openKeys(theirs, peerWindow.navigator());
        // Stops here unless both dialogs opened and both have their own key's picture, since the
        // checks below dereference them.
        ASSERT_TRUE(aliceKeys && peerKeys && aliceKeys->ownArt() && peerKeys->ownArt());
        // The texts are compared crosswise, alice's view of the peer with the peer's view of
        // itself and then the reverse. A dialog with its halves swapped would fail here.
        EXPECT_EQ(aliceKeys->peerHex()->text(), peerKeys->ownHex()->text());
        EXPECT_EQ(peerKeys->peerHex()->text(), aliceKeys->ownHex()->text());
        ASSERT_TRUE(
            waitFor([&] { return aliceKeys->peerArt()->isVisible() && peerKeys->peerArt()->isVisible(); }));
        // Both halves whole inside the window.
        for (QWidget *part : { aliceKeys->peerHex(), aliceKeys->ownHex() })
            EXPECT_TRUE(window->rect().contains(QRect(part->mapTo(window.get(), QPoint()), part->size())));
        EXPECT_TRUE(screenshot(QStringLiteral("chat_key_dialog_alice") + suffix));
        EXPECT_TRUE(screenshotOf(&peerWindow, QStringLiteral("chat_key_dialog_peer") + suffix));
        // Both dialogs are closed, but only the main window's is awaited, because only that window
        // is used further.
        navigator()->pop();
        peerWindow.navigator()->pop();
        ASSERT_TRUE(waitFor([&] { return navigator()->overlays().isEmpty(); }));

        window->resize(1280, 720);
        // Waits for the new width as well as the arrow, so an arrow from before the resize can't
        // satisfy the condition early.
        ASSERT_TRUE(waitFor([&] {
            QWidget *back = child(mine, "chatBack");
            return window->width() == 1280 && back && back->isVisible();
        }));
        // At this width a chat pushed over the home has the back arrow and no toggle for the chat
        // list.
        EXPECT_EQ(child(mine, "chatListToggle"), nullptr);
        EXPECT_TRUE(screenshot(QStringLiteral("chat_desktop_back") + suffix));
    });
}

TEST_F(ChatScreenshotTest, AGroupWithTopicsAndPinsAndAChannelAsAMemberSeesIt)
{
    inEveryLook([&](const World &world, const QString &suffix) {
        ChatScreen *group = openGroup(world.group, world.script->group, QStringLiteral("admin"));
        // The topics may still be on their way when open() returns, which waits only for the
        // messages.
        ASSERT_TRUE(waitFor([&] { return group->view().topics.size() == world.script->topics.size(); }));
        ASSERT_TRUE(waitFor([&] { return group->pinnedBar().view().count() == 2; }));
        EXPECT_TRUE(group->topicBar().isVisible());
        EXPECT_TRUE(group->pinnedBar().isVisible());
        EXPECT_TRUE(screenshot(QStringLiteral("chat_group_topics_pins") + suffix));

        // Pushed on top of the group's screen in the same window. The role "member" together with
        // the channel flag is what takes away the right to write.
        ChatScreen *channel = openGroup(world.channel, world.script->channel, QStringLiteral("member"), true);
        // The two go together: the banner is shown and no composer exists at all, so a null check
        // is used instead of a visibility check.
        EXPECT_TRUE(channel->restrictionBanner()->isVisible());
        EXPECT_EQ(channel->composer(), nullptr);
        EXPECT_TRUE(screenshot(QStringLiteral("chat_channel_member") + suffix));
    });
}

TEST_F(ChatScreenshotTest, TheEscalationAndRoomBanners)
{
    inEveryLook([&](const World &world, const QString &suffix) {
        TestChatState &state = TestChatState::of(server);
        // Set before the chat opens, so that it is there for the screen's first requests. The
        // entry is filed under alice's id and names the peer whose chat shows the banner.
        state.escalations[alice->id()] = QJsonArray { QJsonObject { { "peer_id", world.peer } } };
        ChatScreen *direct = openDirect(world);
        ASSERT_TRUE(waitFor([&] { return direct->escalationBanner()->isVisible(); }));
        EXPECT_TRUE(screenshot(QStringLiteral("chat_escalation_banner") + suffix));
        // Cleared before the group opens, so the second picture and the following looks start
        // without an escalation.
        state.escalations.clear();

        // Filed under the group's id. The address inside is a mere filler, since the picture needs
        // only the banner and not a playing video.
        state.interactiveStates[world.group]
            = QJsonObject { { "watch_party", QJsonObject { { "url", "x" } } } };
        ChatScreen *group = openGroup(world.group, world.script->group, QStringLiteral("member"));
        ASSERT_TRUE(waitFor([&] { return group->roomBanner()->isVisible(); }));
        EXPECT_TRUE(screenshot(QStringLiteral("chat_room_banner") + suffix));
        // The server outlives the window, so a state left here would reach the next look.
        state.interactiveStates.clear();
    });
}

TEST_F(ChatScreenshotTest, AWallpaperPicture)
{
    // A dusk gradient with a sun: dark enough for the veil over it.
    QTemporaryDir dir;
    // The directory removes itself with its files at the end of the test, after the last look has
    // used the picture.
    const QString path = dir.filePath(QStringLiteral("dusk.png"));
    QImage picture(480, 820, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 0, picture.height());
        // The colours run from top to bottom: dark blue at 0, plum at 0.6, which is y = 492 of
        // 820, and orange at the bottom edge.
        sky.setColorAt(0, QColor(0x1D, 0x2B, 0x53));
        sky.setColorAt(0.6, QColor(0x7E, 0x25, 0x53));
        sky.setColorAt(1, QColor(0xFF, 0x77, 0x4D));
        painter.fillRect(picture.rect(), sky);
        painter.setBrush(QColor(0xFF, 0xCC, 0x66));
        painter.setPen(Qt::NoPen);
        // Centre (240, 640) and radius 90, so the sun spans x 150 to 330 and y 550 to 730 and lies
        // wholly inside the picture.
        painter.drawEllipse(QPoint(240, 640), 90, 90);
    }
    ASSERT_TRUE(picture.save(path));
    // Saved once in alice's settings before the first window opens, so all four looks find it
    // there.
    runTask(alice->context->appSettings().update({ .chatWallpaperPath = path }));

    inEveryLook([&](const World &world, const QString &suffix) {
        ChatScreen *screen = openDirect(world);
        // The veil's opacity rising above 0 is the sign that the wallpaper is in use; loaded
        // messages alone don't show that.
        ASSERT_TRUE(waitFor([&] { return screen->wallpaperOverlayOpacity() > 0; }));
        EXPECT_TRUE(screenshot(QStringLiteral("chat_wallpaper") + suffix));
    });
}

TEST_F(ChatScreenshotTest, TheDropOverlay)
{
    QTemporaryDir dir;
    inEveryLook([&](const World &world, const QString &suffix) {
        ChatScreen *screen = openDirect(world);
        QMimeData mime;
        // Only the path is needed. No such file is written, because the drag is entered and left
        // but never dropped.
        mime.setUrls({ QUrl::fromLocalFile(dir.filePath(QStringLiteral("notes.txt"))) });
        // The event keeps a bare pointer to the mime data, which therefore has to outlive it, as
        // it does on this lambda's stack.
        QDragEnterEvent enter(screen->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // sendEvent() delivers at once, so the overlay can be checked on the next line without
        // waiting.
        QApplication::sendEvent(screen, &enter);
        ASSERT_TRUE(screen->dropOverlay()->isVisible());
        EXPECT_TRUE(screenshot(QStringLiteral("chat_drop_overlay") + suffix));
        // Ends the drag while its data still exists and leaves the screen out of drop mode.
        QDragLeaveEvent leave;
        QApplication::sendEvent(screen, &leave);
    });
}

TEST_F(ChatScreenshotTest, TheDesktopWidthWithTheHomesTabStrip)
{
    // The home's holder, one per language, with the three chats open and
    // the group selected; it outlives every screen that shows it.
    std::map<const Script *, std::unique_ptr<ChatTabsProvider>> holders;
    // The holders are made before any window. Each serves two looks, the light and the dark one of
    // its language.
    for (const World &world : worlds) {
        auto holder = std::make_unique<ChatTabsProvider>();
        ChatTab direct;
        direct.peerId = world.peer;
        direct.title = QString::fromUtf8(world.script->peer);
        holder->open(direct);
        ChatTab channel;
        channel.groupId = world.channel;
        channel.title = QString::fromUtf8(world.script->channel);
        // A channel is a kind of group here, so its tab has both flags set.
        channel.isGroup = channel.isChannel = true;
        holder->open(channel);
        ChatTab group;
        group.groupId = world.group;
        group.title = QString::fromUtf8(world.script->group);
        group.isGroup = true;
        // Opened last, which leaves it as the selected tab and matches the chat that is shown
        // below.
        holder->open(group);
        // Keyed by the script's address, which each World also carries, so a look finds the holder
        // of its own language.
        holders[world.script] = std::move(holder);
    }

    inEveryLook([&](const World &world, const QString &suffix) {
        // Wider than the default of 480, because the strip belongs to the wide layout.
        window->resize(1100, 720);
        ChatScreen *screen = openGroup(world.group, world.script->group, QStringLiteral("admin"));
        ASSERT_TRUE(waitFor([&] { return screen->view().topics.size() == world.script->topics.size(); }));
        // Given as a bare pointer: the map keeps ownership. The strip is checked only after this
        // call, since it shows the holder's tabs.
        screen->setTabHolder(holders.at(world.script).get());
        ASSERT_NE(screen->tabStrip(), nullptr);
        EXPECT_TRUE(screen->tabStrip()->isVisible());
        EXPECT_EQ(screen->tabStrip()->chips().size(), 3);
        EXPECT_TRUE(screenshot(QStringLiteral("chat_desktop_tabs") + suffix));
    });
    // By now inEveryLook() has dropped each window, so no screen shows a holder any more when it
    // is disposed of.
    for (auto &[script, holder] : holders)
        holder->dispose();
}

} // namespace
