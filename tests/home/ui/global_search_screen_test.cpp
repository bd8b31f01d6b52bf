// The global search page offscreen against the local test server, with real
// keys and clicks: the keyboard through both sections, Escape, the chips,
// the bodies it shows, hits that cannot be opened, hostile queries and junk
// answers, and its pictures.
#include "core/app/core_routes.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/session/session.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/snack_bar.h"
#include "home/global_search_results_model.h"
#include "home/global_search_screen_view.h"
#include "home/home_routes.h"
#include "home/ui/global_search_delegate.h"
#include "home/ui/global_search_screen.h"
#include "home/ui/home_screens.h"
#include "home/ui/search_chip.h"
#include "platform/preferences.h"
#include "server/test_messages.h"
#include "server/test_search.h"
#include "server/test_server.h"
#include "support/api_idle.h"
#include "support/default_theme.h"
#include "support/route_probe.h"
#include "support/screen_fixture.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace {

// Drives the search page with keys and clicks against a local test server, signed in as anna. A
// test first makes accounts, then calls open(), which pushes the page and sets `screen`; the
// helpers that read the page need that pointer. type() and key() work on its field, and settle()
// waits until the debounced search has ended, so that the view can be read. Chats are not built: a
// probe on their route records the arguments in `opened`, where a test finds which hit was opened.
class GlobalSearchScreenTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        // serverOrigin() gives the fixture this server's address, so the server is started, and
        // anna's account made, before the base SetUp runs.
        server.start();
        me = server.createUser(QStringLiteral("anna"));
        ScreenFixture::SetUp();
        // The session has two halves: the token in the secure store and the user's id in the
        // preferences. Both are written before a page is opened.
        secure->put(Session::kTokenKey, me.token);
        Session { me.id, std::nullopt, std::nullopt }.write(*prefs);
        registerCoreScreens(context->screens());
        registerHomeScreens(context->screens());
        // The probe stands on the same route that the page uses to open a chat, so a picked hit
        // ends in `opened` with the peer and title it was given.
        probeRoute<ChatRoute>(context->screens(), opened);
        window->resize(420, 800);
    }

    void TearDown() override
    {
        // A borrowed pointer to a page on the navigator's stack: it is dropped here, not deleted.
        screen = nullptr;
        ScreenFixture::TearDown();
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // A contact of anna's: she has written to them.
    qint64 contact(const QString &name)
    {
        const qint64 id = server.createUser(name).id;
        // This one message makes the user a contact, found by /search as well as by
        // /search_global. A user made with createUser() alone is found by the global search only.
        TestMessages::of(server).add(QJsonObject { { QStringLiteral("sender_id"), me.id },
            { QStringLiteral("receiver_id"), id }, { QStringLiteral("text"), QStringLiteral("hi") } });
        return id;
    }

    // Writes recent searches in their stored form, one compact JSON object per string. Call it
    // before open(), so that the page finds them when it starts.
    void storeRecents(const QList<QJsonObject> &items)
    {
        QStringList texts;
        for (const QJsonObject &item : items)
            texts.append(QString::fromUtf8(QJsonDocument(item).toJson(QJsonDocument::Compact)));
        prefs->setStringList(QString(GlobalSearchScreenView::kRecentsKey), texts);
    }

    // The page opened by its route over a page of the home's place, with
    // the field focused after its first frame.
    GlobalSearchScreen *open()
    {
        // Gives the page something to close onto; the Escape test knows it by its object name.
        auto *beneath = new QWidget;
        beneath->setObjectName(QStringLiteral("beneath"));
        navigator()->pushAndRemoveAll(beneath, PageTransition::none());
        navigator()->push(context->screens().create<GlobalSearchRoute>(), PageTransition::none());
        screen = qobject_cast<GlobalSearchScreen *>(navigator()->top());
        // ASSERT_NE would need a function returning void, so a failed cast is reported with
        // EXPECT_NE and null is returned. The check after it keeps the focus wait off a null
        // pointer.
        EXPECT_NE(screen, nullptr);
        if (screen)
            EXPECT_TRUE(waitUntil([&] { return screen->searchField()->hasFocus(); }));
        return screen;
    }

    GlobalSearchScreenView &view() const { return screen->view(); }
    QLineEdit *field() const { return screen->searchField(); }

    // Types text into the field key by key (a grapheme per key), and waits
    // until the search for it has ended.
    void type(const QString &text)
    {
        // One event per grapheme, as one per QChar would tear characters apart: a thumb with its
        // skin tone takes four UTF-16 units in two surrogate pairs. For "bob" the boundaries 1, 2
        // and 3 give "b", "o" and "b"; an empty text sends no key and just settles.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        while (graphemes.toNextBoundary() >= 0) {
            const QString one = text.mid(start, graphemes.position() - start);
            start = graphemes.position();
            QTest::sendKeyEvent(QTest::Click, field(), Qt::Key_unknown, one, Qt::NoModifier);
        }
        settle();
    }

    // Waits for the debounced search and its answers.
    void settle()
    {
        // Right after a key the search waits for its debounce and nothing is loading, so both are
        // asked. The API is waited for as well, so that no request runs on into the next step.
        ASSERT_TRUE(waitUntil([&] { return !view().debouncePending() && !view().isLoading(); }));
        ASSERT_TRUE(waitForApiIdle(context->api()));
    }

    // Empties the field as a person would (Escape on an empty field would
    // close the page).
    void clearField()
    {
        if (!field()->text().isEmpty())
            key(Qt::Key_Escape);
        settle();
    }

    // Sent to the field wherever the focus is, so arrows, Enter and Escape also reach it after a
    // click on a chip.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(field(), k, modifiers);
    }

    // Waits for a visible descendant of that name, skipping hidden ones that share it. If several
    // are visible the last one found is returned; if none appears in time the result is null,
    // which click() reports as a failure.
    template <typename T = QWidget> T *child(const QString &name) const
    {
        T *found = nullptr;
        waitUntil([&] {
            for (T *candidate : screen->findChildren<T *>(name)) {
                if (candidate->isVisible())
                    found = candidate;
            }
            return found != nullptr;
        });
        return found;
    }

    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Takes a row of the list, not the index of a hit: among the results row 0 is a section title
    // and the first hit is row 1. The event goes to the viewport, where item views receive the
    // mouse, at a quarter of the row's width: x = 100 in a row 400 wide.
    void clickRow(QListView *list, int row)
    {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center() - QPoint(rect.width() / 4, 0));
    }

    // The tests tell the bodies apart by these names: intro, recents, loadingList, results and
    // noHits.
    QString body() const { return screen->currentBody()->objectName(); }

    // Null while no snack bar is up, so a test can wait on it.
    SnackBar *snackBar() const { return dynamic_cast<SnackBar *>(navigator()->currentSnackBar()); }

    TestServer server;
    TestServer::CreatedUser me;
    QList<OpenedScreen> opened;
    GlobalSearchScreen *screen = nullptr;
};

TEST_F(GlobalSearchScreenTest, ArrowsRunThroughBothSectionsAndEnterOpensTheSelectedHit)
{
    // Contacts are listed twice, once in each section: bob1 and bob2 among the contacts, then all
    // three in the global part. That makes five hits, indexes 0 and 1 in the first section and 2
    // to 4 in the second.
    const qint64 bob1 = contact(QStringLiteral("bob1"));
    contact(QStringLiteral("bob2"));
    server.createUser(QStringLiteral("bob3"));
    open();
    type(QStringLiteral("bob"));
    ASSERT_EQ(view().contactResults().size(), 2);
    ASSERT_EQ(view().globalResults().size(), 3);
    EXPECT_EQ(body(), QStringLiteral("results"));
    // Two section titles and five hits.
    EXPECT_EQ(screen->resultsList()->model()->rowCount(), 7);

    // Each key with the index expected after it. The index counts hits and passes over the titles:
    // index 2 is the first global hit, which stands in row 4 of the list. Down from 4 wraps to 0,
    // and Up from 0 wraps to 4.
    const QList<std::pair<Qt::Key, int>> presses = {
        { Qt::Key_Down, 0 },
        { Qt::Key_Down, 1 },
        { Qt::Key_Down, 2 },
        { Qt::Key_Down, 3 },
        { Qt::Key_Down, 4 },
        { Qt::Key_Down, 0 },
        { Qt::Key_Up, 4 },
        { Qt::Key_Up, 3 },
    };
    for (const auto &[k, selected] : presses) {
        key(k);
        EXPECT_EQ(view().selectedIndex(), selected);
    }
    EXPECT_EQ(navigator()->top(), screen) << "the arrows stay on the page";

    // A category chip starts again from no selection; up from there is n - 2.
    const qsizetype requests = server.requests().size();
    click(child(QStringLiteral("category_all")));
    EXPECT_EQ(view().selectedIndex(), -1);
    // One step up from -1 is -2, which counted round five hits is 3, so the last hit, 4, is passed
    // over.
    key(Qt::Key_Up);
    EXPECT_EQ(view().selectedIndex(), 3);
    EXPECT_EQ(server.requests().size(), requests) << "a category sends nothing";

    // Enter without a selection does nothing; with one it opens that hit.
    click(child(QStringLiteral("category_chats")));
    key(Qt::Key_Return);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(navigator()->top(), screen);
    // The chip has dropped the selection again, so Down takes index 0, which is bob1.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.first().as<ChatScreenArguments>().peerId, bob1);
    EXPECT_EQ(opened.first().as<ChatScreenArguments>().title, QStringLiteral("bob1"));
    EXPECT_EQ(navigator()->top()->objectName(), QString(ChatRoute::name));
    ASSERT_FALSE(view().recentSearches().isEmpty());
    EXPECT_EQ(view().recentSearches().first().value(QLatin1String("id")).toInteger(), bob1);

    // Back from the chat finds the page as it was.
    navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator()->top() == screen; }));
    EXPECT_EQ(field()->text(), QStringLiteral("bob"));
    EXPECT_EQ(view().category(), QStringLiteral("chats"));
    EXPECT_EQ(body(), QStringLiteral("results"));
}

TEST_F(GlobalSearchScreenTest, EscapeClearsTextPicksAndTokensThenClosesThePage)
{
    open();
    type(QStringLiteral("in:work hello"));
    click(child(QStringLiteral("filtersChip")));
    click(child(QStringLiteral("type_image")));
    // A pick rewrites the whole field with the free text first and the tokens after it, so the
    // typed "in:work" moves behind "hello".
    EXPECT_EQ(field()->text(), QStringLiteral("hello in:work type:image"));
    settle();

    key(Qt::Key_Escape);
    EXPECT_EQ(field()->text(), QString());
    EXPECT_TRUE(view().filters().isEmpty());
    EXPECT_FALSE(view().hasPicks());
    EXPECT_EQ(navigator()->top(), screen);
    // The emptied text may still have a debounce or an answer on its way, so the hits are looked
    // at after both have ended.
    settle();
    EXPECT_TRUE(view().combined().isEmpty());

    // A held key's repeats do nothing.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    // The event is marked as an auto-repeat. The field is already empty, where a fresh Escape
    // closes the page; a key still held from emptying it must not.
    QCoreApplication::sendEvent(field(), &repeat);
    EXPECT_EQ(navigator()->top(), screen);

    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return navigator()->top()->objectName() == QLatin1String("beneath"); }));
}

TEST_F(GlobalSearchScreenTest, SenderChipsNameTheRecentUsersAndPicksRewriteTheField)
{
    // One recent of each kind: a named user, a user without a name, who becomes "@User", a group,
    // which gets no sender chip, and a bot, which gets one.
    storeRecents({ QJsonObject { { "id", 1 }, { "username", "ann" } }, QJsonObject { { "id", 2 } },
        QJsonObject { { "id", 3 }, { "name", "team" }, { "is_group", true } },
        QJsonObject { { "id", 4 }, { "username", "helper" }, { "is_bot", 1 } } });
    open();
    EXPECT_EQ(body(), QStringLiteral("recents"));
    click(child(QStringLiteral("filtersChip")));
    ASSERT_TRUE(waitUntil([&] { return screen->filterPanel()->height() > 100; }));
    QStringList senders;
    for (SearchChip *chip : screen->findChildren<SearchChip *>(QStringLiteral("sender")))
        senders.append(chip->text());
    EXPECT_EQ(senders, (QStringList { "@ann", "@User", "@helper" }));
    // Asked of the widget directly, since child() would wait in vain for one that is hidden.
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("resetFilters"))->isVisibleTo(screen)) << "no pick yet";

    type(QStringLiteral("hi"));
    for (SearchChip *chip : screen->findChildren<SearchChip *>(QStringLiteral("sender"))) {
        if (chip->text() == QLatin1String("@User"))
            click(chip);
    }
    // The token takes the chip's text without its "@" and goes behind the words already typed.
    EXPECT_EQ(field()->text(), QStringLiteral("hi from:User"));
    click(child(QStringLiteral("date_month")));
    EXPECT_EQ(field()->text(), QStringLiteral("hi from:User date:month"));
    EXPECT_TRUE(child<SearchChip>(QStringLiteral("date_month"))->isSelected());
    settle();
    // Of "hi from:User date:month" the server is asked for "hi" alone; the tokens stay on the
    // page.
    EXPECT_EQ(TestSearchLog::of(server).texts(QStringLiteral("/search")).last(), QStringLiteral("hi"));
    click(child(QStringLiteral("resetFilters")));
    EXPECT_EQ(field()->text(), QStringLiteral("hi"));
    EXPECT_FALSE(child<SearchChip>(QStringLiteral("date_month"))->isSelected());
}

TEST_F(GlobalSearchScreenTest, TheBodyShowsTheIntroRecentsLoadingHitsOrNone)
{
    open();
    EXPECT_EQ(body(), QStringLiteral("intro"));

    server.createUser(QStringLiteral("helper"));
    // Keeps the answer back, so that the loading body stays up long enough to be checked.
    server.hold(QStringLiteral("/search/<q>"));
    // Typed without type(), which ends in settle() and would wait for the very answer that is
    // held.
    QTest::keyClicks(field(), QStringLiteral("help"));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(body(), QStringLiteral("loadingList"));
    // This lifts the hold for later requests; the one already held has to be let go by its index.
    server.clearControls();
    server.releaseHeld(0);
    settle();
    EXPECT_EQ(body(), QStringLiteral("results"));

    // A category that admits none of the hits shows the view for none, and
    // its suggestion goes back to them.
    click(child(QStringLiteral("category_groups")));
    // The only hit is a plain user, so the groups category leaves nothing to show although the
    // search itself did find something.
    EXPECT_EQ(body(), QStringLiteral("noHits"));
    click(child(QStringLiteral("suggestChats")));
    EXPECT_EQ(view().category(), QStringLiteral("chats"));
    EXPECT_EQ(body(), QStringLiteral("results"));

    // Picking a hit makes it recent; a removal and "Очистить все" take them again.
    clickRow(screen->resultsList(), 1);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator()->top() == screen; }));
    click(child(QStringLiteral("clearButton")));
    settle();
    EXPECT_EQ(body(), QStringLiteral("recents"));
    // The category narrows the recents too. The one stored here is no bot, so a label says that
    // none match.
    click(child(QStringLiteral("category_bots")));
    EXPECT_NE(child<QLabel>(QStringLiteral("noRecentMatches")), nullptr);
    EXPECT_EQ(child<QLabel>(QStringLiteral("noRecentMatches"))->text(),
        QStringLiteral("Нет недавних совпадений в этом фильтре"));
    click(child(QStringLiteral("category_all")));
    click(child(QStringLiteral("clearRecents")));
    EXPECT_EQ(body(), QStringLiteral("intro"));
    // The stored list has to be empty as well, or the recents would be back when the page is next
    // opened.
    EXPECT_EQ(prefs->getStringList(QString(GlobalSearchScreenView::kRecentsKey)), QStringList());
}

TEST_F(GlobalSearchScreenTest, AHitWithoutAUsableIdShowsTheRedErrorAndOpensNothing)
{
    open();
    // "abc" is not a number. The hit is listed all the same; it is picking it that fails, and this
    // must leave the recents and the navigator as they were.
    server.answerWithJson(QStringLiteral("/search_global/<q>"), 200,
        QJsonArray { QJsonObject { { "id", "abc" }, { "username", "ghost" } } });
    type(QStringLiteral("ghost"));
    ASSERT_EQ(view().combined().size(), 1);
    // Row 0 is the title of the section, so the one hit is row 1.
    clickRow(screen->resultsList(), 1);
    ASSERT_TRUE(waitUntil([&] { return snackBar() != nullptr; }));
    EXPECT_EQ(snackBar()->text(), QStringLiteral("Ошибка"));
    EXPECT_EQ(snackBar()->background(), QColor::fromRgba(0xFFFF5252)) << "on red";
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(view().recentSearches().isEmpty());
    EXPECT_EQ(navigator()->top(), screen);
}

TEST_F(GlobalSearchScreenTest, HostileQueriesTravelAsOneSegmentAndJunkAnswersShowAsPlainText)
{
    open();
    struct Case
    {
        QString typed;
        bool sent;
    };
    // U+202E turns the direction of the text after it and is itself invisible; it has to reach the
    // server with the rest of the query.
    const QString rlo = QString(QChar(0x202E)) + QStringLiteral("evil");
    const QString emoji = QString::fromUtf8("👍🏽 👨‍👩‍👧");
    // Slashes, "?", "#" and "%" have a meaning in a URL, so each query must arrive as the text
    // that was typed. The bare ".." is the exception: as a path segment it means the level above,
    // so it is not sent and the page shows no hits.
    const QList<Case> cases = {
        { QStringLiteral("../users"), true },
        { QStringLiteral("a/b?c#d"), true },
        { QStringLiteral("%2F%"), true },
        { rlo, true },
        { emoji, true },
        { QStringLiteral(".."), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        clearField();
        // Cleared after the field has been emptied and has settled, so the log holds requests of
        // this case alone.
        TestSearchLog::of(server).clear();
        type(c.typed);
        const QStringList asked = TestSearchLog::of(server).texts(QStringLiteral("/search"));
        if (c.sent) {
            // Compared with a list of one: the debounce has to gather all the keys into a single
            // request, and the text must arrive unchanged.
            EXPECT_EQ(asked, QStringList { c.typed });
            EXPECT_EQ(TestSearchLog::of(server).texts(QStringLiteral("/search_global")), QStringList { c.typed });
        } else {
            EXPECT_TRUE(TestSearchLog::of(server).entries().isEmpty());
            EXPECT_TRUE(view().combined().isEmpty());
            EXPECT_EQ(body(), QStringLiteral("noHits"));
        }
    }

    // Ten thousand characters, pasted: sent whole or refused, never a crash.
    clearField();
    TestSearchLog::of(server).clear();
    const QString longText(10000, u'q');
    // Pasted in one step rather than typed. A QLineEdit takes 32767 characters unless it is told
    // otherwise, so all 10000 fit.
    QGuiApplication::clipboard()->setText(longText);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field()->text(), longText);
    settle();
    // If the query was refused the log is empty and nothing is compared; if it was sent, it must
    // not have been cut.
    for (const QString &asked : TestSearchLog::of(server).texts(QStringLiteral("/search")))
        EXPECT_EQ(asked, longText);

    // Junk in the answers: no crash, the hits drawn as plain text.
    const QString longName(100000, u'n');
    struct Junk
    {
        const char *name;
        QByteArray body;
        int hits;
    };
    // The number is the hits expected in each section, as both searches get the same body. A body
    // that is no array, or whose entries are no objects, gives none. Wrong types inside an object,
    // such as "yes" for is_group or an array for avatar_url, do not cost the hit its place.
    const QList<Junk> junk = {
        { "an object", "{\"id\":1}", 0 },
        { "numbers", "[1,2,3]", 0 },
        { "a long name",
            QJsonDocument(QJsonArray { QJsonObject { { "id", 9 }, { "username", longName }, { "handle", longName } } })
                .toJson(),
            1 },
        { "markup",
            QJsonDocument(QJsonArray { QJsonObject { { "id", 9 }, { "username", "<b>bold</b><img src=x>" },
                              { "is_group", "yes" }, { "avatar_url", QJsonArray { 1 } } } })
                .toJson(),
            1 },
        { "html", "<html><body>oops</body></html>", 0 },
    };
    for (const Junk &j : junk) {
        SCOPED_TRACE(j.name);
        // Takes away the answers set for the case before, so that the two below are the ones in
        // force.
        server.clearControls();
        server.answerWith(QStringLiteral("/search/<q>"), 200, j.body, -1);
        server.answerWith(QStringLiteral("/search_global/<q>"), 200, j.body, -1);
        clearField();
        type(QStringLiteral("x"));
        EXPECT_EQ(view().contactResults().size(), j.hits);
        EXPECT_EQ(view().globalResults().size(), j.hits);
        // Painted as it stands, long names cut.
        EXPECT_FALSE(window->grab().isNull());
    }
}

// The rows keep their avatars and cut texts between paints. After each
// change below, every visible row must paint as a delegate that has kept
// nothing: the new hits' letters, the picture once it arrives, the texts cut
// to the new width, the new theme's colours.
TEST_F(GlobalSearchScreenTest, RowsPaintWhatTheyShowNowAfterHitsPicturesWidthOrThemeChange)
{
    // Long enough to be cut at both page widths used here, so a text kept from the wider page
    // would show after the resize.
    contact(QStringLiteral("bob_") + QString(40, u'w'));
    const qint64 bobby = contact(QStringLiteral("bobby"));
    // dora's gradient is bob_w…'s: only the letter tells their circles apart.
    contact(QStringLiteral("dora"));
    // One plain colour, so a single pixel at the avatar's centre tells whether the picture has
    // arrived.
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    server.uploadedFiles().insert(QStringLiteral("bob.png"), png);
    server.accounts().find(bobby)->profile.insert(QStringLiteral("avatar_url"), QStringLiteral("/uploads/bob.png"));
    // Holds the picture back, so that the row can first be checked without it.
    server.hold(QStringLiteral("/uploads/<name>"));
    ASSERT_TRUE(open());
    QListView *list = screen->resultsList();

    // Each visible hit row as the page shows it and as a fresh delegate
    // paints it on the page's colour.
    const auto rowsMatchAFreshDelegate = [&] {
        // Both images end in the same format, because QImage's comparison counts different formats
        // as unequal whatever their pixels.
        const QImage shown = list->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QImage fresh(shown.size(), QImage::Format_ARGB32_Premultiplied);
        fresh.fill(list->viewport()->palette().color(QPalette::Window));
        // Made anew on each call, so it has nothing kept from earlier paints. It reads the same
        // view as the page's own delegate and so sees the same hits and selection.
        GlobalSearchDelegate uncached(*context, view(), *list, GlobalSearchDelegate::Mode::results);
        int compared = 0;
        {
            // The painter lives in a block of its own, so it has finished with the image before
            // that is converted and compared.
            QPainter p(&fresh);
            for (int row = 0; row < screen->resultsModel().rowCount(); ++row) {
                QStyleOptionViewItem option;
                option.rect = list->visualRect(screen->resultsModel().index(row));
                if (!list->viewport()->rect().intersects(option.rect))
                    continue;
                uncached.paint(&p, option, screen->resultsModel().index(row));
                // Titles are painted too, since the whole viewport is compared, but hits alone are
                // counted: a list without any would otherwise match trivially.
                compared += screen->resultsModel().hitAt(row) >= 0 ? 1 : 0;
            }
        }
        return compared > 0 && fresh.convertToFormat(QImage::Format_ARGB32) == shown;
    };
    // The avatar starts 16 pixels in from the row's left edge, and half its size more is its
    // centre. pixelColor() counts device pixels, so this holds at a device pixel ratio of 1.
    const auto avatarCentre = [&](int row) {
        const QRect rect = list->visualRect(screen->resultsModel().index(row));
        const QPoint centre(rect.left() + 16 + GlobalSearchDelegate::kAvatarSize / 2, rect.center().y());
        return list->viewport()->grab().toImage().pixelColor(centre);
    };

    // Painted first so that the page's delegate has something to keep: the next search puts other
    // hits into these same rows.
    type(QStringLiteral("dora"));
    ASSERT_EQ(screen->currentBody(), list);
    EXPECT_TRUE(rowsMatchAFreshDelegate());

    // New hits in the same rows: bobby's picture is on its way (a ring).
    clearField();
    type(QStringLiteral("bob"));
    ASSERT_EQ(view().combined().size(), 4);
    ASSERT_EQ(GlobalSearchScreenView::displayName(view().combined().first().item).left(4), QStringLiteral("bob_"));
    // Hit 1 is the second contact. rowOfHit() turns it into a list row, 2 here, with the title and
    // the long name above it.
    const int bobRow = screen->resultsModel().rowOfHit(1);
    ASSERT_EQ(GlobalSearchScreenView::displayName(screen->resultsModel().item(bobRow)), QStringLiteral("bobby"));
    EXPECT_TRUE(rowsMatchAFreshDelegate());
    EXPECT_NE(avatarCentre(bobRow), QColor(Qt::red));

    // The picture arrives: the row shows it, cut to its circle.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // bobby stands in both sections, yet one request for his picture is held, so this single
    // release has to serve both rows.
    server.clearControls();
    server.releaseHeld(0);
    EXPECT_TRUE(waitUntil([&] { return avatarCentre(bobRow) == QColor(Qt::red); }));
    EXPECT_TRUE(rowsMatchAFreshDelegate());

    // A narrower page cuts the long name shorter.
    const int wide = list->viewport()->width();
    window->resize(360, 800);
    // The new width has to reach the list before the rows are compared, or the old layout would be
    // checked again.
    ASSERT_TRUE(waitUntil([&] { return list->viewport()->width() < wide; }));
    EXPECT_TRUE(rowsMatchAFreshDelegate());

    applyDefaultTheme(Brightness::dark);
    EXPECT_TRUE(rowsMatchAFreshDelegate());
    // The theme is not part of this fixture's window, so the default is put back for the tests
    // that follow.
    applyDefaultTheme();
}

TEST_F(GlobalSearchScreenTest, Screenshots)
{
    contact(QStringLiteral("Борис"));
    contact(QStringLiteral("Bob Marley"));
    server.createUser(QStringLiteral("bobby_bot"));
    // The bot was created last, so the last id is taken as its own.
    server.accounts().find(server.accounts().ids().last())->profile.insert(QStringLiteral("is_bot"), true);
    // Two sizes, two languages and two shades make eight rounds, each with six pictures: intro,
    // loading, results, filters, no hits and recents. Every round builds its window anew.
    for (const QSize size : { QSize(420, 800), QSize(1280, 720) }) {
        for (const char *language : { "ru", "en" }) {
            for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
                const QString suffix = QStringLiteral("_%1_%2_%3x%4.png")
                                           .arg(QLatin1String(language), shadeName(brightness))
                                           .arg(size.width())
                                           .arg(size.height());
                SCOPED_TRACE(suffix.toStdString());
                applyDefaultTheme(brightness);
                context->locale().setLanguage(QLatin1String(language));
                // The round before has left its recents in the preferences, and with them the page
                // would open on the recents instead of the intro.
                prefs->remove(QString(GlobalSearchScreenView::kRecentsKey));
                openWindow();
                window->resize(size);
                open();
                EXPECT_TRUE(screenshot(QStringLiteral("global_search_intro") + suffix));

                // Holding one of the two searches is enough to keep the page loading. The keys are
                // again sent without type(), which would wait for the held answer.
                server.hold(QStringLiteral("/search_global/<q>"));
                QTest::keyClicks(field(), QStringLiteral("bo"));
                ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
                screenshot(QStringLiteral("global_search_loading") + suffix, 1500);
                server.clearControls();
                server.releaseHeld(0);
                settle();
                // Two presses lead from no selection to index 1, so the picture includes a
                // selected row.
                key(Qt::Key_Down);
                key(Qt::Key_Down);
                EXPECT_TRUE(screenshot(QStringLiteral("global_search_results") + suffix));

                click(child(QStringLiteral("filtersChip")));
                click(child(QStringLiteral("type_image")));
                click(child(QStringLiteral("date_week")));
                settle();
                EXPECT_TRUE(screenshot(QStringLiteral("global_search_filters") + suffix));
                // Closes the panel again, so that the next two pictures show the page without it.
                click(child(QStringLiteral("filtersChip")));

                key(Qt::Key_Escape);
                type(QStringLiteral("nobody here"));
                EXPECT_TRUE(screenshot(QStringLiteral("global_search_no_hits") + suffix));

                // A search that finds nothing leaves no global hit to remember, so a made-up user
                // takes its place; first() is called only when there is one. With the group and
                // the bot below, the recents show three kinds of entry.
                view().rememberResult(view().globalResults().isEmpty()
                        ? QJsonObject { { "id", 2 }, { "username", "Борис" }, { "handle", "boris" } }
                        : view().globalResults().first().toObject());
                view().rememberResult(QJsonObject { { "id", 7 }, { "name", "Команда" }, { "is_group", true } });
                view().rememberResult(QJsonObject { { "id", 8 }, { "username", "helper" }, { "is_bot", 1 } });
                // The field still holds "nobody here", so this Escape empties it and brings up the
                // recents; on an empty field it would close the page.
                key(Qt::Key_Escape);
                settle();
                EXPECT_TRUE(screenshot(QStringLiteral("global_search_recents") + suffix));
                // The page goes with its window, so the pointer is cleared at once; the next
                // round's open() sets it again.
                window.reset();
                screen = nullptr;
            }
        }
    }
}

} // namespace
