/*
 * Exercises the custom widgets and the desktop settings page as a user would meet them, with real
 * geometry, pointer events and animations. The first tests call helpers or show a lone widget;
 * those built on UiTest push a page onto the navigator of the fixture's window and then act on it.
 * Animated values are polled with a time limit, because they reach their end only while the event
 * loop runs. Clicks and drags are checked through the settings provider, and in places also in the
 * stored preferences. The theme is shared by the whole process, so the test that changes it puts
 * the default back at the end.
 */
#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "core/app/locale_provider.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/settings/desktop_settings_screen.h"
#include "core/ui/shell/desktop_layout.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/elastic_panel.h"
#include "core/ui/widgets/glass_panel.h"
#include "core/ui/widgets/letter_avatar.h"
#include "core/ui/widgets/marquee_text.h"
#include "core/ui/widgets/material_switch.h"
#include "core/ui/widgets/panel_resize_handle.h"
#include "core/ui/widgets/quick_action_card.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "support/default_theme.h"
#include "support/screen_fixture.h"
#include "support/temp_home.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(LetterAvatar, PicksTheGradientByNameHashAndShowsTheFirstLetter)
{
    struct Case
    {
        QString name;
        QColor first;
    };
    // The hash starts at 0 and takes h * 31 + code for each character, and the remainder by 8
    // picks the pair. For "ab" that is 97 * 31 + 98 = 3105, remainder 1, the same pair as "a". An
    // empty name keeps hash 0 and so shares its pair with "Zz".
    const Case cases[] = {
        { "", QColor(0, 198, 255) }, // the default pair
        { "a", QColor(247, 37, 133) }, // 97 mod 8 = 1
        { "ab", QColor(247, 37, 133) }, // 3105 mod 8 = 1
        { "bob", QColor(239, 71, 111) }, // 97717 mod 8 = 5
        { "Zz", QColor(0, 198, 255) }, // 90 * 31 + 122 = 2912, mod 8 = 0
    };
    for (const Case &c : cases)
        EXPECT_EQ(avatarGradientFor(c.name).first, c.first) << c.name.toStdString();
    // Long names overflow 64 bits and still land on one of the pairs, always the same.
    const QString longName(200, QChar(u'ж'));
    // With the hash wrapped around there is no handy expected colour, so this only asks for the
    // same answer twice.
    EXPECT_EQ(avatarGradientFor(longName).first, avatarGradientFor(longName).first);

    // Spaces around the name are dropped before the first letter is taken and put in upper case; a
    // name of nothing but spaces gives the question mark.
    EXPECT_EQ(letterAvatarText("  bob  "), QString("B"));
    EXPECT_EQ(letterAvatarText("   "), QString("?"));
    EXPECT_EQ(letterAvatarText("émile"), QString("É"));
    EXPECT_EQ(letterAvatarText("😀 smile"), QString("😀")) << "a whole character, not half a surrogate pair";

    const QImage image = letterAvatar("a").toImage();
    EXPECT_EQ(image.size(), QSize(44, 44));
    // The corner lies about 31 pixels from the centre (22, 22), outside the radius of 22, so it
    // must stay transparent.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "a circle";
    // About 14 pixels from the centre, well inside the circle yet still close to the gradient's
    // start. Red has already moved away from the 247 of the first colour there, hence the wide
    // tolerance of 30.
    const QColor nearStart = image.pixelColor(12, 12);
    EXPECT_NEAR(nearStart.red(), 220, 30) << "the gradient starts at the top-left with the first colour";
}

TEST(DesktopLayout, TopBarIsTallOnWideWindows)
{
    EXPECT_EQ(topBarHeightForWindowWidth(1000), 102.0);
    EXPECT_EQ(topBarHeightForWindowWidth(800), 56.0);
    // Has to come before the MainWindow is made: without a window the height falls back to the low
    // bar.
    EXPECT_EQ(adaptiveTopBarHeight(), 56.0) << "no window yet";
    MainWindow window;
    window.resize(1000, 600);
    // The window is never shown; resizing a hidden widget already changes the width that is read
    // here.
    EXPECT_EQ(adaptiveTopBarHeight(), 102.0);
    window.resize(800, 600);
    EXPECT_EQ(adaptiveTopBarHeight(), 56.0);
}

TEST(MarqueeText, ScrollsOnlyWhileTheTextOverflows)
{
    QWidget host;
    // The host owns the marquee and deletes it when it goes out of scope.
    auto *marquee = new MarqueeText("Velmora — a text that is rather long", { 16 }, &host);
    marquee->setGeometry(0, 0, 1000, 24);
    host.show();
    // Scrolling is tied to a widget that is really on screen, so the checks wait until the window
    // is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_FALSE(marquee->isOverflowing());
    EXPECT_FALSE(marquee->isTicking());

    // A visible widget gets its resize event within this call, so the overflow state can be
    // checked at once, without running the event loop.
    marquee->resize(60, 24);
    EXPECT_TRUE(marquee->isOverflowing());
    EXPECT_TRUE(marquee->isTicking());
    ASSERT_TRUE(waitUntil([&] { return marquee->offset() > 1.0; }));
    EXPECT_GT(marquee->offset(), 1.0);
    // One lap is the text's width plus the gap, after which the offset starts over, so it stays
    // below that sum.
    EXPECT_LT(marquee->offset(), marquee->textWidth() + MarqueeText::kGap);

    marquee->resize(1000, 24);
    EXPECT_FALSE(marquee->isOverflowing());
    EXPECT_FALSE(marquee->isTicking());
    // Once the text fits, the offset must return to 0, or the text would stay shifted to the side.
    EXPECT_EQ(marquee->offset(), 0.0);
}

TEST(ElasticPanel, SettlesAtTheClampedValue)
{
    // Start, target and elapsed time: at time 0 the spring is at its start, and after a long time
    // it rests at the target.
    EXPECT_NEAR(ElasticPanel::springPosition(0, 0.2, 0), 0.0, 1e-12);
    EXPECT_GT(ElasticPanel::springPosition(0, 0.2, 0.25), 0.2) << "underdamped: it overshoots";
    EXPECT_NEAR(ElasticPanel::springPosition(0, 0.2, 5), 0.2, 1e-6);

    auto *content = new QLabel("stretch");
    ElasticPanel panel(content);
    panel.resize(200, 100);
    panel.show();
    // Far above the upper limit, so the panel settles at 0.2. That stretches the height to 1 + 0.2
    // = 1.2 and narrows the width by 0.08 to 0.92.
    panel.setValue(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isSettling(); }, 4000));
    // Compared almost bit for bit, so the animation has to end on the target itself and not merely
    // near it.
    EXPECT_DOUBLE_EQ(panel.currentValue(), 0.2);
    EXPECT_DOUBLE_EQ(panel.scaleX(), 0.92);
    EXPECT_DOUBLE_EQ(panel.scaleY(), 1.2);
    EXPECT_TRUE(content->graphicsEffect()->isEnabled());
    // The lower limit is much nearer to rest than the upper one: -10 becomes -0.05.
    panel.setValue(-10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isSettling(); }, 4000));
    EXPECT_DOUBLE_EQ(panel.currentValue(), -0.05);
    panel.setValue(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isSettling(); }, 4000));
    // The effect stays installed on the child and is only switched off, so the pointer is still
    // valid here.
    EXPECT_FALSE(content->graphicsEffect()->isEnabled()) << "at rest the child draws as it is";
}

class UiTest : public ScreenFixture
{
protected:
    // Delivers a mouse event straight to the widget and returns when it has been handled, so a
    // check can follow on the next line. The position is local to the target and may lie outside
    // it, as in a drag; `buttons` tells which buttons are held down during the event.
    static void send(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, pos, target->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
};

TEST_F(UiTest, ResizeHandleDragsWithinTheBoundsAndLightsUpUnderThePointer)
{
    AppSettingsProvider &settings = context->appSettings();
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    // The flag selects the setting a handle drives: true for the sidebar's width, false for the
    // chat list's. The page's layout does not follow these widths, so the handles stay put and
    // local positions measure the pointer's movement exactly.
    auto *left = new PanelResizeHandle(true, settings, page);
    auto *right = new PanelResizeHandle(false, settings, page);
    row->addWidget(left);
    row->addStretch(1);
    row->addWidget(right);
    window->navigator()->push(page, PageTransition::none());
    QApplication::processEvents();

    const QPoint start(4, 200);
    QTest::mouseMove(left, start);
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->barWidth() == 3.0; }, 1000));
    EXPECT_TRUE(left->view().hovered());
    EXPECT_EQ(left->grab().toImage().pixelColor(4, 100), AppTheme::current().scheme().primary);

    send(left, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The sidebar starts at 240, so a move by 100 gives 340.
    send(left, QEvent::MouseMove, start + QPoint(100, 0), Qt::LeftButton);
    EXPECT_EQ(settings.sidebarWidth(), 340.0);
    send(left, QEvent::MouseMove, start + QPoint(120, 0), Qt::LeftButton); // 360: dropped
    EXPECT_EQ(settings.sidebarWidth(), 340.0);
    // The dropped move still becomes the point the next one is measured from: 340 + (110 - 120) =
    // 330. Measured from the press it would be 350.
    send(left, QEvent::MouseMove, start + QPoint(110, 0), Qt::LeftButton); // back by 10: 330
    EXPECT_EQ(settings.sidebarWidth(), 330.0);
    send(left, QEvent::MouseButtonRelease, start + QPoint(110, 0), Qt::NoButton);
    send(left, QEvent::MouseMove, start + QPoint(150, 0), Qt::NoButton);
    EXPECT_EQ(settings.sidebarWidth(), 330.0) << "no drag without a pressed button";
    // The width has to reach the stored preferences too, not just the provider.
    EXPECT_EQ(prefs->getDouble("sidebarWidth"), 330.0);

    send(right, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // 360 - 161 = 199 is dropped, while exactly 200 is accepted below, so the lower bound belongs
    // to the range.
    send(right, QEvent::MouseMove, start - QPoint(161, 0), Qt::LeftButton);
    EXPECT_EQ(settings.chatListWidth(), 360.0) << "199 is below the bound";
    send(right, QEvent::MouseMove, start - QPoint(160, 0), Qt::LeftButton); // one pixel back: 361
    EXPECT_EQ(settings.chatListWidth(), 361.0) << "each update moves by the pointer's own movement";
    send(right, QEvent::MouseMove, start - QPoint(321, 0), Qt::LeftButton); // 361 - 161 = 200
    EXPECT_EQ(settings.chatListWidth(), 200.0);
}

TEST_F(UiTest, QuickActionCardLiftsOnHoverAndRunsItsAction)
{
    int taps = 0;
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    auto *card = new QuickActionCard(
        MaterialIcons::send, QColor(0x43, 0x61, 0xEE), "New chat", "Start a conversation",
        [&taps] { ++taps; }, page);
    // Centring keeps the card at its own size instead of filling the row, which leaves the
    // window's corner free for the pointer to leave to.
    row->addWidget(card, 0, Qt::AlignCenter);
    window->navigator()->push(page, PageTransition::none());
    QApplication::processEvents();
    QTest::mouseMove(card, card->rect().center());
    EXPECT_TRUE(card->isHovered());
    // The lift is animated, while the hover flag above is set as soon as the pointer arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->lift() == 4.0; }, 1000));
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    EXPECT_EQ(taps, 1);
    QTest::mouseMove(window.get(), QPoint(2, 2));
    EXPECT_FALSE(card->isHovered());
}

TEST_F(UiTest, GlassPanelBlursWhatLiesBehindIt)
{
    auto *page = new QWidget;
    page->resize(window->size());
    auto *stripes = new QWidget(page);
    // Larger than the panel's area on every side, so there are stripes behind all of it. The
    // stripes are created before the panel and therefore lie below it.
    stripes->setGeometry(0, 0, 400, 300);
    stripes->setAutoFillBackground(true);
    QPalette pal;
    QImage pattern(20, 20, QImage::Format_RGB32);
    {
        // One painter: a second one on the same image paints nothing.
        QPainter painter(&pattern);
        // The two fills cover the whole tile, which matters because a new QImage starts with
        // undefined pixels.
        painter.fillRect(0, 0, 10, 20, Qt::black);
        painter.fillRect(10, 0, 10, 20, Qt::white);
    }
    pal.setBrush(QPalette::Window, QBrush(pattern));
    stripes->setPalette(pal);
    auto *glass = new GlassPanel(new QLabel("Glass"), 24, { 16, 16, 16, 16 }, std::nullopt, page);
    glass->setGeometry(50, 50, 200, 120);
    window->navigator()->push(page, PageTransition::none());
    // The backdrop is taken some time after the page is shown, so it may still be null right after
    // the push.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !glass->backdrop().isNull(); }, 1000));
    // A sharp black-and-white edge behind the panel reaches it as grey.
    const QImage backdrop = glass->backdrop();
    // Without blur this pixel would be pure black (0) or pure white (255), and the limits of 40
    // and 215 rule out both.
    const QColor mid = backdrop.pixelColor(backdrop.width() / 2, backdrop.height() / 2);
    EXPECT_GT(mid.lightness(), 40);
    EXPECT_LT(mid.lightness(), 215);
}

TEST_F(UiTest, DesktopSettingsPageTogglesAndResetsWithRealClicks)
{
    // The panel settings are first moved away from their defaults, so that the reset further down
    // has something to restore.
    AppSettingsProvider &settings = context->appSettings();
    (void)settings.update({ .sidebarWidth = 90.0, .chatListWidth = 480.0, .isChatListCollapsed = true });

    // A page below the settings screen gives the back button somewhere to return to.
    auto *home = new QWidget;
    window->navigator()->push(home, PageTransition::none());
    auto *screen = new DesktopSettingsScreen(*context);
    window->navigator()->push(screen, PageTransition::none());
    QApplication::processEvents();

    auto *enterSwitch = screen->findChild<MaterialSwitch *>("sendWithEnterSwitch");
    ASSERT_NE(enterSwitch, nullptr);
    EXPECT_TRUE(enterSwitch->isChecked());
    QTest::mouseClick(enterSwitch, Qt::LeftButton);
    EXPECT_FALSE(settings.sendWithEnter());
    EXPECT_EQ(prefs->getBool("sendWithEnter"), false);
    QApplication::processEvents(); // the page rebuilds from the new settings

    // Widgets are looked up again after each rebuild, since a pointer found earlier may belong to
    // a replaced child.
    QWidget *swapRow = screen->findChild<QWidget *>("swapPanelsRow");
    QTest::mouseClick(swapRow, Qt::LeftButton, {}, QPoint(40, swapRow->height() / 2));
    EXPECT_TRUE(settings.swapPanels()) << "the whole row toggles";
    QApplication::processEvents();
    EXPECT_TRUE(screen->findChild<MaterialSwitch *>("swapPanelsSwitch")->isChecked());

    QWidget *reset = screen->findChild<QWidget *>("resetPanelsRow");
    QTest::mouseClick(reset, Qt::LeftButton, {}, QPoint(40, reset->height() / 2));
    EXPECT_FALSE(settings.isChatListCollapsed());
    EXPECT_EQ(settings.sidebarWidth(), 240.0);
    EXPECT_EQ(settings.chatListWidth(), 360.0);
    // Must stop the test when it fails, because the next check dereferences the snack bar.
    ASSERT_NE(window->navigator()->currentSnackBar(), nullptr);
    EXPECT_EQ(window->navigator()->currentSnackBar()->accessibleName(),
        QString("Размеры панелей успешно сброшены."));

    EXPECT_TRUE(screenshot("desktop_settings_ru.png"));
    context->locale().setLanguage("en");
    // The label is searched for on every poll, as the change of language may replace it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screen->findChild<QLabel *>("sectionHeader")->text() == QString("DESKTOP CONTROLS"); }));
    EXPECT_TRUE(screenshot("desktop_settings_en.png"));

    (void)settings.update({ .themeMode = ThemeMode::dark });
    // The settings only hold the choice; applying the theme is what makes the widgets use it.
    AppTheme::apply(AppTheme::fromSettings(settings));
    QApplication::processEvents();
    EXPECT_TRUE(screenshot("desktop_settings_en_dark.png"));

    QTest::mouseClick(screen->findChild<QWidget *>("backButton"), Qt::LeftButton);
    EXPECT_EQ(window->navigator()->top(), home);
    applyDefaultTheme();
}

} // namespace
