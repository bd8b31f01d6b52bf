// Media, voice and one-time bubbles hosted offscreen with real clicks, in a
// signed-in client's chat on the test server.
#include "conversation/chat_provider.h"
#include "conversation/ui/bubbles/media_bubble.h"
#include "conversation/ui/bubbles/one_time_bubble.h"
#include "conversation/ui/bubbles/one_time_viewers.h"
#include "conversation/ui/bubbles/voice_note_bubble.h"
#include "core/cache/client_temp_folder.h"
#include "core/cache/file_cache.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/page_transition.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/theme/app_theme.h"
#include "media/ui/media_gallery_screen.h"
#include "media/ui/media_screens.h"
#include "media/ui/video_player_screen.h"
#include "media/ui/video_surface.h"
#include "platform/url_launcher.h"
#include "server/test_messages.h"
#include "support/api_idle.h"
#include "support/bubble_host_widget.h"
#include "support/default_theme.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/test_client.h"
#include "support/zip_bytes.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class MediaBubblesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"), true, std::move(fake));
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"));
        registerMediaScreens(alice->context->screens());
        // Every test program's clients share one temporary folder: start empty.
        alice->context->tempFolder().clear();
        applyDefaultTheme();
        openWindow();
    }

    // A new main window with an empty page, its snack queue empty; the
    // bubbles shown in the old one go with it.
    void openWindow()
    {
        hosts.clear();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bubbles.clear();
        window = std::make_unique<MainWindow>();
        window->resize(900, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        page = new QWidget;
        new QVBoxLayout(page);
        navigator()->push(page, PageTransition::none());
    }

    void TearDown() override
    {
        hosts.clear();
        bubbles.clear();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        chat.reset();
        bob.reset();
        alice.reset();
    }

    Navigator *navigator() const { return window->navigator(); }
    AppContext &context() const { return *alice->context; }
    QString media(const QString &name) const
    {
        return server.origin().toString() + QStringLiteral("/media/") + name;
    }

    // A message from bob to alice on the server, then alice's chat with it listed.
    ChatMessage receive(QJsonObject extra, const QString &text = QStringLiteral("📷 Изображение"))
    {
        extra.insert(QStringLiteral("sender_id"), bob->id());
        extra.insert(QStringLiteral("receiver_id"), alice->id());
        extra.insert(QStringLiteral("sender_name"), QStringLiteral("bob"));
        extra.insert(QStringLiteral("text"), text);
        extra.insert(QStringLiteral("group_id"), QJsonValue(QJsonValue::Null));
        extra.insert(QStringLiteral("time"), QStringLiteral("2026-01-01T10:00:00.000Z"));
        extra.insert(QStringLiteral("status"), QStringLiteral("sent"));
        const qint64 id = TestMessages::of(server).add(extra).value(QStringLiteral("id")).toInteger();
        // Bubbles already shown hold the open chat: keep it, and reload it.
        if (chat)
            runTask(chat->refreshMessages());
        else
            openChat();
        for (const ChatMessage &message : chat->messageList())
            if (message.id() == id)
                return message;
        ADD_FAILURE() << "message " << id << " not listed";
        return ChatMessage();
    }
    void openChat()
    {
        chat = std::make_unique<ChatProvider>(context(), false, alice->id(), bob->id());
        QSignalSpy loaded(chat.get(), &ChatProvider::reloadFinished);
        ASSERT_TRUE(loaded.wait(10000));
    }
    BubbleInputs inputsFor(const ChatMessage &message, bool isMe) const
    {
        BubbleInputs in;
        in.message = message;
        in.isMe = isMe;
        in.tail = true;
        in.timeText = QStringLiteral("12:34");
        in.status = isMe ? BubbleStatus::read : BubbleStatus::none;
        in.maxWidth = 420;
        in.scheme = AppTheme::current().scheme();
        in.chat = chat.get();
        return in;
    }
    // Shows the bubble on the page in a host of its own.
    template <class B> B *host(std::unique_ptr<B> bubble)
    {
        B *raw = bubble.get();
        auto *widget = new BubbleHostWidget(raw, 600, page);
        raw->setOnChanged([widget] {
            widget->updateGeometry();
            widget->resize(widget->width(), widget->heightForWidth(widget->width()));
            widget->update();
        });
        page->layout()->addWidget(widget);
        widget->show();
        bubbles.push_back(std::move(bubble));
        hosts.push_back(widget);
        return raw;
    }
    BubbleHostWidget *lastHost() const { return hosts.back(); }
    void click(BubbleControl::Kind kind, int nth = 0)
    {
        const QPoint at = lastHost()->centreOf(kind, nth);
        ASSERT_NE(at, QPoint(-1, -1)) << "no such control";
        QTest::mouseClick(lastHost(), Qt::LeftButton, {}, at);
    }
    QStringList filesUnder(const QString &folder) const
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }

    TestServer server;
    FakeClock *clock = nullptr;
    std::unique_ptr<TestClient> alice, bob;
    std::unique_ptr<ChatProvider> chat;
    std::unique_ptr<MainWindow> window;
    QWidget *page = nullptr;
    std::vector<std::unique_ptr<MessageBubble>> bubbles;
    std::vector<BubbleHostWidget *> hosts;
};

// --- media bubbles ---

TEST_F(MediaBubblesTest, AnAlbumCellOpensTheGalleryOfTheUsableAddressesAtThatCell)
{
    const QString a = media(QStringLiteral("picture.png"));
    const QString b = media(QStringLiteral("photo.jpg"));
    const QString c = media(QStringLiteral("picture.png?c"));
    const ChatMessage message = receive({ { QStringLiteral("message_type"), QStringLiteral("image_album") },
        { QStringLiteral("file_url"), a + QStringLiteral(", not-an-address.png,") + b + u',' + c } });
    auto *bubble = host(std::make_unique<MediaBubble>(inputsFor(message, false), context()));
    EXPECT_EQ(bubble->attachment().kind, MediaAttachment::Kind::album);

    click(BubbleControl::Kind::mediaCell, 2);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return qobject_cast<MediaGalleryScreen *>(navigator()->top()); }, 3000));
    auto *gallery = qobject_cast<MediaGalleryScreen *>(navigator()->top());
    EXPECT_EQ(gallery->urls(), (QStringList { a, b, c }));
    EXPECT_EQ(gallery->currentIndex(), 2);
}

TEST_F(MediaBubblesTest, APictureOpensTheGalleryWithItAloneAndAVideoOpensThePlayer)
{
    const ChatMessage picture = receive({ { QStringLiteral("message_type"), QStringLiteral("image") },
        { QStringLiteral("file_url"), media(QStringLiteral("picture.png")) } });
    host(std::make_unique<MediaBubble>(inputsFor(picture, false), context()));
    // The picture arrives and the bubble takes its shape: 400 x 200 fitted into 400 wide.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return lastHost()->height() < MediaBubble::kPlaceholderHeight + 60; }, 5000))
        << lastHost()->height();
    click(BubbleControl::Kind::mediaCell);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return qobject_cast<MediaGalleryScreen *>(navigator()->top()); }, 3000));
    auto *gallery = qobject_cast<MediaGalleryScreen *>(navigator()->top());
    EXPECT_EQ(gallery->urls(), QStringList { media(QStringLiteral("picture.png")) });
    EXPECT_EQ(gallery->currentIndex(), 0);
    navigator()->pop();

    const ChatMessage video = receive({ { QStringLiteral("message_type"), QStringLiteral("text") },
        { QStringLiteral("file_url"), media(QStringLiteral("clip.MOV")) } });
    host(std::make_unique<MediaBubble>(inputsFor(video, true), context()));
    click(BubbleControl::Kind::mediaCell);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<VideoPlayerScreen *>(navigator()->top()); }, 3000));
    EXPECT_EQ(
        qobject_cast<VideoPlayerScreen *>(navigator()->top())->url(), media(QStringLiteral("clip.MOV")));
}

TEST_F(MediaBubblesTest, AFileTileOpensADocumentButNeverAFileThatRunsCode)
{
    auto *launcher = dynamic_cast<RecordingUrlLauncher *>(&context().urlLauncher());
    ASSERT_TRUE(launcher);
    const ChatMessage document
        = receive({ { QStringLiteral("message_type"), QStringLiteral("file") },
                      { QStringLiteral("file_url"), media(QStringLiteral("report.pdf")) } },
            QStringLiteral("report.pdf"));
    host(std::make_unique<MediaBubble>(inputsFor(document, false), context()));
    click(BubbleControl::Kind::fileTile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->opened().size() == 1; }, 5000));
    const QString opened = launcher->opened().first().toLocalFile();
    EXPECT_EQ(opened, context().fileCache().pathFor(media(QStringLiteral("report.pdf"))));
    EXPECT_FALSE(QFileInfo(opened).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));

    const ChatMessage script = receive({ { QStringLiteral("message_type"), QStringLiteral("file") },
                                           { QStringLiteral("file_url"), media(QStringLiteral("run.sh")) } },
        QStringLiteral("run.sh"));
    host(std::make_unique<MediaBubble>(inputsFor(script, false), context()));
    click(BubbleControl::Kind::fileTile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->currentSnackBar(); }, 5000));
    EXPECT_EQ(
        navigator()->currentSnackBar()->accessibleName(), QString::fromUtf8(MediaBubble::kRunnableRefusal));
    EXPECT_EQ(launcher->opened().size(), 1) << "the script was not handed over";
    const QString cached = context().fileCache().pathFor(media(QStringLiteral("run.sh")));
    EXPECT_FALSE(QFileInfo(cached).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
}

TEST_F(MediaBubblesTest, AFileTileRefusesInstallersDiskImagesMacroDocumentsAndProgramsInDisguise)
{
    auto *launcher = dynamic_cast<RecordingUrlLauncher *>(&context().urlLauncher());
    ASSERT_TRUE(launcher);
    const struct
    {
        const char *name;
        QByteArray content;
        bool opens;
    } cases[] = {
        { "Setup.msix", storedZip({ { "AppxManifest.xml", "<Package/>" } }), false },
        { "disk.iso", QByteArray(32769, '\0') + "CD001\x01", false },
        { "budget.docm", wordDocument(true), false },
        { "minutes.pdf",
            QByteArray("\x7f"
                       "ELF\x02\x01\x01\x00",
                8)
                + QByteArray(56, '\0'),
            false },
        { "letter.docx", wordDocument(), true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        openWindow();
        const QString name = QString::fromUtf8(c.name);
        server.answerWith(QStringLiteral("/media/") + name, 200, c.content);
        const ChatMessage message = receive({ { QStringLiteral("message_type"), QStringLiteral("file") },
                                                { QStringLiteral("file_url"), media(name) } },
            name);
        const qsizetype openedBefore = launcher->opened().size();
        host(std::make_unique<MediaBubble>(inputsFor(message, false), context()));
        click(BubbleControl::Kind::fileTile);
        if (c.opens) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->opened().size() == openedBefore + 1; }, 5000));
            EXPECT_EQ(launcher->opened().last().toLocalFile(), context().fileCache().pathFor(media(name)));
            EXPECT_FALSE(navigator()->currentSnackBar());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->currentSnackBar(); }, 5000));
            EXPECT_EQ(navigator()->currentSnackBar()->accessibleName(),
                QString::fromUtf8(MediaBubble::kRunnableRefusal));
            EXPECT_EQ(launcher->opened().size(), openedBefore) << "nothing was handed over";
        }
    }
}

TEST_F(MediaBubblesTest, AnUnusableAddressShowsTheMediaErrorAndTakesNoTap)
{
    const ChatMessage message = receive({ { QStringLiteral("message_type"), QStringLiteral("file") },
        { QStringLiteral("file_url"), QStringLiteral("report.pdf") } });
    auto *bubble = host(std::make_unique<MediaBubble>(inputsFor(message, false), context()));
    EXPECT_EQ(bubble->attachment().kind, MediaAttachment::Kind::error);
    EXPECT_EQ(lastHost()->centreOf(BubbleControl::Kind::fileTile), QPoint(-1, -1));
    EXPECT_EQ(lastHost()->centreOf(BubbleControl::Kind::mediaCell), QPoint(-1, -1));
}

// --- one-time bubbles ---

TEST_F(MediaBubblesTest, AnOwnOneTimeBubbleOnlyShowsItsNoticeAndSendsNothing)
{
    openChat();
    const struct
    {
        const char *fileUrl;
        const char *subtitle;
        const char *snack;
    } cases[] = {
        { "/media/photo.jpg", "Вы отправили сгорающее медиа", OneTimeBubble::kOwnMediaSnack },
        { "", "", OneTimeBubble::kOwnTextSnack },
    };
    for (const auto &c : cases) {
        const QString fileUrl
            = *c.fileUrl ? server.origin().toString() + QString::fromUtf8(c.fileUrl) : QString();
        ChatMessage own(
            QJsonObject { { QStringLiteral("id"), 99 }, { QStringLiteral("sender_id"), alice->id() },
                { QStringLiteral("is_one_time"), 1 }, { QStringLiteral("file_url"), fileUrl },
                { QStringLiteral("text"), QStringLiteral("never shown") },
                { QStringLiteral("message_type"), QStringLiteral("image") } });
        auto *bubble = host(std::make_unique<OneTimeBubble>(inputsFor(own, true), context()));
        EXPECT_EQ(bubble->subtitle(), QString::fromUtf8(c.subtitle));
        server.clearRequests();
        click(BubbleControl::Kind::teaser);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return navigator()->currentSnackBar()
                    && navigator()->currentSnackBar()->accessibleName() == QString::fromUtf8(c.snack);
            },
            6000))
            << c.snack;
        EXPECT_TRUE(navigator()->overlays().isEmpty()) << "no viewer for the sender";
        EXPECT_EQ(server.requestCount(QStringLiteral("/burn_message")), 0);
    }
}

TEST(OneTimePulseTest, TheIconSwingsFromItsLargerToItsSmallerSizeAndBack)
{
    const struct
    {
        qint64 elapsedMs;
        int swingMs;
        double scale;
    } cases[] = {
        { 0, 1000, 1.1 }, { 500, 1000, 1.0 }, { 1000, 1000, 0.9 }, { 1500, 1000, 1.0 }, { 2000, 1000, 1.1 },
        { 2000, 800, 1.0 }, // the text chip's shorter swing
        { 800 * 7, 800, 0.9 }, { -5, 1000, 1.1 }, { 1234, 0, 1.0 }, // no swing: at rest
    };
    for (const auto &c : cases)
        EXPECT_NEAR(OneTimeBubble::pulseScale(c.elapsedMs, c.swingMs), c.scale, 1e-9)
            << c.elapsedMs << " of " << c.swingMs;
    for (qint64 ms = 0; ms < 2000; ms += 37) {
        const double scale = OneTimeBubble::pulseScale(ms, 1000);
        EXPECT_GE(scale, 0.9 - 1e-9);
        EXPECT_LE(scale, 1.1 + 1e-9);
    }
}

TEST_F(MediaBubblesTest, TheTeasersIconPulsesWhileShownAndStandsStillWithAnimationsOff)
{
    openChat();
    for (const bool media : { false, true }) {
        SCOPED_TRACE(media ? "media" : "text");
        const ChatMessage message(QJsonObject { { QStringLiteral("id"), 7 },
            { QStringLiteral("sender_id"), bob->id() }, { QStringLiteral("is_one_time"), 1 },
            { QStringLiteral("message_type"), media ? QStringLiteral("video") : QStringLiteral("text") },
            { QStringLiteral("file_url"), media ? this->media(QStringLiteral("clip.mov")) : QString() },
            { QStringLiteral("text"), QStringLiteral("never shown") } });
        // The icon's box: the chip's left end, or the badge in the card's middle.
        const auto iconArea = [&](BubbleHostWidget *widget) {
            const QRect card = bubbles.back()->bubbleRect(widget->width());
            return media ? QRect(card.center().x() - 30, card.top() + 26, 60, 60)
                         : QRect(card.left() + 8, card.top() + 4, 34, 34);
        };

        host(std::make_unique<OneTimeBubble>(inputsFor(message, false), context()));
        BubbleHostWidget *moving = lastHost();
        const int paints = moving->paints();
        EXPECT_TRUE(QTest::qWaitFor([&] { return moving->paints() >= paints + 4; }, 5000))
            << "frames come without any input";
        QSet<QByteArray> looks;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QImage shot = moving->grab(iconArea(moving)).toImage();
                looks.insert(
                    QByteArray(reinterpret_cast<const char *>(shot.constBits()), shot.sizeInBytes()));
                return looks.size() >= 3;
            },
            5000))
            << "the icon changes size as time goes";

        BubbleInputs still = inputsFor(message, false);
        still.animations = false;
        host(std::make_unique<OneTimeBubble>(still, context()));
        BubbleHostWidget *resting = lastHost();
        EXPECT_FALSE(bubbles.back()->isAnimating());
        // Painted again later (the page may paint it whenever), it looks the same.
        const QImage first = resting->grab().toImage();
        // Time goes on: the moving one has had four more frames.
        const int framesBefore = moving->paints();
        ASSERT_TRUE(waitUntil([&] { return moving->paints() >= framesBefore + 4; }));
        EXPECT_EQ(resting->grab().toImage(), first);
        // At rest the icon is drawn whole, at its own size: white on the dark
        // card, red on the chip.
        const QImage icon = first.copy(iconArea(resting));
        int marked = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QColor c = icon.pixelColor(x, y);
                marked += media ? c.lightness() > 200 : (c.red() > 180 && c.green() < 120);
            }
        EXPECT_GT(marked, 20);
    }
}

TEST_F(MediaBubblesTest, AReceivedOneTimeVideoPlaysInItsViewerUnderTheCountdown)
{
    const ChatMessage message = receive(
        { { QStringLiteral("is_one_time"), 1 }, { QStringLiteral("message_type"), QStringLiteral("text") },
            { QStringLiteral("file_url"), media(QStringLiteral("clip.MOV")) } });
    auto *bubble = host(std::make_unique<OneTimeBubble>(inputsFor(message, false), context()));
    EXPECT_TRUE(bubble->isVideo()) << "an upper-case MOV is a video";
    EXPECT_EQ(bubble->title(), QStringLiteral("Одноразовое видео (10 сек)"));
    click(BubbleControl::Kind::teaser);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->overlays().size() == 1; }, 3000));
    auto *viewer = qobject_cast<OneTimeMediaViewer *>(navigator()->overlays().first());
    ASSERT_TRUE(viewer);
    auto *surface = viewer->findChild<VideoSurface *>();
    ASSERT_TRUE(surface);
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface->hasPicture(); }, 20000));
    EXPECT_EQ(viewer->pillText(), QStringLiteral("Исчезнет через: 10 сек"));
    window->grab().save(testOutputDir() + QStringLiteral("/one_time_video_viewer.png"));
    const QString page = QStringLiteral("/get_messages/%1").arg(bob->id());
    const int pages = server.requestCount(page);
    for (int second = 0; second < 10; ++second)
        clock->advance(1000);
    // As long as the first picture may take on a loaded machine: the player's
    // threads still share the cores with the burn's request and its answer.
    constexpr int slow = 20000;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.requestCount(QStringLiteral("/burn_message")) == 1; }, slow));
    EXPECT_TRUE(navigator()->overlays().isEmpty());
    // The end runs to its refresh.
    const qint64 id = message.id().value();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const ChatMessage &listed : chat->messageList())
                if (listed.id() == id)
                    return false;
            return true;
        },
        slow));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requestCount(page) > pages; }, slow));
    EXPECT_TRUE(waitForApiIdle(context().api()));
}

TEST_F(MediaBubblesTest, AVideoNoteShowsNoReactionsAndAVoiceMessageDoes)
{
    ChatProviderOptions options;
    options.groupId = 4242;
    chat = std::make_unique<ChatProvider>(context(), true, alice->id(), 0, options);
    const QString reactions = QStringLiteral("{\"5\":\"👍\"}");
    const struct
    {
        const char *type;
        bool growsWithReactions;
    } cases[] = { { "video_note", false }, { "voice", true } };
    for (const auto &c : cases) {
        QJsonObject json { { QStringLiteral("id"), 5 },
            { QStringLiteral("message_type"), QString::fromUtf8(c.type) },
            { QStringLiteral("file_url"), media(QStringLiteral("n.mp4")) },
            { QStringLiteral("sender_name"), QStringLiteral("bob") } };
        VoiceNoteBubble plain(inputsFor(ChatMessage(json), false), context());
        json.insert(QStringLiteral("reactions"), reactions);
        VoiceNoteBubble reacted(inputsFor(ChatMessage(json), false), context());
        EXPECT_EQ(reacted.heightForWidth(400) > plain.heightForWidth(400), c.growsWithReactions) << c.type;
    }
}

TEST_F(MediaBubblesTest, AReceivedOneTimePhotoCountsDownThenClosesBurnsDropsItsCopiesAndRefreshesInThatOrder)
{
    const QString url = media(QStringLiteral("photo.jpg"));
    const ChatMessage message = receive({ { QStringLiteral("is_one_time"), 1 },
        { QStringLiteral("message_type"), QStringLiteral("image") }, { QStringLiteral("file_url"), url } });
    const qint64 id = message.id().value();
    ASSERT_FALSE(alice->messages().loadConversation(bob->id(), std::nullopt).isEmpty());
    auto *bubble = host(std::make_unique<OneTimeBubble>(inputsFor(message, false), context()));
    EXPECT_EQ(bubble->title(), QStringLiteral("Одноразовое фото (10 сек)"));
    // The teaser's copy, in memory only.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.requestCount(QStringLiteral("/media/photo.jpg")) >= 1; }, 3000));

    click(BubbleControl::Kind::teaser);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->overlays().size() == 1; }, 3000));
    auto *viewer = qobject_cast<OneTimeMediaViewer *>(navigator()->overlays().first());
    ASSERT_TRUE(viewer);
    // The viewer's picture, in memory; and a copy that an older client left
    // in the file cache, which the burn must take too.
    const QSize shown = QSize(560, 720) * qApp->devicePixelRatio();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !context().imageCache().peek(url, shown).isNull(); }, 5000));
    runTask(context().fileCache().getSingleFile(url));

    // What each request of the end finds done.
    QStringList steps;
    QObject::connect(&server, &TestServer::requestReceived, [&](const QByteArray &, const QString &path) {
        const bool viewerOpen = !navigator()->overlays().isEmpty();
        bool stored = false;
        for (const ChatMessage &kept : alice->messages().loadConversation(bob->id(), std::nullopt))
            stored = stored || kept.id() == id;
        const bool cached = context().fileCache().cachedFile(url).has_value()
            || !context().imageCache().peek(url, shown).isNull();
        if (path == QLatin1String("/burn_message"))
            steps << QStringLiteral("burn: viewer %1, stored %2, cached %3")
                         .arg(viewerOpen)
                         .arg(stored)
                         .arg(cached);
        else if (path.startsWith(QLatin1String("/get_messages/")))
            steps << QStringLiteral("refresh: viewer %1, stored %2, cached %3")
                         .arg(viewerOpen)
                         .arg(stored)
                         .arg(cached);
    });

    QStringList pills;
    for (int second = 0; second < 9; ++second) {
        pills << viewer->pillText();
        // Neither Escape nor a click outside closes it.
        QTest::keyClick(viewer, Qt::Key_Escape);
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_EQ(navigator()->overlays().size(), 1);
        clock->advance(1000);
    }
    pills << viewer->pillText();
    QStringList expected;
    for (int n = 10; n >= 1; --n)
        expected << QStringLiteral("Исчезнет через: %1 сек").arg(n);
    EXPECT_EQ(pills, expected);
    window->grab().save(testOutputDir() + QStringLiteral("/one_time_viewer.png"));

    clock->advance(1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.size() == 2; }, 10000)) << steps.join(u',').toStdString();
    // Closed, then burned (out of the box before the server hears of it),
    // then the cached copies dropped, then refreshed.
    EXPECT_EQ(steps,
        (QStringList { QStringLiteral("burn: viewer 0, stored 0, cached 1"),
            QStringLiteral("refresh: viewer 0, stored 0, cached 0") }));
    EXPECT_TRUE(navigator()->overlays().isEmpty());

    for (const ChatMessage &listed : chat->messageList())
        EXPECT_NE(listed.id(), id) << "gone from the list";
    for (const ChatMessage &stored : alice->messages().loadConversation(bob->id(), std::nullopt))
        EXPECT_NE(stored.id(), id) << "gone from the box";
    EXPECT_TRUE(filesUnder(context().tempFolder().path()).isEmpty())
        << filesUnder(context().tempFolder().path()).join(u' ').toStdString();
    EXPECT_FALSE(context().fileCache().cachedFile(url));
}

TEST_F(MediaBubblesTest, TheOneTimeTextReaderClosedWithEscapeBurnsTheMessage)
{
    const ChatMessage message = receive({ { QStringLiteral("is_one_time"), true },
                                            { QStringLiteral("message_type"), QStringLiteral("text") } },
        QStringLiteral("the secret"));
    const qint64 id = message.id().value();
    auto *bubble = host(std::make_unique<OneTimeBubble>(inputsFor(message, false), context()));
    EXPECT_EQ(bubble->title(), QStringLiteral("Нажмите, чтобы прочитать"));
    click(BubbleControl::Kind::teaser);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->overlays().size() == 1; }, 3000));
    auto *reader = qobject_cast<OneTimeTextViewer *>(navigator()->overlays().first());
    ASSERT_TRUE(reader);
    EXPECT_EQ(
        reader->findChild<QLabel *>(QStringLiteral("oneTimeText"))->text(), QStringLiteral("the secret"));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(navigator()->overlays().size(), 1) << "a click outside does not close it";
    EXPECT_EQ(server.requestCount(QStringLiteral("/burn_message")), 0);

    QTest::keyClick(reader, Qt::Key_Escape);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.requestCount(QStringLiteral("/burn_message")) == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const ChatMessage &listed : chat->messageList())
                if (listed.id() == id)
                    return false;
            return true;
        },
        5000));
    for (const ChatMessage &stored : alice->messages().loadConversation(bob->id(), std::nullopt))
        EXPECT_NE(stored.id(), id);
}

// --- how they look ---

TEST_F(MediaBubblesTest, EveryKindOwnAndOtherWithAndWithoutTailInAGroupLightAndDark)
{
    // A group chat, so that the first of a run shows its sender line.
    ChatProviderOptions options;
    options.groupId = 4242;
    chat = std::make_unique<ChatProvider>(context(), true, alice->id(), 0, options);
    const QString picture = media(QStringLiteral("picture.png"));
    const QString photo = media(QStringLiteral("photo.jpg"));
    const QString sticker = media(QStringLiteral("sticker.json"));
    auto record
        = [&](const QString &type, const QString &fileUrl, const QString &text, bool oneTime = false) {
              QJsonObject json { { QStringLiteral("id"), 1 }, { QStringLiteral("message_type"), type },
                  { QStringLiteral("file_url"), fileUrl }, { QStringLiteral("text"), text },
                  { QStringLiteral("sender_name"), QStringLiteral("Алиса") },
                  { QStringLiteral("reactions"), QStringLiteral("{\"5\":\"👍\",\"7\":\"👍\"}") } };
              if (oneTime)
                  json.insert(QStringLiteral("is_one_time"), 1);
              return ChatMessage(json);
          };
    const struct
    {
        const char *name;
        ChatMessage message;
    } kinds[] = {
        { "picture", record(QStringLiteral("image"), picture, QStringLiteral("📷 Изображение")) },
        { "captioned", record(QStringLiteral("image"), photo, QStringLiteral("Фото с моря, закат")) },
        { "album",
            record(QStringLiteral("image_album"),
                picture + u',' + photo + u',' + picture + QStringLiteral("?3"), QString()) },
        { "video", record(QStringLiteral("video"), media(QStringLiteral("clip.mov")), QString()) },
        { "sticker", record(QStringLiteral("sticker"), sticker, QStringLiteral("Стикер")) },
        { "file",
            record(QStringLiteral("file"), media(QStringLiteral("report.pdf")),
                QStringLiteral("Квартальный отчёт.pdf")) },
        { "error", record(QStringLiteral("image"), QStringLiteral("broken link"), QString()) },
        { "voice",
            record(QStringLiteral("voice"), media(QStringLiteral("v.m4a")),
                QStringLiteral("🎤 Голосовое сообщение")) },
        { "video_note", record(QStringLiteral("video_note"), media(QStringLiteral("n.mp4")), QString()) },
        { "one_time_photo", record(QStringLiteral("image"), photo, QString(), true) },
        { "one_time_text", record(QStringLiteral("text"), QString(), QStringLiteral("secret"), true) },
    };
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        applyDefaultTheme(brightness);
        std::vector<std::unique_ptr<MessageBubble>> made;
        std::vector<std::unique_ptr<BubbleHostWidget>> shown;
        for (const auto &kind : kinds) {
            for (const bool isMe : { false, true }) {
                for (const bool tail : { false, true }) {
                    BubbleInputs in = inputsFor(kind.message, isMe);
                    in.animations = false;
                    in.tail = tail;
                    in.firstOfRun = !tail;
                    std::unique_ptr<MessageBubble> bubble;
                    if (kind.message.isOneTime())
                        bubble = std::make_unique<OneTimeBubble>(in, context());
                    else if (kind.message.messageType() == QLatin1String("voice")
                        || kind.message.messageType() == QLatin1String("video_note"))
                        bubble = std::make_unique<VoiceNoteBubble>(in, context());
                    else
                        bubble = std::make_unique<MediaBubble>(in, context());
                    auto host = std::make_unique<BubbleHostWidget>(bubble.get(), 460);
                    host->show();
                    made.push_back(std::move(bubble));
                    shown.push_back(std::move(host));
                }
            }
        }
        // Pictures and the animation arrive, then every row is measured anew.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                NetworkImageCache &images = context().imageCache();
                return !images.isLoading(picture) && !images.isLoading(photo);
            },
            5000));
        // The sticker's animation file too: it is read in the turn it lands.
        ASSERT_TRUE(waitUntil([&] { return context().fileCache().cachedFile(sticker).has_value(); }));
        ASSERT_TRUE(waitForPosted());
        int height = 0;
        for (auto &host : shown) {
            host->resize(460, host->heightForWidth(460));
            height += host->height() + 8;
        }
        QImage sheet(2 * 460 + 24, height / 2 + 16, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(AppTheme::current().pageBackground());
        QPainter painter(&sheet);
        int y[2] = { 8, 8 };
        for (size_t i = 0; i < shown.size(); ++i) {
            const int column = (i / 2) % 2; // own in the right column
            const int x = 8 + column * (460 + 8);
            painter.drawImage(x, y[column], shown[i]->grab().toImage());
            y[column] += shown[i]->height() + 8;
        }
        painter.end();
        const QString name = brightness == Brightness::light ? QStringLiteral("media_bubbles_light")
                                                             : QStringLiteral("media_bubbles_dark");
        EXPECT_TRUE(sheet.save(testOutputDir() + u'/' + name + QStringLiteral(".png")));
        // Own media bubbles stand against the right edge of their rows.
        EXPECT_EQ(made[2]->bubbleRect(460).right(), 459);
        EXPECT_EQ(made[0]->bubbleRect(460).left(), 0);
    }
}

} // namespace
