// The composer on screen, offscreen, against the local test server: real
// keys and clicks on the editor, the send and record button, the mention
// list, the attachment chip, the reply and edit bar and the link preview;
// slow mode on a fake clock; and pictures of each state, light and dark.
#include "conversation/chat_provider.h"
#include "conversation/one_time_teaser.h"
#include "conversation/pending_attachment.h"
#include "conversation/ui/composer/attachment_chip.h"
#include "conversation/ui/composer/composer_link_preview.h"
#include "conversation/ui/composer/formatting_toolbar.h"
#include "conversation/ui/composer/mention_list.h"
#include "conversation/ui/composer/message_composer.h"
#include "conversation/ui/composer/message_composer_view.h"
#include "conversation/ui/composer/reply_edit_bar.h"
#include "conversation/ui/composer/send_button.h"
#include "conversation/ui/composer/voice_recording_bar.h"
#include "conversation/ui/two_client_screen_fixture.h"
#include "core/app/app_settings_provider.h"
#include "core/app/haptics.h"
#include "core/cache/link_preview_service.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/rich_text_editor.h"
#include "media/resumable_upload.h"
#include "media/ui/video_note_recorder.h"
#include "media/waveform_recorder.h"
#include "platform/file_dialogs.h"
#include "richtext/rich_text_controller.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/api_idle.h"
#include "support/server_round_trip.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Records into a small file of its own; the microphone is allowed.
class FakeWaveformRecorder final : public WaveformRecorder
{
public:
    explicit FakeWaveformRecorder(QString folder)
        : m_folder(std::move(folder))
    { }

    QCoro::Task<bool> checkPermission() override { co_return true; }
    // The levels are set before levelsChanged is emitted, so a listener that reads levels() in its
    // slot sees the new ones. They are fixed numbers, which keeps the bars the same from one
    // recording to the next.
    QCoro::Task<void> start() override
    {
        ++starts;
        m_recording = true;
        m_levels = { 0.2, 0.8, 0.5, 1.0, 0.3, 0.6, 0.9, 0.4 };
        Q_EMIT levelsChanged();
        co_return;
    }
    // Gives nullopt when nothing is being recorded, so a second stop() yields no file.
    QCoro::Task<std::optional<QString>> stop() override
    {
        if (!m_recording)
            co_return std::nullopt;
        m_recording = false;
        // starts was raised by start(), so the first recording is voice_1.m4a and the next
        // voice_2.m4a, and a later one never overwrites an earlier one.
        const QString path = m_folder + QStringLiteral("/voice_%1.m4a").arg(starts);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(2048, 'v'));
        co_return path;
    }
    bool isRecording() const override { return m_recording; }
    QList<double> levels() const override { return m_levels; }

    // Public so that a test can tell a refused or ignored long press from one that really began a
    // recording.
    int starts = 0;

private:
    QString m_folder;
    bool m_recording = false;
    QList<double> m_levels;
};

// The base fixture supplies alice, bob, the server, the window and the navigator. This class adds
// the composer, a log of haptics and a temporary folder; nothing is on screen until a test calls
// open().
class MessageComposerTest : public TwoClientScreenFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, because the window resized below is set up by it.
        TwoClientScreenFixture::SetUp();
        window->resize(720, 560);
        // The list keeps every haptic since the test began. A test that expects an exact list
        // clears it just before the action it checks.
        setHapticListener([this](HapticKind kind) { haptics.append(kind); });
    }

    void TearDown() override
    {
        // The listener captures this fixture, so it is replaced by an empty one here; left in
        // place, a haptic played after the test would write into a destroyed list.
        setHapticListener({});
        TwoClientScreenFixture::TearDown();
    }

    // Alice's chat with bob (or the group) on a page, the composer at its foot.
    void open(std::optional<qint64> group = std::nullopt, ComposerHooks hooks = {})
    {
        // A group chat is addressed by the group id in the options and passes 0 as the peer; a
        // one-to-one chat passes bob's id and no group.
        ChatProviderOptions options;
        options.groupId = group;
        chat = std::make_unique<ChatProvider>(
            *alice->context, group.has_value(), alice->id(), group ? 0 : bob->id(), options);
        // The spy's wait() needs a signal that comes after it starts, so this relies on the first
        // load finishing through the event loop and not inside the constructor.
        QSignalSpy loaded(chat.get(), &ChatProvider::reloadFinished);
        ASSERT_TRUE(loaded.wait(10000));
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the free height, so the composer sits at the bottom and grows upwards.
        column->addStretch(1);
        // The page is the composer's parent and deletes it, so the raw pointer is good only while
        // the page lives.
        composer = new MessageComposer(*chat, std::move(hooks), page);
        column->addWidget(composer);
        navigator()->push(page);
        // Clicks are sent to widget positions, so the page must be on top and at rest before a
        // test begins. The focus is set after that, once the editor can take it.
        ASSERT_TRUE(waitUntil([&] { return navigator()->top() == page && !isAnimating(); }));
        editor()->setFocus();
    }

    // Alice's group with bob, Anna and Ivan, once the mention list knows
    // all four members.
    void openGroupOfFour()
    {
        // Both new names hold "an", one at the start with a capital and one at the end, which the
        // mention test relies on.
        const qint64 anna = server.createUser(QStringLiteral("Anna")).id;
        const qint64 ivan = server.createUser(QStringLiteral("Ivan")).id;
        const qint64 group = TestGroups::of(server).create(
            alice->id(), QStringLiteral("команда"), { bob->id(), anna, ivan });
        open(group);
        // The candidates arrive after the page is up, and an "@" typed too early would search a
        // shorter list. A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(waitFor([&] { return composer->view().mentionCandidates().size() == 4; }));
    }

    RichTextEditor *editor() const { return composer->editor(); }
    // The text ends with a line break of its own: an empty composer reads "\n" and a typed "ok"
    // reads "ok\n". Tests for emptiness therefore trim it first.
    QString text() const { return chat->composer().plainText(); }
    // Counts what the server has stored, not what the screen shows, so it rises only once a send
    // has arrived there.
    int sentCount() { return TestMessages::of(server).all().size(); }
    // The cast is unchecked and relies on the fixture having given alice scripted dialogs. An
    // answer has to be queued before the picker is opened.
    ScriptedFileDialogs &dialogs() const
    {
        return static_cast<ScriptedFileDialogs &>(alice->context->fileDialogs());
    }

    // QTest::keyClicks turns each character into Latin-1, which would lose Cyrillic letters. Here
    // each character travels as the text of the key event, with no key code, so any letter arrives
    // as typed.
    void typeText(const QString &typed)
    {
        for (const QChar ch : typed)
            QTest::sendKeyEvent(QTest::Click, editor(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

    // The events are run after the clear so that updates it has posted are done before the test
    // types or measures again.
    void clearComposer()
    {
        chat->composer().clear();
        QCoreApplication::processEvents();
    }

    // Waits in real time, even for a test on the fake clock. With an interval of 800 ms the button
    // stays down for 900 ms, and qWait keeps the event loop running so that a long-press timer can
    // fire before the release.
    void hold(QWidget *target)
    {
        const QPoint at = target->rect().center();
        QTest::mousePress(target, Qt::LeftButton, {}, at);
        QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 100);
        QTest::mouseRelease(target, Qt::LeftButton, {}, at);
    }

    void click(QWidget *target) { QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center()); }

    QString writeFile(qint64 size, const QString &name)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // give back a path. The file is closed, and so flushed, when it goes out of scope.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }

    // Call it after open(), since it needs the composer. The view takes over the recorder; the
    // returned pointer is only for looking at it and must not be deleted.
    FakeWaveformRecorder *useFakeRecorder()
    {
        auto recorder = std::make_unique<FakeWaveformRecorder>(files.path());
        FakeWaveformRecorder *raw = recorder.get();
        composer->view().setWaveformRecorder(std::move(recorder));
        return raw;
    }

    // Runs the event loop until the condition holds and gives false when the time is up. The time
    // is real time, so a countdown on the fake clock does not move while it waits.
    static bool waitFor(const std::function<bool()> &condition, int ms = 10000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    // Null until open() has run.
    MessageComposer *composer = nullptr;
    QList<HapticKind> haptics;
    // Holds the files to attach and the fake recordings, and is deleted with the fixture.
    QTemporaryDir files;
};

// --- the Enter key ---

TEST_F(MessageComposerTest, EnterSendsOrBreaksTheLineByTheSettingAndTheModifiers)
{
    struct Case
    {
        bool sendWithEnter;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool sends;
    };
    // With the setting on, Return sends unless Control or Meta is held; with it off, Return sends
    // only when one of them is held. Enter on the keypad breaks the line under both settings, even
    // together with Control.
    const Case cases[] = {
        { true, Qt::Key_Return, Qt::NoModifier, true },
        { true, Qt::Key_Return, Qt::ShiftModifier, true },
        { true, Qt::Key_Return, Qt::AltModifier, true },
        { true, Qt::Key_Return, Qt::ControlModifier, false },
        { true, Qt::Key_Return, Qt::MetaModifier, false },
        { true, Qt::Key_Enter, Qt::KeypadModifier, false },
        { false, Qt::Key_Return, Qt::NoModifier, false },
        { false, Qt::Key_Return, Qt::ShiftModifier, false },
        { false, Qt::Key_Return, Qt::ControlModifier, true },
        { false, Qt::Key_Return, Qt::MetaModifier, true },
        { false, Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier, false },
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "sendWithEnter " << c.sendWithEnter << ", key " << c.key
                                        << ", modifiers " << int(c.modifiers));
        // The same composer stays open through all the cases, so a row also shows that a changed
        // setting takes effect without reopening the chat.
        runTask(alice->context->appSettings().update({ .sendWithEnter = c.sendWithEnter }));
        clearComposer();
        // Messages pile up from case to case, so each one compares with its own start: after the
        // first three rows the count is already 3.
        const int before = sentCount();
        QTest::keyClicks(editor(), QStringLiteral("ab"));
        QTest::keyClick(editor(), c.key, c.modifiers);
        if (c.sends) {
            // The message reaches the server before the composer has finished with it, so the
            // emptied text is waited for separately.
            ASSERT_TRUE(waitFor([&] { return sentCount() == before + 1; }));
            EXPECT_TRUE(waitFor([&] { return text().trimmed().isEmpty(); }));
        } else {
            // The first break is the one the key inserted, the second is the one that ends the
            // text anyway.
            EXPECT_EQ(text(), QStringLiteral("ab\n\n"));
            // A message sent by mistake would still be on its way. After a round trip it would
            // have arrived, so the unchanged count means something.
            ASSERT_TRUE(serverRoundTrip(server.origin()));
            EXPECT_EQ(sentCount(), before);
        }
    }
}

TEST_F(MessageComposerTest, EnterInAnEmptyComposerInsertsNothingAndPlaysTheAlert)
{
    open();
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(text(), QStringLiteral("\n"));
    EXPECT_TRUE(haptics.contains(HapticKind::alert));
    // Spaces alone are nothing to send either.
    QTest::keyClicks(editor(), QStringLiteral("   "));
    // Cleared so that the list below can be exact: one alert for this key press and nothing
    // besides.
    haptics.clear();
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(text(), QStringLiteral("   \n"));
    EXPECT_EQ(haptics, QList<HapticKind> { HapticKind::alert });
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(sentCount(), 0);
}

// --- mentions ---

TEST_F(MessageComposerTest, AnAtInAGroupListsTheMembersWhoseNamesHoldTheQueryAndAPickCompletesIt)
{
    ASSERT_NO_FATAL_FAILURE(openGroupOfFour());

    // Reads the rows in the order they were created, by accessible name, so the order of the list
    // is checked along with its contents.
    const auto rows = [&] {
        QStringList names;
        for (QWidget *row : composer->mentionList()->findChildren<QWidget *>(QStringLiteral("mentionRow")))
            names.append(row->accessibleName());
        return names;
    };
    QTest::keyClicks(editor(), QStringLiteral("hi @an"));
    ASSERT_TRUE(composer->mentionList()->isVisible());
    EXPECT_EQ(composer->view().mentionQuery(), QStringLiteral("an"));
    // The start is the position of the "@" itself: in "hi @an" the h is 0, the i is 1, the space
    // is 2 and the "@" is 3. The query is what follows it.
    EXPECT_EQ(composer->view().mentionStart(), 3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // rows of earlier rebuilds
    // Anna matches in spite of her capital and Ivan at the end of the name, so the search ignores
    // case and looks anywhere in a name.
    EXPECT_EQ(rows(), (QStringList { QStringLiteral("Anna"), QStringLiteral("Ivan") }));

    // A space ends the mention; a line break does not.
    QTest::keyClick(editor(), Qt::Key_Space);
    EXPECT_FALSE(composer->mentionList()->isVisible());
    EXPECT_FALSE(composer->view().mentionsVisible());

    clearComposer();
    QTest::keyClicks(editor(), QStringLiteral("@an"));
    ASSERT_TRUE(composer->mentionList()->isVisible());
    // Each typed character can rebuild the rows, and the old ones stay children until their
    // deferred deletion runs. Without this line the search below could find a row that is about to
    // go and click that one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget *annaRow = nullptr;
    for (QWidget *row : composer->mentionList()->findChildren<QWidget *>(QStringLiteral("mentionRow")))
        if (row->accessibleName() == QLatin1String("Anna"))
            annaRow = row;
    ASSERT_TRUE(annaRow);
    click(annaRow);
    EXPECT_EQ(text(), QStringLiteral("@Anna \n"));
    // The pick replaced the three characters "@an" by the six of "@Anna ", space included, so the
    // caret stands at 6, ready for the next word.
    EXPECT_EQ(chat->composer().selection(), RichTextSelection::collapsed(6));
    EXPECT_FALSE(composer->mentionList()->isVisible());
    // A picked mention is ordinary text: the inserted range carries no style.
    EXPECT_TRUE(chat->composer().style(0, 6).isEmpty());
}

TEST_F(MessageComposerTest, AnAtInAOneToOneChatOpensNoList)
{
    open();
    QTest::keyClicks(editor(), QStringLiteral("@"));
    // Both are checked: there is nobody to offer, and the list widget stays hidden too.
    EXPECT_TRUE(composer->view().filteredCandidates().isEmpty());
    EXPECT_FALSE(composer->mentionList()->isVisible());
}

// --- links ---

TEST(MessageComposerLinks, TheFirstLinkIsFoundTrimmedAndCompletedUnlessItIsTheServersOwn)
{
    // The server's address decides some cases. Its /api/ path is no link, while its /pages/ path
    // still is one. A path under /uploads/ gives none even on another host.
    const QString server = QStringLiteral("http://127.0.0.1:4000");
    const struct
    {
        const char *text;
        std::optional<QString> link;
    } cases[] = {
        { "see WWW.Example.com.\n", QStringLiteral("https://WWW.Example.com") },
        { "(https://example.org/a)\n", QStringLiteral("https://example.org/a") },
        { "a HTTP://x.io/p?q=1, b\n", QStringLiteral("HTTP://x.io/p?q=1") },
        { "https://example.org/uploads/a.png\n", std::nullopt },
        { "http://127.0.0.1:4000/api/users\n", std::nullopt },
        { "http://127.0.0.1:4000/pages/article\n", QStringLiteral("http://127.0.0.1:4000/pages/article") },
        { "first http://a.io then http://b.io\n", QStringLiteral("http://a.io") },
        { "<http://a.io/x>|y\n", QStringLiteral("http://a.io/x") },
        { "https:// nothing\n", std::nullopt },
        { "www.\n", std::nullopt },
        { "no link here\n", std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MessageComposerView::detectLink(QString::fromUtf8(c.text), server), c.link);
    }
}

TEST_F(MessageComposerTest, ATypedLinkShowsItsPreviewUntilClosedAndTheNextChangeFindsItAgain)
{
    open();
    const QString page = server.origin().toString() + QStringLiteral("/pages/article");
    // The dot after the address is left out of the link, so the view's address below equals the
    // page exactly.
    QTest::keyClicks(editor(), QStringLiteral("read ") + page + QStringLiteral(". "));
    // The bar appears as soon as a link is found, before the server has answered; the title is
    // waited for afterwards.
    ASSERT_TRUE(composer->linkPreview()->isVisible());
    EXPECT_EQ(composer->view().linkPreviewUrl(), page);
    ASSERT_TRUE(waitFor([&] { return composer->linkPreview()->showsPreview(); }));
    EXPECT_EQ(composer->linkPreview()->findChild<QLabel *>(QStringLiteral("linkPreviewTitle"))->text(),
        QStringLiteral("Velmora & friends"));

    click(composer->linkPreview()->closeButton());
    EXPECT_FALSE(composer->linkPreview()->isVisible());
    // Closing is not remembered for the address. The text is now "read", the page, ". !", its
    // first link is still the same page, and the change brings the bar back.
    QTest::keyClicks(editor(), QStringLiteral("!"));
    EXPECT_TRUE(composer->linkPreview()->isVisible());

    // A page that gives no preview shows its address alone.
    clearComposer();
    const QString missing = server.origin().toString() + QStringLiteral("/pages/none");
    QTest::keyClicks(editor(), missing);
    ASSERT_TRUE(composer->linkPreview()->isVisible());
    EXPECT_FALSE(composer->linkPreview()->showsPreview());
    EXPECT_EQ(
        composer->linkPreview()->findChild<QLabel *>(QStringLiteral("linkPreviewAddress"))->text(), missing);
}

TEST_F(MessageComposerTest, TypingAMarkerCharacterTicks)
{
    open();
    QTest::keyClicks(editor(), QStringLiteral("ab"));
    // Typing "ab" and opening the page may have left haptics behind, so the log starts afresh
    // before the marker.
    haptics.clear();
    QTest::keyClicks(editor(), QStringLiteral("*"));
    EXPECT_EQ(haptics, QList<HapticKind> { HapticKind::confirm });
    haptics.clear();
    QTest::keyClick(editor(), Qt::Key_Backspace); // shorter: no tick
    QTest::keyClicks(editor(), QStringLiteral("x"));
    EXPECT_TRUE(haptics.isEmpty());
}

// --- the link preview's requests ---

class MessageComposerLinkPreviewTest : public MessageComposerTest
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which is where alice is put together; later it would come too
        // late to give her the fake clock.
        aliceOnFakeClock = true;
        MessageComposerTest::SetUp();
    }

    QString page(const QString &name) const
    {
        return server.origin().toString() + QStringLiteral("/pages/") + name;
    }

    // The pages the server was asked for, in order.
    QStringList pagesAsked() const
    {
        // Every request counts, so a redirect adds one entry for each hop.
        QStringList asked;
        for (const auto &request : server.requests()) {
            if (request.path.startsWith(QLatin1String("/pages/")))
                asked.append(request.path);
        }
        return asked;
    }

    // A round trip to the same server: a page asked before it began has
    // reached the server when it ends.
    void roundTrip() { runTask(alice->api().getMyGroups()); }

    // Moves alice's clock only. No real time passes, so a pause of one millisecond less than the
    // limit is exact and cannot run over on a slow machine.
    void pause(int ms) { aliceClock->advance(ms); }

    QString addressShown() const
    {
        return composer->linkPreview()->findChild<QLabel *>(QStringLiteral("linkPreviewAddress"))->text();
    }
};

TEST_F(MessageComposerLinkPreviewTest,
    AnAddressTypedKeyByKeyIsAskedForOnceTypingPausesAndShorterPausesAskNothing)
{
    open();
    const QString article = page(QStringLiteral("article"));
    // The part typed first ends in "/pages/art", which is itself a link, so the bar shows and a
    // wait for that shorter address begins.
    typeText(QStringLiteral("read ") + article.chopped(4));
    ASSERT_TRUE(composer->linkPreview()->isVisible());
    pause(ComposerLinkPreview::kAskAfterMs - 1);
    // The last four characters change the address and start the wait anew. In all, twice the limit
    // less 2 ms goes by, yet neither pause is long enough alone.
    typeText(article.right(4));
    pause(ComposerLinkPreview::kAskAfterMs - 1);
    // Had a page been asked for, its request would have reached the server by the end of this
    // trip, so the empty list is proof.
    roundTrip();
    EXPECT_EQ(pagesAsked(), QStringList());
    EXPECT_EQ(addressShown(), article);

    // This one millisecond completes the wait counted from the last key.
    pause(1);
    ASSERT_TRUE(waitFor([&] { return composer->linkPreview()->showsPreview(); }));
    EXPECT_EQ(pagesAsked(), QStringList { QStringLiteral("/pages/article") });
    EXPECT_EQ(composer->linkPreview()->findChild<QLabel *>(QStringLiteral("linkPreviewTitle"))->text(),
        QStringLiteral("Velmora & friends"));

    // Typing on after the address asks nothing more.
    typeText(QStringLiteral(" now"));
    pause(ComposerLinkPreview::kAskAfterMs);
    roundTrip();
    EXPECT_EQ(pagesAsked().size(), 1);
}

TEST_F(
    MessageComposerLinkPreviewTest, AnAddressTypedDuringASlowRequestIsAskedAfterItAndAnOlderAnswerIsDropped)
{
    open();
    // A page that never answers is asked; the next address settles meanwhile.
    typeText(page(QStringLiteral("stall")));
    pause(ComposerLinkPreview::kAskAfterMs);
    // The slow request must have reached the server before the text changes, or the next address
    // might simply take its place.
    ASSERT_TRUE(waitFor([&] { return pagesAsked().size() == 1; }));
    chat->composer().clear();
    typeText(page(QStringLiteral("article")));
    pause(ComposerLinkPreview::kAskAfterMs);
    // The second address has waited its full time, yet only the first page has been asked for:
    // while one request is open, the next is held back.
    roundTrip();
    EXPECT_EQ(pagesAsked(), QStringList { QStringLiteral("/pages/stall") });
    EXPECT_FALSE(composer->linkPreview()->showsPreview());

    // Once the slow one gives up, the newest address is asked and shown.
    pause(LinkPreviewService::kDefaultTimeLimitMs);
    ASSERT_TRUE(waitFor([&] { return composer->linkPreview()->showsPreview(); }));
    EXPECT_EQ(
        pagesAsked(), (QStringList { QStringLiteral("/pages/stall"), QStringLiteral("/pages/article") }));
    EXPECT_EQ(composer->linkPreview()->url(), page(QStringLiteral("article")));

    // The answer for an address no longer shown is dropped: the page behind
    // two redirects answers after the next address took its place.
    chat->composer().clear();
    // This page leads to redirect/1 and then to the article, so it takes three requests, as the
    // list at the end shows.
    const QString redirected = page(QStringLiteral("redirect/2"));
    typeText(redirected);
    pause(ComposerLinkPreview::kAskAfterMs);
    // Cleared right after the pause has set the request off, so its answer arrives when another
    // address is already on show.
    chat->composer().clear();
    const QString missing = page(QStringLiteral("none"));
    typeText(missing);
    pause(ComposerLinkPreview::kAskAfterMs);
    LinkPreviewService &previews = alice->context->linkPreviews();
    // The requests go one at a time, so once the later address has failed, the earlier one has
    // been answered as well and both can be checked.
    ASSERT_TRUE(waitFor([&] {
        return previews.state(missing, MessageComposerView::kLinkPreviewMaxAge)
            == LinkPreviewService::State::Failed;
    }));
    // The late answer is kept by the service as ready; it is only the bar that passes it over,
    // since it shows another address.
    EXPECT_EQ(previews.state(redirected, MessageComposerView::kLinkPreviewMaxAge),
        LinkPreviewService::State::Ready);
    EXPECT_FALSE(composer->linkPreview()->showsPreview());
    EXPECT_EQ(addressShown(), missing);
    // The first two entries are the stalled page and the article from above. "none" comes last,
    // after all three hops, so it did wait for them.
    EXPECT_EQ(pagesAsked().mid(2),
        (QStringList { QStringLiteral("/pages/redirect/2"), QStringLiteral("/pages/redirect/1"),
            QStringLiteral("/pages/article"), QStringLiteral("/pages/none") }));
}

// --- slow mode ---

class MessageComposerSlowModeTest : public MessageComposerTest
{
protected:
    void SetUp() override
    {
        aliceOnFakeClock = true;
        MessageComposerTest::SetUp();
    }
};

TEST_F(MessageComposerSlowModeTest, AGroupSendCountsDownThreeTwoOneWithNoTypingButAnAttachmentStillGoes)
{
    // Slow mode is switched on at the server before the chat is opened. Nothing counts down until
    // the first message has been sent.
    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("тихая"), { bob->id() });
    TestGroups::of(server).setFields(group, QJsonObject { { QStringLiteral("slow_mode_seconds"), 3 } });
    open(group);
    QTest::keyClicks(editor(), QStringLiteral("first"));
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return composer->view().slowModeLeft() == 3; }));
    QLabel *countdown = composer->slowModeLabel();
    EXPECT_TRUE(countdown->isVisible());
    // The label and the editor take turns in the same place, which is how typing is held back.
    EXPECT_FALSE(editor()->isVisible());
    EXPECT_EQ(countdown->text(), QStringLiteral("Медленный режим: подождите 3 сек."));

    // Keys go nowhere: the editor is not there to take them.
    QTest::keyClicks(composer, QStringLiteral("zz"));
    EXPECT_TRUE(text().trimmed().isEmpty());

    // A file can still be picked and sent.
    dialogs().answer(writeFile(1000, QStringLiteral("notes.txt")));
    runTask(composer->view().pickFile());
    ASSERT_TRUE(chat->pendingAttachment());
    // The object name tells which of its two roles the button has. Text cannot be typed now, so it
    // is the attachment alone that makes it a send button.
    EXPECT_EQ(composer->sendButton()->objectName(), QStringLiteral("send_btn"));
    click(composer->sendButton());
    // Two messages: the text "first" and the file sent during the countdown.
    ASSERT_TRUE(waitFor([&] { return sentCount() == 2; }));
    EXPECT_EQ(TestMessages::of(server).all().last().value("message_type").toString(), QStringLiteral("file"));

    // The clock has not moved since the sends, so the label still shows the full three seconds
    // here.
    QStringList shown { countdown->text() };
    for (int second = 0; second < 3; ++second) {
        aliceClock->advance(1000);
        // Once the label is hidden the word "editor" is noted in its place, so the list also shows
        // in which second the countdown ended: 3, 2, 1, editor.
        shown.append(countdown->isVisible() ? countdown->text() : QStringLiteral("editor"));
    }
    // The file's own send started the countdown again at 3; it runs on from there.
    EXPECT_EQ(shown,
        (QStringList { QStringLiteral("Медленный режим: подождите 3 сек."),
            QStringLiteral("Медленный режим: подождите 2 сек."),
            QStringLiteral("Медленный режим: подождите 1 сек."), QStringLiteral("editor") }));
    EXPECT_TRUE(editor()->isVisible());
    QTest::keyClicks(editor(), QStringLiteral("ok"));
    EXPECT_EQ(text(), QStringLiteral("ok\n"));
}

TEST_F(MessageComposerSlowModeTest, AGroupWithoutSlowModeOrAnUnreadableGroupListStartsNoCountdown)
{
    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("шумная"), { bob->id() });
    open(group);
    QTest::keyClicks(editor(), QStringLiteral("one"));
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return sentCount() == 1; }));
    // From here on the list of groups cannot be read. Slow mode is then switched on at the server,
    // but the client has no way to learn of it, and the second message must start no countdown.
    server.answerWithJson(QStringLiteral("/groups/my"), 500, QJsonObject {});
    TestGroups::of(server).setFields(group, QJsonObject { { QStringLiteral("slow_mode_seconds"), 3 } });
    QTest::keyClicks(editor(), QStringLiteral("two"));
    QTest::keyClick(editor(), Qt::Key_Return);
    // At least two reads of the list, so the second send did ask again and met the failure.
    // Without this the check below could pass before the question was even put.
    ASSERT_TRUE(
        waitFor([&] { return sentCount() == 2 && server.requestCount(QStringLiteral("/groups/my")) >= 2; }));
    // The failed read of the group list is through.
    ASSERT_TRUE(waitForApiIdle(alice->api()));
    EXPECT_EQ(composer->view().slowModeLeft(), 0);
    EXPECT_TRUE(editor()->isVisible());
}

// --- the send and record button ---

TEST_F(MessageComposerTest, TheButtonIsSendWithTextOrAnAttachmentAndRecordOtherwise)
{
    open();
    SendButton *button = composer->sendButton();
    EXPECT_EQ(button->objectName(), QStringLiteral("mic_video_btn"));
    QTest::keyClicks(editor(), QStringLiteral(" a"));
    EXPECT_EQ(button->objectName(), QStringLiteral("send_btn"));
    // One space is left in the editor, and a space alone does not count as text, so the button
    // goes back to recording.
    QTest::keyClick(editor(), Qt::Key_Backspace);
    EXPECT_EQ(button->objectName(), QStringLiteral("mic_video_btn"));

    dialogs().answer(writeFile(10, QStringLiteral("a.txt")));
    runTask(composer->view().pickFile());
    EXPECT_EQ(button->objectName(), QStringLiteral("send_btn"));
    // Removing the attachment is enough to change the button back, as there is no text either.
    click(composer->attachmentChip()->removeButton());
    EXPECT_FALSE(chat->pendingAttachment());
    EXPECT_EQ(button->objectName(), QStringLiteral("mic_video_btn"));

    // A cancelled picker attaches nothing.
    dialogs().answerCancel();
    runTask(composer->view().pickFile());
    EXPECT_FALSE(chat->pendingAttachment());
}

TEST_F(MessageComposerTest, RecordTapsSwitchModesAndLongPressesStartTheModesRecording)
{
    int videoNoteSheets = 0;
    ComposerHooks hooks;
    // The hook only counts, so the test sees when the sheet is asked for without needing a camera.
    hooks.showVideoNoteSheet = [&](MessageComposer &) { ++videoNoteSheets; };
    open(std::nullopt, hooks);
    SendButton *button = composer->sendButton();

    // The stand-in recorder refuses the microphone: a long press starts nothing.
    hold(button);
    // The start runs as a task, so posted events are let through first; otherwise the check would
    // come before a recording could have begun.
    ASSERT_TRUE(waitForPosted());
    EXPECT_FALSE(chat->isRecording());

    // With nothing to send, a tap switches between voice and video notes, and the mode decides
    // what the next long press starts.
    click(button);
    EXPECT_TRUE(chat->videoNoteMode());
    hold(button);
    EXPECT_EQ(videoNoteSheets, 1);
    EXPECT_FALSE(chat->isRecording());
    click(button);
    EXPECT_FALSE(chat->videoNoteMode());

    // Swapped in only now, because the part above needs the recorder that refuses.
    FakeWaveformRecorder *recorder = useFakeRecorder();
    haptics.clear();
    hold(button);
    ASSERT_TRUE(waitFor([&] { return chat->isRecording(); }));
    EXPECT_TRUE(haptics.contains(HapticKind::confirm));
    EXPECT_TRUE(composer->recordingBar()->isVisible());
    EXPECT_FALSE(editor()->isVisible());
    // Holding again while recording starts no second recording.
    hold(button);
    EXPECT_EQ(recorder->starts, 1);

    // A tap stops it and sends it as a voice message.
    click(button);
    // The server has the message before the client is done with it, so the end of the busy state
    // is waited for below before the editor is expected back.
    ASSERT_TRUE(waitFor([&] { return sentCount() == 1; }));
    const QJsonObject voice = TestMessages::of(server).all().first();
    EXPECT_EQ(voice.value("message_type").toString(), QStringLiteral("voice"));
    EXPECT_FALSE(voice.value("file_url").toString().isEmpty());
    EXPECT_FALSE(chat->isRecording());
    EXPECT_TRUE(waitFor([&] { return !chat->busy(); }));
    EXPECT_TRUE(editor()->isVisible());

    // The bar's delete button discards a recording.
    hold(button);
    ASSERT_TRUE(waitFor([&] { return chat->isRecording(); }));
    haptics.clear();
    click(composer->recordingBar()->cancelButton());
    ASSERT_TRUE(waitFor([&] { return !chat->isRecording(); }));
    // The alert comes first, before any other haptic the cancelling may play.
    EXPECT_EQ(haptics.first(), HapticKind::alert);
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    // Still the one voice message from before: the discarded recording was not sent.
    EXPECT_EQ(sentCount(), 1);
    EXPECT_TRUE(editor()->isVisible());
}

TEST_F(MessageComposerTest, TheSendButtonSendsOnATapAndOffersTheScheduleOnALongPressOrARightClick)
{
    int scheduleDialogs = 0;
    ComposerHooks hooks;
    hooks.showScheduleDialog = [&](MessageComposer &) { ++scheduleDialogs; };
    open(std::nullopt, hooks);
    QTest::keyClicks(editor(), QStringLiteral("later"));
    SendButton *button = composer->sendButton();
    hold(button);
    EXPECT_EQ(scheduleDialogs, 1);
    QTest::mouseClick(button, Qt::RightButton, {}, button->rect().center());
    EXPECT_EQ(scheduleDialogs, 2);
    // The release that ends a long press must not count as a tap as well, or the text would go out
    // at once while the schedule is being chosen.
    EXPECT_EQ(sentCount(), 0);
    click(button);
    ASSERT_TRUE(waitFor([&] { return sentCount() == 1; }));
    EXPECT_EQ(scheduleDialogs, 2);
}

// --- the attachment chip ---

TEST(AttachmentChipTexts, SizesHaveTwoDecimalsAndPercentsDropTheFraction)
{
    // 1572864 bytes divided by 1048576 are exactly 1.5, shown as 1.50.
    EXPECT_EQ(AttachmentChip::sizeLine(1572864), QStringLiteral("Добавлен в черновик (1.50 МБ)"));
    EXPECT_EQ(AttachmentChip::sizeLine(0), QStringLiteral("Добавлен в черновик (0.00 МБ)"));
    // 99.9 percent reads 99%, so 100% appears only when everything is through. A negative share is
    // held at 0%.
    EXPECT_EQ(AttachmentChip::percentText(0.999), QStringLiteral("99%"));
    EXPECT_EQ(AttachmentChip::percentText(0.25), QStringLiteral("25%"));
    EXPECT_EQ(AttachmentChip::percentText(1.0), QStringLiteral("100%"));
    EXPECT_EQ(AttachmentChip::percentText(-0.5), QStringLiteral("0%"));
}

TEST_F(MessageComposerTest, TheChipShowsTheSizeThenTheProgressAndAPausedUploadResumesWithoutASecondUpload)
{
    open();
    constexpr qint64 kChunk = ResumableUpload::kChunkSize;
    // Exactly three chunks of 512 KiB, so the upload can be stopped in the middle with one chunk
    // still to go.
    dialogs().answer(writeFile(1572864, QStringLiteral("photo.jpg")));
    runTask(composer->view().pickFile());
    AttachmentChip *chip = composer->attachmentChip();
    ASSERT_TRUE(chip->isVisible());
    EXPECT_EQ(
        chip->findChild<QLabel *>(QStringLiteral("attachmentName"))->text(), QStringLiteral("photo.jpg"));
    EXPECT_EQ(chip->statusText(), QStringLiteral("Добавлен в черновик (1.50 МБ)"));
    EXPECT_FALSE(chip->pauseButton()->isVisible());

    // Paused by a click while the second chunk is on its way.
    QString statusDuringUpload;
    int chunks = 0;
    QObject::connect(
        &server, &TestServer::requestReceived, chip, [&](const QByteArray &, const QString &path) {
            // The path is tested first, so only chunk requests are counted. When the second one
            // arrives the first has been taken, which makes the status read there the progress
            // after one chunk.
            if (path == QStringLiteral("/upload/chunk") && ++chunks == 2) {
                statusDuringUpload = chip->statusText();
                EXPECT_TRUE(chip->pauseButton()->isVisible());
                click(chip->pauseButton());
            }
        });
    click(composer->sendButton());
    ASSERT_TRUE(waitFor([&] {
        // Paused alone is not enough: the send that was running must also have ended before the
        // button is pressed again.
        return chat->pendingAttachment() && chat->pendingAttachment()->paused
            && !chat->pendingAttachment()->uploading;
    }));
    // 524288 of 1572864 bytes is a third, and with the fraction dropped that reads 33%.
    EXPECT_EQ(statusDuringUpload, AttachmentChip::percentText(double(kChunk) / 1572864.0));
    EXPECT_EQ(chip->statusText(), QStringLiteral("Добавлен в черновик (1.50 МБ)"));
    EXPECT_TRUE(chip->pauseButton()->isVisible()); // now the resume button
    EXPECT_EQ(sentCount(), 0);

    click(chip->pauseButton());
    ASSERT_TRUE(waitFor([&] { return sentCount() == 1 && !chat->pendingAttachment(); }));
    EXPECT_FALSE(chip->isVisible());
    // A single start of an upload means that resuming went on with the same one. Two chunks came
    // before the pause and one after it.
    EXPECT_EQ(server.requestCount(QStringLiteral("/upload/init")), 1);
    EXPECT_EQ(chunks, 3); // 1.5 MiB in chunks of 512 KiB, none twice
}

TEST_F(MessageComposerTest, AResumeThatFailsSaysTheUploadDidNotResumeAndKeepsTheAttachment)
{
    // Without the peer's profile its key stays unknown, so the captioned
    // file cannot be sealed once its upload has finished.
    server.answerWith(QStringLiteral("/profile/%1").arg(bob->id()), 500, "{}");
    open();
    dialogs().answer(writeFile(1572864, QStringLiteral("photo.jpg")));
    runTask(composer->view().pickFile());
    QTest::keyClicks(editor(), QStringLiteral("caption"));
    AttachmentChip *chip = composer->attachmentChip();
    int chunks = 0;
    QObject::connect(
        &server, &TestServer::requestReceived, chip, [&](const QByteArray &, const QString &path) {
            // The same pause at the second chunk as in the test before, so that the failure comes
            // from a resume and not from the first send.
            if (path == QStringLiteral("/upload/chunk") && ++chunks == 2)
                click(chip->pauseButton());
        });
    click(composer->sendButton());
    ASSERT_TRUE(waitFor([&] {
        return chat->pendingAttachment() && chat->pendingAttachment()->paused
            && !chat->pendingAttachment()->uploading;
    }));
    // The paused send ends quietly: nothing to report yet.
    EXPECT_EQ(navigator()->currentSnackBar(), nullptr);

    click(chip->pauseButton());
    // The message appears only after the last chunk, because it is the sealing that fails and not
    // the upload.
    ASSERT_TRUE(waitFor([&] { return navigator()->currentSnackBar() != nullptr; }));
    EXPECT_EQ(
        navigator()->currentSnackBar()->accessibleName(), QStringLiteral("Не удалось возобновить загрузку"));
    EXPECT_EQ(sentCount(), 0);
    ASSERT_TRUE(waitFor([&] { return chat->pendingAttachment() && !chat->pendingAttachment()->uploading; }));
    // The attachment holds a full path in the temporary folder, so only the part after the last
    // slash is compared.
    EXPECT_EQ(chat->pendingAttachment()->file.section(QLatin1Char('/'), -1), QStringLiteral("photo.jpg"));
    // The caption stays as well, so the user can try again without typing it anew.
    EXPECT_EQ(text().trimmed(), QStringLiteral("caption"));
}

TEST_F(MessageComposerTest, AVideoNoteGoesUpInChunksAndIsSentAsAVideoNote)
{
    open();
    // The task ends when the note has been sent, so the count can be checked at once without
    // waiting.
    runTask(composer->view().sendVideoNote(writeFile(1572864, QStringLiteral("note.mp4"))));
    ASSERT_EQ(sentCount(), 1);
    const QJsonObject note = TestMessages::of(server).all().first();
    EXPECT_EQ(note.value("message_type").toString(), QStringLiteral("video_note"));
    EXPECT_FALSE(note.value("file_url").toString().isEmpty());
    EXPECT_EQ(server.requestCount(QStringLiteral("/upload/init")), 1);
    EXPECT_EQ(server.requestCount(QStringLiteral("/upload/chunk")), 3);
    // Counts go by the exact path: /upload/init and /upload/chunk were asked for, yet the upload
    // in a single request was not used.
    EXPECT_EQ(server.requestCount(QStringLiteral("/upload")), 0);
    EXPECT_FALSE(chat->busy());
}

// --- the reply or edit bar, hints and the input box ---

TEST_F(MessageComposerTest, TheReplyBarNamesTheSenderAndAOneTimeTargetShowsOnlyItsTeaser)
{
    open();
    // These messages are made up here and never reach the server. The bar needs no more than the
    // message it is given.
    ChatMessage plain(QJsonObject { { "id", 5 }, { "sender_id", bob->id() }, { "sender_name", "bob" },
        { "text", "где встречаемся?" }, { "message_type", "text" } });
    chat->startReply(plain);
    ReplyEditBar *bar = composer->replyEditBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->title(), QStringLiteral("Ответить bob"));
    EXPECT_EQ(bar->text(), QStringLiteral("где встречаемся?"));

    ChatMessage secret(QJsonObject { { "id", 6 }, { "sender_id", bob->id() }, { "sender_name", "bob" },
        { "text", "код 1234" }, { "message_type", "text" }, { "is_one_time", 1 } });
    chat->startReply(secret);
    // A second startReply replaces the first target without a cancel in between. The bar must
    // never show the text of a one-time message, hence the check for the number.
    EXPECT_EQ(bar->text(), oneTimeTeaser(secret, false));
    EXPECT_FALSE(bar->text().contains(QStringLiteral("1234")));

    ChatMessage mine(QJsonObject { { "id", 7 }, { "sender_id", alice->id() }, { "sender_name", "alice" },
        { "text", "черновик" }, { "message_type", "text" } });
    // Editing takes the place of the reply, and the one close button ends either, so both targets
    // are empty afterwards.
    chat->startEdit(mine);
    EXPECT_EQ(bar->title(), QStringLiteral("Редактирование"));
    EXPECT_EQ(bar->text(), QStringLiteral("черновик"));

    haptics.clear();
    click(bar->closeButton());
    EXPECT_FALSE(chat->editTarget());
    EXPECT_FALSE(chat->replyTarget());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(haptics, QList<HapticKind> { HapticKind::confirm });
}

TEST_F(MessageComposerTest, TheHintFollowsTheModesAndTheBoxGrowsFromFortyToTwoHundred)
{
    open();
    QLabel *hint = composer->hintLabel();
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("Сообщение..."));
    chat->toggleOneTime();
    EXPECT_EQ(hint->text(), QStringLiteral("Одноразовое сообщение..."));
    EXPECT_TRUE(composer->oneTimeBanner()->isVisible());
    // Choosing a timer ends one-time mode.
    chat->setExpireIn(30);
    EXPECT_EQ(hint->text(), QStringLiteral("Исчезающее сообщение..."));
    EXPECT_FALSE(composer->oneTimeBanner()->isVisible());
    // Zero switches the timer off and brings back the ordinary hint.
    chat->setExpireIn(0);
    EXPECT_EQ(hint->text(), QStringLiteral("Сообщение..."));

    EXPECT_EQ(composer->inputBox()->height(), MessageComposerView::kMinHeight);
    QTest::keyClicks(editor(), QStringLiteral("x"));
    EXPECT_FALSE(hint->isVisible());
    int previous = composer->inputBox()->height();
    for (int line = 0; line < 3; ++line) {
        // Control with Return breaks the line only while plain Return is set to send, so this
        // leans on that being the setting at the start.
        QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(editor(), QStringLiteral("x"));
    }
    // Four lines are taller than one. Twenty more would pass the upper limit, so the box stops
    // there, and clearing it brings it back to the lower one.
    EXPECT_GT(composer->inputBox()->height(), previous);
    for (int line = 0; line < 20; ++line) {
        QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(editor(), QStringLiteral("x"));
    }
    EXPECT_EQ(composer->inputBox()->height(), MessageComposerView::kMaxHeight);
    clearComposer();
    EXPECT_EQ(composer->inputBox()->height(), MessageComposerView::kMinHeight);
}

TEST_F(MessageComposerTest, TheFormattingToggleFlipsThePanelAndItsTooltipAndHostsTheToolbar)
{
    int made = 0;
    ComposerHooks hooks;
    // The toolbar gets the parent it is handed, which then owns it; the test never deletes it.
    hooks.makeFormattingToolbar = [&](RichTextController &, QWidget *parent) {
        ++made;
        auto *bar = new QLabel(QStringLiteral("toolbar"), parent);
        bar->setObjectName(QStringLiteral("hostedToolbar"));
        return bar;
    };
    open(std::nullopt, hooks);
    IconButton *toggle = composer->formattingToggle();
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Форматирование текста"));
    click(toggle);
    EXPECT_TRUE(composer->view().formattingPanelOpen());
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Скрыть панели"));
    ASSERT_TRUE(composer->formattingToolbar());
    EXPECT_TRUE(composer->formattingToolbar()->isVisible());
    click(toggle);
    EXPECT_FALSE(composer->formattingToolbar()->isVisible());
    click(toggle);
    // Three clicks opened, closed and reopened the panel with one toolbar: closing hides it and
    // the next opening shows the same one.
    EXPECT_EQ(made, 1);
    // The editor kept the keyboard.
    EXPECT_TRUE(editor()->hasFocus());
}

TEST_F(MessageComposerTest, TheStandardHooksOpenTheAttachMenuTheToolbarAndTheVideoNoteSheet)
{
    open(std::nullopt, standardComposerHooks());
    click(composer->attachButton());
    ASSERT_EQ(navigator()->overlays().size(), 1);
    navigator()->pop();
    // The menu may take a moment to leave, and the later counts of overlays expect to start from
    // none.
    ASSERT_TRUE(waitFor([&] { return navigator()->overlays().isEmpty(); }));

    click(composer->formattingToggle());
    EXPECT_TRUE(qobject_cast<FormattingToolbar *>(composer->formattingToolbar()));
    click(composer->formattingToggle());

    // No camera to record from: the sheet says so and "Назад" closes it.
    click(composer->sendButton());
    ASSERT_TRUE(chat->videoNoteMode());
    hold(composer->sendButton());
    ASSERT_EQ(navigator()->overlays().size(), 1);
    QWidget *overlay = navigator()->overlays().first();
    // The recorder may be the overlay itself or a widget inside it, so both are tried.
    auto *recorder = qobject_cast<VideoNoteRecorder *>(overlay);
    if (!recorder)
        recorder = overlay->findChild<VideoNoteRecorder *>();
    ASSERT_TRUE(recorder);
    EXPECT_TRUE(recorder->initError());
    EXPECT_TRUE(
        waitFor([&] { return recorder->findChild<QLabel *>(QStringLiteral("cameraError"))->isVisible(); }));
    screenshot(QStringLiteral("composer_video_note_sheet_light.png"));
    click(recorder->findChild<QPushButton *>(QStringLiteral("cameraBack")));
    EXPECT_TRUE(waitFor([&] { return navigator()->overlays().isEmpty(); }));
    EXPECT_EQ(sentCount(), 0);
}

// --- pictures ---

TEST_F(MessageComposerTest, ScreenshotsOfEveryStateInLightAndDark)
{
    ASSERT_NO_FATAL_FAILURE(openGroupOfFour());
    FakeWaveformRecorder *recorder = useFakeRecorder();
    const QString page = server.origin().toString() + QStringLiteral("/pages/article");
    // Both passes use the same open page, so each state is undone before the next and the dark
    // pass starts as clean as the light one.
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        AppTheme::apply(AppTheme::build(QColor(0x67, 0x50, 0xA4), brightness));
        const QString suffix
            = brightness == Brightness::light ? QStringLiteral("_light") : QStringLiteral("_dark");
        // Pending events are run first so that the picture shows the finished state. The name is
        // put together from the state and the theme, as in composer_reply_dark.png.
        const auto shot = [&](const QString &name) {
            QCoreApplication::processEvents();
            EXPECT_TRUE(screenshot(QStringLiteral("composer_") + name + suffix + QStringLiteral(".png")));
        };
        clearComposer();
        shot(QStringLiteral("empty"));
        typeText(QStringLiteral("Привет, как дела?"));
        shot(QStringLiteral("text"));
        ChatMessage target(QJsonObject { { "id", 5 }, { "sender_id", bob->id() }, { "sender_name", "bob" },
            { "text", "где встречаемся?" }, { "message_type", "text" } });
        chat->startReply(target);
        shot(QStringLiteral("reply"));
        ChatMessage mine(QJsonObject { { "id", 7 }, { "sender_id", alice->id() }, { "sender_name", "alice" },
            { "text", "у вокзала в семь" }, { "message_type", "text" } });
        chat->startEdit(mine);
        shot(QStringLiteral("edit"));
        chat->cancelReplyEdit();
        clearComposer();
        QTest::keyClicks(editor(), QStringLiteral("@an"));
        shot(QStringLiteral("mentions"));
        clearComposer();
        QTest::keyClicks(editor(), QStringLiteral("read ") + page);
        waitFor([&] { return composer->linkPreview()->showsPreview(); }, 5000);
        shot(QStringLiteral("link_preview"));
        clearComposer();
        // The upload is held at its first chunk, so it stays under way for as long as the picture
        // needs.
        server.stall(QStringLiteral("/upload/chunk"));
        dialogs().answer(writeFile(1572864, QStringLiteral("holiday.mp4")));
        runTask(composer->view().pickFile());
        chat->onUploadProgress(0.42);
        shot(QStringLiteral("attachment"));
        click(composer->sendButton());
        waitFor([&] { return chat->pendingAttachment() && chat->pendingAttachment()->uploading; });
        // The progress is set by hand, since the held chunk would never move it; the picture is
        // then the same each time.
        chat->onUploadProgress(0.42);
        shot(QStringLiteral("uploading"));
        // The attachment goes while the server is still holding the chunk. The other way round,
        // the upload could run on and send the file.
        chat->clearAttachment();
        server.clearControls();
        chat->setOneTimeMode(true);
        shot(QStringLiteral("one_time"));
        chat->setOneTimeMode(false);
        // Started directly on the view, without slow mode in the group and without sending a
        // message.
        composer->view().startSlowMode(3);
        shot(QStringLiteral("slow_mode"));
        // This chat runs on real time, so the countdown is started again at one second instead of
        // waiting out three. It must end before the button can be held to record.
        composer->view().startSlowMode(1);
        ASSERT_TRUE(waitUntil([&] { return composer->view().slowModeLeft() == 0; }));
        hold(composer->sendButton());
        waitFor([&] { return chat->isRecording(); });
        shot(QStringLiteral("recording"));
        // Cancelled and not stopped, so no voice message is sent and the next pass finds an empty
        // composer.
        runTask(composer->view().cancelVoiceRecording());
    }
    // One recording for each of the two themes shows that both pictures had a real recording
    // behind them.
    EXPECT_GE(recorder->starts, 2);
    // The theme belongs to the whole application and not to this fixture, so the light one is put
    // back for the tests that follow.
    AppTheme::apply(AppTheme::build(QColor(0x67, 0x50, 0xA4), Brightness::light));
}

} // namespace
