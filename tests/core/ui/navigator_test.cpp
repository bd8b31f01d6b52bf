/*
 * Drives a Navigator inside a real main window and checks its page stack, overlays, snack bars and
 * ways back. The tests share the window and navigator that the fixture sets up; input goes either
 * straight to one widget or through the window's native handle, where Qt decides which widget gets
 * it. Pages are told apart by object name, so the stack is compared as a list of names, bottom
 * first. Pages and overlays opened for a result hand back a task, which is run only after they
 * have closed. Removed widgets are deleted later, so a check for destruction has to flush deferred
 * deletes first.
 */
#include "core/async/life_guard.h"
#include "core/ui/navigation/back_scope.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/navigator_key.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/material_button.h"
#include "support/run_task.h"
#include "support/screen_fixture.h"
#include "support/temp_home.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

QWidget *page(const QString &name)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    return w;
}

// deleteLater only posts an event. Sending that event type by hand destroys the waiting objects
// right here, so a QPointer to them is null on the next line.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Follows the order of pages(), bottom first: pushing a, b and c gives "a", "b", "c".
QStringList names(const Navigator &navigator)
{
    QStringList result;
    for (QWidget *w : navigator.pages())
        result << w->objectName();
    return result;
}

class NavigatorTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        nav = navigator();
    }

    // A key or the mouse's back button as the window gets them from the
    // system: the key to the focused widget, the press to the one under the
    // pointer.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }
    void clickBackButton()
    {
        // The position is in window coordinates, so the press lands on whatever page, scrim or
        // popup covers the window's centre at that moment.
        QTest::mouseClick(window->windowHandle(), Qt::BackButton, {}, window->rect().center());
    }

    // A page filled by a text field that has the focus.
    QLineEdit *pushPageWithField(const QString &name)
    {
        QWidget *p = page(name);
        auto *field = new QLineEdit(p);
        auto *layout = new QVBoxLayout(p);
        layout->addWidget(field);
        nav->push(p, PageTransition::none());
        // Focus is asked for after the push, when the page is in the window and, with no
        // transition, already showing. Keys sent to the window then reach this field.
        field->setFocus();
        return field;
    }

    // Borrowed from the window: once a test resets the window, this must not be called any more.
    Navigator *nav = nullptr;
};

TEST_F(NavigatorTest, MainWindowIsTheRootNavigatorsHome)
{
    EXPECT_EQ(window->windowTitle(), QString("Velmora"));
    EXPECT_EQ(window->geometry().size(), QSize(1280, 720));
    EXPECT_EQ(navigatorKey().currentState(), nav);
    // The key has to let go within the reset itself, as no events are processed before the next
    // check.
    window.reset();
    EXPECT_EQ(navigatorKey().currentState(), nullptr) << "a closed window leaves no dangling navigator";
}

TEST_F(NavigatorTest, PushPopAndReplaceTheStack)
{
    // QPointers turn null when the widget is destroyed, which lets the test tell "popped" from
    // "deleted".
    QPointer<QWidget> a = page("a"), b = page("b"), c = page("c");
    nav->push(a, PageTransition::none());
    // These two use the default transition, yet order, visibility and size are checked at once:
    // the stack is up to date as soon as push returns, whatever is still animating.
    nav->push(b);
    nav->push(c);
    EXPECT_EQ(names(*nav), QStringList({ "a", "b", "c" }));
    EXPECT_TRUE(c->isVisible());
    EXPECT_FALSE(a->isVisible()) << "pages beneath stay alive but hidden";
    EXPECT_EQ(c->size(), window->size());

    EXPECT_TRUE(nav->pop());
    EXPECT_EQ(names(*nav), QStringList({ "a", "b" }));
    // The popped page still exists here because its deletion is deferred, so it can be asked for
    // its navigator. It is gone only after the flush.
    EXPECT_EQ(Navigator::of(c), nullptr) << "a popped page is no longer mounted";
    flushDeletes();
    EXPECT_TRUE(c.isNull());
    EXPECT_TRUE(b->isVisible());

    QPointer<QWidget> status = page("status");
    nav->pushAndRemoveAll(status);
    EXPECT_EQ(names(*nav), QStringList({ "status" }));
    EXPECT_FALSE(nav->canPop());
    EXPECT_FALSE(nav->pop()) << "the last page stays";
    flushDeletes();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());

    // Replacing works on a stack of one, where pop refuses: the new page is there before the old
    // one would leave the stack empty.
    nav->pushReplacement(page("login"));
    EXPECT_EQ(names(*nav), QStringList({ "login" }));
}

TEST_F(NavigatorTest, ReplaceByIdentityKeepsThePagesAbove)
{
    QWidget *gate = page("gate");
    nav->push(gate, PageTransition::none());
    nav->push(page("deepLink"));
    // The new page takes the old one's slot instead of going on top: "gate", "deepLink" becomes
    // "home", "deepLink", even while the fade is still running.
    EXPECT_TRUE(nav->replace(gate, page("home"), PageTransition::fade(600)));
    EXPECT_EQ(names(*nav), QStringList({ "home", "deepLink" }));
    EXPECT_TRUE(nav->top()->isVisible()) << "the deep link's page stays on top";

    QPointer<QWidget> stray = page("stray");
    // A failed replace still takes over the page it was given and deletes it, so the caller must
    // not use or delete that page afterwards.
    EXPECT_FALSE(nav->replace(gate, stray)) << "the gate is gone already";
    flushDeletes();
    EXPECT_TRUE(stray.isNull()) << "a page that was not placed is not leaked";
    EXPECT_EQ(names(*nav), QStringList({ "home", "deepLink" }));

    QWidget *top = nav->top();
    EXPECT_TRUE(nav->replace(top, page("profile")));
    EXPECT_EQ(names(*nav), QStringList({ "home", "profile" }));
    // Unlike pop, removePage can take a page from beneath the top one.
    EXPECT_TRUE(nav->removePage(nav->pages().first()));
    EXPECT_EQ(names(*nav), QStringList({ "profile" }));
}

TEST_F(NavigatorTest, PushForResultGetsThePoppedValueOrNothing)
{
    nav->push(page("home"), PageTransition::none());
    auto picked = nav->pushForResult(page("picker"));
    // The task is run only after the pop, so the value has to be kept until somebody asks for it.
    nav->pop(QStringLiteral("sticker 7"));
    EXPECT_EQ(runTask(std::move(picked)).toString(), QString("sticker 7"));

    auto dropped = nav->pushForResult(page("picker"));
    // Clearing the stack must also finish the tasks of the pages it drops, here with an invalid
    // QVariant. Otherwise the awaiting code would never resume.
    nav->pushAndRemoveAll(page("status"));
    EXPECT_FALSE(runTask(std::move(dropped)).isValid());
}

TEST_F(NavigatorTest, DialogIsModalAndClosesWithItsResult)
{
    auto *home = page("home");
    auto *layout = new QVBoxLayout(home);
    auto *underneath = new QPushButton("underneath", home);
    layout->addWidget(underneath);
    // The stretch holds the button at the top of the page, so that its position falls on the scrim
    // and not on the dialog's content.
    layout->addStretch(1);
    nav->push(home, PageTransition::none());
    QSignalSpy pageClicks(underneath, &QPushButton::clicked);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    auto *field = new QLineEdit(content);
    auto *ok = new MaterialButton("OK", MaterialButton::Style::text, content);
    contentLayout->addWidget(field);
    contentLayout->addWidget(ok);
    // The dialog closes itself from within, finding the navigator through its own content. In this
    // first dialog the button serves only as a second control for Tab; the tap on the scrim is
    // what closes it.
    QObject::connect(
        ok, &QAbstractButton::clicked, content, [content] { Navigator::of(content)->pop(true); });
    auto result = nav->showDialog(content);
    QApplication::processEvents();
    EXPECT_EQ(nav->overlays().size(), 1);
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(Navigator::of(content), nav);

    // Tab cycles through the dialog's own controls only.
    for (int i = 0; i < 4; ++i) {
        // The dialog holds two controls, so four presses go beyond one full round and cover the
        // wrap from the last control to the first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(content->isAncestorOf(QApplication::focusWidget()));
    }
    // The scrim swallows clicks meant for the page.
    QWidget *barrier = content->parentWidget()->parentWidget();
    // The point is the page button's centre in window coordinates but is used as a position on the
    // barrier. That holds as long as the barrier starts at the window's top-left corner.
    QTest::mouseClick(
        barrier, Qt::LeftButton, {}, underneath->mapTo(window.get(), underneath->rect().center()));
    EXPECT_EQ(pageClicks.count(), 0);
    EXPECT_TRUE(nav->overlays().isEmpty()) << "a tap on the scrim dismisses";
    EXPECT_FALSE(runTask(std::move(result)).isValid());

    auto *second = new QWidget;
    auto *secondLayout = new QVBoxLayout(second);
    auto *confirm = new MaterialButton("OK", MaterialButton::Style::text, second);
    secondLayout->addWidget(confirm);
    QObject::connect(
        confirm, &QAbstractButton::clicked, second, [second] { Navigator::of(second)->pop(true); });
    // The false makes the dialog refuse Escape, so only an explicit pop or close ends it.
    auto confirmed = nav->showDialog(second, false);
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(nav->overlays().size(), 1) << "not dismissible";
    // With an overlay open, pop goes to the overlay before the page stack, and its value becomes
    // the dialog's result.
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_TRUE(nav->overlays().isEmpty());
    EXPECT_TRUE(runTask(std::move(confirmed)).toBool());
    EXPECT_EQ(names(*nav), QStringList({ "home" })) << "pop closes the overlay, not the page";
}

TEST_F(NavigatorTest, BottomSheetSitsOnTheBottomEdgeAndEscapeClosesIt)
{
    nav->push(page("home"), PageTransition::none());
    auto *content = new QWidget;
    content->setMinimumHeight(200);
    auto closed = nav->showBottomSheet(content);
    // Measured any earlier, the frame would still be somewhere on its way up.
    ASSERT_TRUE(waitForAnimations()) << "the sheet has slid in";
    const QRect frame = content->parentWidget()->geometry();
    // QRect::bottom() is top + height - 1, so a sheet flush with the edge of a 720 pixel high
    // window has its bottom at 719.
    EXPECT_EQ(frame.bottom(), window->height() - 1);
    EXPECT_EQ(frame.width(), 640);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(nav->overlays().isEmpty());
    EXPECT_FALSE(runTask(std::move(closed)).isValid());
}

TEST_F(NavigatorTest, SnackBarsFloatAndNeedAMountedScreen)
{
    QWidget *home = page("home");
    nav->push(home, PageTransition::none());
    showSnack(home, "Saved");
    QWidget *snack = nav->currentSnackBar();
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->accessibleName(), QString("Saved"));
    EXPECT_LT(snack->geometry().bottom(), window->height());
    // In a window 720 pixels high the whole snack lies below 360.
    EXPECT_GT(snack->geometry().top(), window->height() / 2);

    QWidget *next = page("next");
    nav->push(next, PageTransition::none());
    const LifeGuard guard(next);
    EXPECT_TRUE(Navigator::mounted(guard, next));
    // The popped page is still alive until its deferred delete runs, so the guard alone would let
    // resumed code go on using a closed screen. mounted also asks whether the page is still in a
    // navigator.
    nav->pop();
    EXPECT_TRUE(guard.alive()) << "deletion is deferred";
    EXPECT_FALSE(Navigator::mounted(guard, next));
    showSnack(next, "too late", true);
    // A queued snack would take the first one's place as that one goes.
    const QPointer<QWidget> first = snack;
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }, Navigator::kSnackBarDurationMs + kWaitMs));
    EXPECT_EQ(nav->currentSnackBar(), nullptr)
        << "the first went after 4 s and none came for a closed screen";

    showSnack(home, "Broken", true);
    showSnack(home, "Queued");
    // The second message waits its turn and does not push out the one on show.
    EXPECT_EQ(nav->currentSnackBar()->accessibleName(), QString("Broken"));
    // Past its 150 ms fade-in.
    const auto *fade = nav->currentSnackBar()->findChild<QVariantAnimation *>();
    ASSERT_NE(fade, nullptr);
    ASSERT_TRUE(waitUntil([&] { return fade->currentTime() > 150; }));
    // A picture taken during the fade-in would hold a blended colour. The sample lies at half
    // width near the top edge, where the background is expected and not the text.
    const QImage picture = nav->currentSnackBar()->grab().toImage();
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, 8), QColor(255, 82, 82));
}

TEST_F(NavigatorTest, TheBackKeysAndTheMouseBackButtonGoBackOnePageButNeverPastTheFirst)
{
    pushPageWithField(QStringLiteral("home"));
    // Each way back starts from "home" alone, because the round before ended there, and has to
    // behave just like the others.
    const struct
    {
        const char *way;
        std::function<void()> goBack;
    } ways[] = {
        { "Escape", [this] { press(Qt::Key_Escape); } },
        { "Alt+Left", [this] { press(Qt::Key_Left, Qt::AltModifier); } },
        { "the Back key", [this] { press(Qt::Key_Back); } },
        { "the mouse's back button", [this] { clickBackButton(); } },
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.way);
        QLineEdit *field = pushPageWithField(QStringLiteral("form"));
        QTest::keyClicks(field, QStringLiteral("ab"));
        // Backspace is the field's, and leaves the page where it is.
        press(Qt::Key_Backspace);
        EXPECT_EQ(field->text(), QStringLiteral("a"));
        // The field still holds "a": the first of these presses empties it and the second finds
        // nothing to delete. Even then the key must not count as a step back.
        press(Qt::Key_Backspace);
        press(Qt::Key_Backspace);
        EXPECT_EQ(names(*nav), QStringList({ "home", "form" }));
        w.goBack();
        EXPECT_EQ(names(*nav), QStringList({ "home" }));
        // The first page stays.
        w.goBack();
        EXPECT_EQ(names(*nav), QStringList({ "home" }));
    }
    EXPECT_FALSE(nav->maybePop());
}

TEST_F(NavigatorTest, APopupAnOverlayOrABackScopeTakesTheStepBackBeforeThePage)
{
    nav->push(page("home"), PageTransition::none());
    QLineEdit *field = pushPageWithField(QStringLiteral("search"));
    QWidget *searchPage = nav->top();
    // The question is about the page that contains the given widget. The first page has none
    // beneath it, the field sits in the second page, and the window belongs to no page at all.
    EXPECT_FALSE(nav->hasPageBeneath(nav->pages().first()));
    EXPECT_TRUE(nav->hasPageBeneath(field));
    EXPECT_FALSE(nav->hasPageBeneath(window.get()));

    // The page's own scope first: it closes its search once, then lets go.
    bool searching = true;
    // std::exchange returns the old value, so the scope answers true to the first step back, which
    // ends there, and false to later ones, which pass on to the page. The last Alt+Left of this
    // test relies on that.
    new BackScope(field, [&searching] { return std::exchange(searching, false); });
    press(Qt::Key_Escape);
    EXPECT_FALSE(searching);
    EXPECT_EQ(nav->top(), searchPage);

    // A popup of the window closes first, whichever way back is taken.
    for (const bool mouse : { false, true }) {
        SCOPED_TRACE(mouse ? "mouse" : "Escape");
        auto *popup = new QWidget(searchPage, Qt::Popup);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        // A popup is a top-level widget, so its geometry is in screen coordinates. At 10,10 and
        // 100 pixels wide and high it stays clear of the window's centre, so the back button is
        // pressed outside it.
        popup->setGeometry(QRect(window->mapToGlobal(QPoint(10, 10)), QSize(100, 100)));
        popup->show();
        // Without an active popup the step back would reach the page, and the round would test
        // something else.
        ASSERT_EQ(QApplication::activePopupWidget(), popup);
        // Closing deletes this popup, so the wait accepts a null pointer as well as a hidden
        // widget.
        QPointer<QWidget> open = popup;
        mouse ? clickBackButton() : press(Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }));
        EXPECT_EQ(nav->top(), searchPage);
    }

    // A dialog that may not be dismissed holds the pages beneath it; one
    // that may be goes first.
    auto *modal = new QWidget;
    auto held = nav->showDialog(modal, false);
    QApplication::processEvents();
    press(Qt::Key_Escape);
    clickBackButton();
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(nav->overlays(), QList<QWidget *>({ modal }));
    EXPECT_EQ(nav->top(), searchPage);
    // closeOverlay names the overlay to close, and it works on one that no way back can dismiss.
    // Its second argument is the result.
    nav->closeOverlay(modal, true);
    EXPECT_TRUE(runTask(std::move(held)).toBool());
    auto dismissed = nav->showBottomSheet(new QWidget);
    QApplication::processEvents();
    clickBackButton();
    EXPECT_TRUE(nav->overlays().isEmpty());
    EXPECT_FALSE(runTask(std::move(dismissed)).isValid());
    EXPECT_EQ(nav->top(), searchPage);

    // Nothing is left above the page and its scope now answers false, so this step finally pops
    // it.
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(names(*nav), QStringList({ "home" }));
}

} // namespace
