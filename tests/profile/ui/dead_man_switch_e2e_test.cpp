// The data management page as a person meets it, through the running
// client's widgets against the test server: the dead man's switch period is
// chosen there, a start a month later wipes this computer and opens a fresh
// box, and a message sent after signing in again while the server refuses it
// is kept there until the offline queue delivers it; the two clean-ups leave
// nothing that the server cannot give again.
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/composer/message_composer.h"
#include "conversation/ui/conversation_screens.h"
#include "core/app/app_context.h"
#include "core/app/app_main.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/cache/client_temp_folder.h"
#include "core/net/socket_provider.h"
#include "core/store/message_store_service.h"
#include "core/store/offline_queue_service.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/page_transition.h"
#include "core/ui/shell/first_screen.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/rich_text_editor.h"
#include "db/qelt.h"
#include "home/ui/home_screens.h"
#include "home/ui/users_list_screen.h"
#include "media/media_services.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "profile/ui/data_management_screen.h"
#include "profile/ui/data_management_screen_view.h"
#include "profile/ui/profile_screens.h"
#include "profile/ui/settings_screen.h"
#include "conversation/chat_provider.h"
#include "core/cache/network_image_cache.h"
#include "core/net/api_client.h"
#include "security/e2ee_manager.h"
#include "security/security_services.h"
#include "security/ui/login_screen.h"
#include "security/ui/security_screens.h"
#include "server/test_messages.h"
#include "server/test_server.h"
#include "support/fake_clock.h"
#include "support/local_leftovers.h"
#include "support/run_task.h"
#include "support/test_client.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The LL suffix makes the product 64-bit. The 30 days used below come to 2,592,000,000 ms, more
// than a 32-bit int can hold (2,147,483,647).
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// One fixture holds several runs of the client in a row. The server, bob, the documents folder and
// the leftovers live as long as the test, while the context, window and clock belong to one run
// and are replaced by newRun(). A test calls newRun(), then start(), and only then touches the
// navigator or the stores.
class DeadManSwitchEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server runs before its users are made. No client run begins here: each test picks
        // its own starting time and calls newRun() itself.
        server.start();
        alice = server.createUser(QStringLiteral("alice"), QStringLiteral("secret"));
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"));
    }

    void TearDown() override
    {
        // The run ends while the server, bob and the leftovers still exist.
        endRun();
        bob.reset();
    }

    // A start of the program over what the last run left (key store entries,
    // preferences, the Documents folder), its clock at `now`.
    void newRun(const QDateTime &now)
    {
        // The old run has to be kept and closed first, because the two stores fetched next are
        // meant to hold what it left behind.
        endRun();
        auto store = leftovers.secureStore();
        auto preferences = leftovers.preferenceStore();
        PlatformServices platform;
        auto fake = std::make_unique<FakeClock>(now);
        // The raw pointer is taken before the move hands ownership to the platform services, and
        // from there to the context. It is valid until endRun() drops the context.
        clock = fake.get();
        platform.clock = std::move(fake);
        context = std::make_unique<AppContext>(
            ServerConfig::forOrigin(server.origin()), std::move(preferences), std::move(store), std::move(platform));
        installSecurityServices(*context);
        installMediaServices(*context);
        ScreenRegistry &screens = context->screens();
        registerCoreScreens(screens);
        registerSecurityScreens(screens);
        registerConversationScreens(screens);
        registerHomeScreens(screens);
        registerProfileScreens(screens);
        // Made after the context and destroyed before it, since the pages shown in the window work
        // on the context's services.
        window = std::make_unique<MainWindow>();
        window->resize(900, 1200);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Keeps what the run leaves on this computer, and ends it.
    void endRun()
    {
        // Makes the call harmless before the first run, when newRun() calls it with nothing to
        // end.
        if (!context)
            return;
        // Reads the stores out of the living context, so it must come before the resets below.
        leftovers.keep(*context);
        window.reset();
        // Pages closed with deleteLater() wait for an event loop that may not turn again before
        // the context goes. Sending the deferred deletions now lets those widgets die while the
        // services they refer to still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        context.reset();
        // The clock died with the context; waitFor() tests this pointer before advancing it.
        clock = nullptr;
    }

    // Runs the program's startup to its end and returns what it decided. Each run gets the same
    // documents folder, so a box file written by one run is there for the next. Showing the first
    // screen is left to the test.
    StartupResult start()
    {
        StartupOptions options;
        options.documentsFolder = documents.path();
        return runTask(appMain(context.get(), options));
    }

    // Waits while the run's clock keeps pace with the real one, so that its
    // time-outs and reconnects come as they would.
    bool waitFor(const std::function<bool()> &condition, int ms = 15000)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 paced = 0;
        return QTest::qWaitFor(
            [&] {
                // Each poll moves the fake clock by the real time since the previous poll. Polls
                // at 0, 10 and 25 ms advance it by 0, 10 and 15 ms, 25 ms in total. The clock
                // moves before the condition is tested, so the condition sees the new time.
                const qint64 now = elapsed.elapsed();
                if (clock)
                    clock->advance(now - paced);
                paced = now;
                return condition();
            },
            ms);
    }

    Navigator *navigator() const { return window->navigator(); }
    // Finds an open dialog by its object name. Null means it is not open, so the same call serves
    // as a condition to poll and as the way to reach the dialog's buttons.
    QWidget *overlay(const char *name) const
    {
        for (QWidget *content : navigator()->overlays()) {
            if (content->objectName() == QLatin1String(name))
                return content;
        }
        return nullptr;
    }
    // Accepts the result of findChild() directly: a missing widget fails the test here instead of
    // crashing. The return type must stay void, because the ASSERT macros return without a value.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(waitFor([widget] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Sends one press and release per character, with the character as the event's text and no
    // real key code, so Cyrillic is typed the same way as Latin.
    void type(QWidget *field, const QString &text)
    {
        field->setFocus();
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // Null when the page on top is of another type, which lets a wait poll for a page that is
    // still to come.
    template <typename T> T *top() const { return qobject_cast<T *>(navigator()->top()); }

    // A page's label of that name as it shows now (a rebuilt page's old
    // parts linger hidden until their deferred deletion).
    QString shownText(QWidget *page, const char *name) const
    {
        for (QLabel *label : page->findChildren<QLabel *>(QLatin1String(name))) {
            if (label->isVisible())
                return label->text();
        }
        return QString();
    }
    // Reads the bar's accessible name as its message; an empty string means no bar is showing.
    QString snack() const
    {
        QWidget *bar = navigator()->currentSnackBar();
        return bar ? bar->accessibleName() : QString();
    }
    // Pushes the chat without a transition and turns its animations off, so that no wait depends
    // on them. Returns null if the chat did not end up on top.
    ChatScreen *openChatWithBob()
    {
        ChatScreenArguments toBob;
        toBob.peerId = bob->id();
        toBob.title = QStringLiteral("bob");
        navigator()->push(context->screens().create<ChatRoute>(toBob), PageTransition::none());
        auto *chat = top<ChatScreen>();
        if (chat)
            chat->setAnimationsEnabled(false);
        return chat;
    }

    // Members are destroyed in reverse order, so the window goes before the context, and both go
    // before the leftovers, bob and the server. Keep this order when adding one.
    TestServer server;
    TestServer::CreatedUser alice;
    std::unique_ptr<TestClient> bob;
    QTemporaryDir documents;
    LocalLeftovers leftovers;
    FakeClock *clock = nullptr;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<MainWindow> window;
};

TEST_F(DeadManSwitchEndToEndTest, AMonthWithoutActivityWipesThisComputerAndAFreshBoxKeepsWhatIsSentNext)
{
    const QDateTime chosenAt(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);

    // Signed in, the user picks "1 месяц" on the data management page.
    newRun(chosenAt);
    start();
    // The sign-in is written straight into the stores after start(), standing in for the login
    // screen, which this test uses only after the wipe.
    Session { alice.id, QStringLiteral("alice"), std::nullopt }.write(context->preferences());
    runTask(context->secureStore().write(Session::kTokenKey, alice.token));
    // Something for the wipe to remove: without this message, the empty conversation checked after
    // the second start would prove nothing.
    context->messageStore().save(ChatMessage(QJsonObject {
        { "id", 41 }, { "sender_id", bob->id() }, { "receiver_id", alice.id }, { "text", "старое" } }));
    // The box key of the first run, compared after the wipe. The assertion matters, because a
    // missing old key would also differ from the new one and let that comparison pass.
    const std::optional<QString> oldKey
        = dynamic_cast<MemorySecureStore &>(context->secureStore()).peek(QStringLiteral("qelt_key"));
    ASSERT_TRUE(oldKey);
    navigator()->pushAndRemoveAll(context->screens().create<SettingsRoute>(SettingsScreenArguments {}),
        PageTransition::none());
    // The page builds its entries once its loads have answered.
    QWidget *entry = nullptr;
    // The lookup is repeated on each poll because the entry may not exist yet; the pointer found
    // last is the one clicked afterwards.
    ASSERT_TRUE(waitFor([&] {
        entry = navigator()->top()->findChild<QWidget *>(QStringLiteral("data_management"));
        return entry && entry->isVisible();
    }));
    click(entry);
    ASSERT_TRUE(waitFor([&] { auto *page = top<DataManagementScreen>(); return page && !page->view()->loading(); }));
    auto *months = top<DataManagementScreen>()->findChild<QComboBox *>(QStringLiteral("selfDestructChoice"));
    ASSERT_NE(months, nullptr);
    click(months);
    QAbstractItemView *list = months->view();
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); }));
    // The row is found by its text, and visualRect() answers in viewport coordinates, so the move
    // and the click go to the viewport rather than to the list itself.
    const QPoint item = list->visualRect(list->model()->index(months->findText("1 месяц"), 0)).center();
    QTest::mouseMove(list->viewport(), item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item);
    // Waits until the choice is in the preferences; ending the run sooner could leave the next one
    // without a period to act on.
    ASSERT_TRUE(waitFor([&] { return context->preferences().getInt("self_destruct_months") == 1; }));
    // The path is copied out as a string because the context that gave it is gone by the time the
    // folder is looked for again.
    const QString tempFolder = context->tempFolder().subfolder(QStringLiteral("images"));
    QFile picture(tempFolder + QStringLiteral("/cached"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("a picture of the chat");
    picture.close();

    // A month later, nobody having used it, the client starts. (The waits
    // above moved the run's clock on by their real time: the hour covers
    // it, the day-exact edges are the service's own tests.)
    newRun(chosenAt.addMSecs(30 * kDayMs + 60 * 60 * 1000));
    const StartupResult result = start();
    EXPECT_TRUE(result.wiped);
    auto &store = dynamic_cast<MemorySecureStore &>(context->secureStore());
    // The token written above is gone, and the one entry left is a box key that differs from the
    // old one: the old box was not simply reopened.
    EXPECT_EQ(store.keys(), QStringList { "qelt_key" });
    EXPECT_NE(store.peek("qelt_key"), oldKey);
    EXPECT_TRUE(context->preferences().keys().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tempFolder));
    // The wipe does not leave the client without storage: a box is open, its file is in the
    // documents folder, and the old message is not in it.
    ASSERT_TRUE(context->qelt().isBoxOpen(MessageStoreService::kBoxName));
    EXPECT_TRUE(QFile::exists(documents.filePath("messages.qelt")));
    EXPECT_TRUE(context->messageStore().loadConversation(bob->id(), std::nullopt).isEmpty());
    navigator()->pushAndRemoveAll(createFirstScreen(*context, result.firstScreen), PageTransition::none());
    auto *login = top<LoginScreen>();
    ASSERT_NE(login, nullptr);

    // Signing in again: the private key went with the wipe, so new keys.
    type(login->findChild<FormTextField *>("usernameField")->editor(), QStringLiteral("alice"));
    type(login->findChild<FormTextField *>("passwordField")->editor(), QStringLiteral("secret"));
    QTest::keyClick(login->findChild<FormTextField *>("passwordField")->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return overlay("keyRestoreChoiceDialog") != nullptr; }));
    click(overlay("keyRestoreChoiceDialog")->findChild<QWidget *>(QStringLiteral("skipRestoreButton")));
    ASSERT_TRUE(waitFor([&] { return top<UsersListScreen>() != nullptr; }));

    // A message sent while the server refuses it stays in the fresh box.
    ChatScreen *chat = openChatWithBob();
    ASSERT_NE(chat, nullptr);
    // The socket connects before the message is written, so the connect that later delivers it is
    // the one that follows dropAllSockets().
    context->startSocket();
    ASSERT_TRUE(waitFor([&] { return context->socket().state() == SocketConnectionState::connected; }));
    // Every post of a message is answered with status 500 until clearControls() below.
    server.answerWith(QStringLiteral("/send_message"), 500, R"({"error":"down"})");
    auto *composer = qobject_cast<MessageComposer *>(chat->composer());
    ASSERT_NE(composer, nullptr);
    RichTextEditor *editor = composer->editor();
    click(editor);
    type(editor, QStringLiteral("после стирания"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return context->messageStore().pendingMessages().size() == 1; }));
    EXPECT_EQ(context->messageStore().pendingMessages().first().text(), QStringLiteral("после стирания"));
    EXPECT_TRUE(TestMessages::of(server).between(alice.id, bob->id()).isEmpty());

    // The next connect's offline queue delivers it.
    server.clearControls();
    // The refusal is lifted and the spy attached before the sockets drop; otherwise the queue's
    // run could be refused again, or finish unseen.
    QSignalSpy runs(&context->offlineQueue(), &OfflineQueueService::runFinished);
    server.dropAllSockets();
    // The three conditions together mean that a run finished, nothing is left waiting, and the
    // server holds the message exactly once, neither lost nor doubled.
    ASSERT_TRUE(waitFor([&] {
        return !runs.isEmpty() && context->messageStore().pendingMessages().isEmpty()
            && TestMessages::of(server).between(alice.id, bob->id()).size() == 1;
    }));
}

TEST_F(DeadManSwitchEndToEndTest, AfterBothCleanUpsTheChatAndItsPictureComeFromTheServerAgain)
{
    newRun(QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC));
    start();
    Session { alice.id, QStringLiteral("alice"), std::nullopt }.write(context->preferences());
    runTask(context->secureStore().write(Session::kTokenKey, alice.token));
    // No login screen is used in this test, so the key pair is made and its public half published
    // by hand.
    const QByteArray key = runTask(e2eeManager(*context).generateAndStoreKeyPair());
    runTask(context->api().setPublicKey(QString::fromLatin1(key.toBase64())));
    // Put directly on the server, so this client can get the message only by loading it from
    // there.
    TestMessages::of(server).add(QJsonObject {
        { "sender_id", bob->id() }, { "receiver_id", alice.id }, { "text", "привет" }, { "message_type", "text" } });
    const QString history = QStringLiteral("/get_messages/%1").arg(bob->id());
    const QString picture = server.origin().toString() + QStringLiteral("/media/photo.jpg");
    // Counts what the local box holds of the chat with bob, apart from what a chat page shows.
    const auto stored = [&] { return context->messageStore().loadConversation(bob->id(), std::nullopt).size(); };

    // The chat stores what it loads; the picture lands in the disk cache.
    ASSERT_NE(openChatWithBob(), nullptr);
    ASSERT_TRUE(waitFor([&] { return stored() == 1; }));
    navigator()->pop();
    ASSERT_FALSE(runTask(context->imageCache().load(picture)).isNull());
    // One request is the baseline. Were the picture still cached after the clean-up, the second
    // load would leave the count at 1 instead of raising it to 2.
    ASSERT_EQ(server.requestCount("/media/photo.jpg"), 1);
    // Taken once the first chat is closed, so a higher count later means the reopened chat asked
    // the server itself.
    const int historyLoads = server.requestCount(history);

    auto *page = new DataManagementScreen(*context);
    navigator()->pushAndRemoveAll(page, PageTransition::none());
    ASSERT_TRUE(waitFor([&] { return !page->view()->loading() && !shownText(page, "cacheSize").isEmpty(); }));
    // Both sizes must start above zero, or the "0 B" awaited after each clean-up would say
    // nothing.
    EXPECT_NE(shownText(page, "dbSize"), "0 B");
    EXPECT_NE(shownText(page, "cacheSize"), "0 B");
    click(page->findChild<QWidget *>(QStringLiteral("clear_db_btn")));
    ASSERT_TRUE(waitFor([&] { return overlay("clearDbDialog") != nullptr; }));
    click(overlay("clearDbDialog")->findChild<QWidget *>(QStringLiteral("delete_forever")));
    // Waits for the message and the new size together, since either may show first.
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Успешно") && shownText(page, "dbSize") == "0 B"; }));
    click(page->findChild<QWidget *>(QStringLiteral("clear_cache_btn")));
    ASSERT_TRUE(waitFor([&] { return shownText(page, "cacheSize") == "0 B" && !page->view()->loading(); }));
    EXPECT_EQ(shownText(page, "dbSize"), "0 B");
    EXPECT_EQ(shownText(page, "totalSize"), "0 B");
    EXPECT_EQ(stored(), 0);

    // Opened again, the chat loads from the server; the picture is fetched again.
    ChatScreen *chat = openChatWithBob();
    ASSERT_NE(chat, nullptr);
    // The stored copy alone could be a leftover, so the history request must have been made again
    // too.
    ASSERT_TRUE(waitFor([&] { return stored() == 1 && server.requestCount(history) > historyLoads; }));
    // Checked separately from the box: the text must also reach the list that the open chat shows.
    ASSERT_TRUE(waitFor([&] {
        for (const ChatMessage &m : chat->chat().messageList()) {
            if (m.text() == QStringLiteral("привет"))
                return true;
        }
        return false;
    }));
    EXPECT_FALSE(runTask(context->imageCache().load(picture)).isNull());
    EXPECT_EQ(server.requestCount("/media/photo.jpg"), 2);
}

} // namespace
