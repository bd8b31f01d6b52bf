// The appearance card in a running client on the test server, driven only by
// real clicks and mouse drags: the settings page opened from the home, with a
// chat of the same window underneath that follows each change.
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/chat_screen_view.h"
#include "conversation/ui/conversation_screens.h"
#include "core/app/app_settings_provider.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/cache/picture_tone.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/shell/messenger_app.h"
#include "core/ui/shell/messenger_app_view.h"
#include "core/ui/theme/app_theme.h"
#include "home/ui/home_screens.h"
#include "home/ui/users_list_screen.h"
#include "home/users_list_screen_view.h"
#include "platform/file_dialogs.h"
#include "profile/ui/color_swatch.h"
#include "profile/ui/page_driver.h"
#include "profile/ui/profile_screens.h"
#include "profile/ui/settings_screen.h"
#include "profile/ui/settings_screen_view.h"
#include "profile/ui/swatch_wrap.h"
#include "security/ui/security_screens.h"
#include "support/default_theme.h"
#include "support/picture_bytes.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class AppearanceEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        anna = std::make_unique<TestClient>(server, QStringLiteral("anna"));
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"));
        ScreenRegistry &screens = anna->context->screens();
        registerCoreScreens(screens);
        registerSecurityScreens(screens);
        registerConversationScreens(screens);
        registerHomeScreens(screens);
        registerProfileScreens(screens);
        // The chat is the window's first page; the home and then the
        // settings page come over it.
        ChatScreenArguments toBob;
        toBob.peerId = bob->id();
        toBob.title = QStringLiteral("bob");
        chat = qobject_cast<ChatScreen *>(screens.create<ChatRoute>(toBob));
        ASSERT_NE(chat, nullptr);
        app = std::make_unique<MessengerApp>(*anna->context, chat);
        app->window()->resize(1280, 900);
        app->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window()));
        ASSERT_TRUE(waitUntil([&] { return chat->isVisible(); }));
    }

    void TearDown() override
    {
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bob.reset();
        anna.reset();
        applyDefaultTheme();
    }

    Navigator *navigator() const { return app->window()->navigator(); }
    AppSettingsProvider &appearance() const { return anna->context->appSettings(); }
    SettingsScreen *settings() const { return qobject_cast<SettingsScreen *>(navigator()->top()); }
    template <class T = QWidget> T *part(const char *name) const
    {
        QWidget *top = navigator()->top();
        return top ? top->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    void clickPart(const char *name)
    {
        clickWhenShown([this, name] { return part(name); }, name);
    }
    ColorSwatch *swatch(const char *wrap, QRgb rgba) const
    {
        auto *swatches = part<SwatchWrap>(wrap);
        if (!swatches)
            return nullptr;
        for (ColorSwatch *s : swatches->findChildren<ColorSwatch *>()) {
            if (s->color().rgba() == rgba)
                return s;
        }
        return nullptr;
    }
    void clickSwatch(const char *wrap, QRgb rgba)
    {
        clickWhenShown([this, wrap, rgba] { return swatch(wrap, rgba); }, wrap);
    }
    void scrollToCard()
    {
        auto *area = settings()->findChild<QScrollArea *>();
        ASSERT_NE(area, nullptr);
        ASSERT_TRUE(waitUntil([&] { return part("appearanceCard") != nullptr; }));
        area->ensureWidgetVisible(part("appearanceCard"), 0, 0);
        ASSERT_TRUE(waitForPosted());
    }
    // Until the theme's animated change has ended.
    bool themeSettled() const { return waitUntil([&] { return !app->view()->isThemeAnimating(); }); }
    // The colour the chat paints at a point of its background.
    QColor chatBackground() const
    {
        const QImage picture = chat->grab().toImage();
        return picture.pixelColor(picture.width() / 2, picture.height() / 2);
    }

    TestServer server;
    std::unique_ptr<TestClient> anna;
    std::unique_ptr<TestClient> bob;
    std::unique_ptr<MessengerApp> app;
    ChatScreen *chat = nullptr;
};

TEST_F(AppearanceEndToEndTest, EachChoiceOnTheCardReachesTheChatUnderneathAtOnce)
{
    auto *home = new UsersListScreen(*anna->context, anna->id(), QStringLiteral("anna"), std::nullopt);
    navigator()->push(home, PageTransition::none());
    ASSERT_TRUE(anna->connect());
    ASSERT_TRUE(waitUntil([&] { return !home->view().isLoading(); }));
    // The narrow home's header button pushes the settings as a page over it.
    app->window()->resize(780, 900);
    clickPart("openSettingsButton");
    ASSERT_TRUE(waitUntil([&] { return settings() && !settings()->view()->isLoading() && part("appearanceCard"); }));
    app->window()->resize(1280, 900);
    EXPECT_FALSE(chat->isVisible()) << "the chat is underneath";
    scrollToCard();

    // The accent: the application's theme is built from it.
    clickSwatch("accentSwatches", 0xFF2196F3);
    ASSERT_TRUE(waitUntil([&] { return swatch("accentSwatches", 0xFF2196F3) && swatch("accentSwatches", 0xFF2196F3)->isMarked(); }));
    ASSERT_TRUE(themeSettled());
    EXPECT_EQ(AppTheme::current().scheme().primary,
        AppTheme::build(QColor(0xFF2196F3), Brightness::light).scheme().primary);

    // A background colour: the chat measures it as its own.
    clickSwatch("backgroundSwatches", 0xFF121212);
    ASSERT_TRUE(waitUntil([&] { return chat->view().wallpaperLuminance == relativeLuminance(QColor(0xFF121212)); }));
    ASSERT_TRUE(waitUntil([&] { return settings()->view()->wallpaperLuminance() == chat->view().wallpaperLuminance; }));

    // The text size, dragged with the mouse to its end.
    scrollToCard();
    auto *slider = part<QSlider>("textSizeSlider");
    ASSERT_NE(slider, nullptr);
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = option.sliderValue = slider->value();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
    for (int x = handle.center().x(); x < slider->width() + 10; x += 6)
        QTest::mouseMove(slider, QPoint(x, handle.center().y()));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, handle.center().y()));
    ASSERT_TRUE(waitUntil([&] { return appearance().fontSizeDelta() == 8.0; }));
    ASSERT_TRUE(themeSettled());
    EXPECT_EQ(AppTheme::current().fontSizeDelta(), 8.0);

    // A picture of its own, picked through the file dialog: the chat shows
    // it under its veil for a dark picture, and drops it when it is removed.
    const QString night = anna->folder->filePath(QStringLiteral("night.png"));
    ASSERT_TRUE(filledPicture(120, 80, QColor(10, 20, 40)).save(night));
    static_cast<ScriptedFileDialogs &>(anna->context->fileDialogs()).answer(night);
    scrollToCard();
    clickPart("custom_bg");
    ASSERT_TRUE(waitUntil([&] {
        auto *pill = part<QLabel>("wallpaperTonePill");
        return pill && pill->text() == QString("Оптимальный контраст");
    }));
    ASSERT_TRUE(waitUntil([&] { return chat->view().wallpaperLuminance == relativeLuminance(QColor(10, 20, 40)); }));
    EXPECT_EQ(chat->wallpaperOverlayOpacity(), 0.05);
    const QColor withPicture = chatBackground();
    EXPECT_LT(withPicture.lightness(), 40);

    scrollToCard();
    clickPart("clearChatBackground");
    ASSERT_TRUE(waitUntil([&] { return part("clearChatBackground") == nullptr; }));
    EXPECT_EQ(part("wallpaperTonePill"), nullptr);
    EXPECT_FALSE(appearance().chatWallpaperPath().has_value());
    // Without a picture the chat paints its own light background at once.
    EXPECT_EQ(chat->wallpaperOverlayOpacity(), 0);
    EXPECT_GT(chatBackground().lightness(), 180);

    // The dark theme from the drop-down: the page and the chat repaint dark.
    scrollToCard();
    clickPart("themeModeBox");
    auto *box = part<QComboBox>("themeModeBox");
    ASSERT_NE(box, nullptr);
    QAbstractItemView *list = box->view();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    const QPoint dark = list->visualRect(list->model()->index(box->findText(QStringLiteral("Темная")), 0)).center();
    QTest::mouseMove(list->viewport(), dark);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, dark);
    ASSERT_TRUE(waitUntil([&] { return appearance().themeMode() == ThemeMode::dark; }));
    ASSERT_TRUE(themeSettled());
    EXPECT_EQ(AppTheme::current().brightness(), Brightness::dark);
    const QImage page = settings()->grab().toImage();
    // Beside the centred column of cards, the page itself.
    EXPECT_EQ(page.pixelColor(4, page.height() / 2), QColor::fromRgba(AppTheme::kDarkPageBackground));
    EXPECT_LT(chatBackground().lightness(), 60);
    ASSERT_TRUE(waitUntil([&] {
        auto *row = part("themeMode");
        if (!row)
            return false;
        for (QLabel *label : row->findChildren<QLabel *>()) {
            if (label->text() == QString("Темная"))
                return true;
        }
        return false;
    }));

    // What was chosen is what a new start of the client reads.
    AppSettingsProvider restarted(anna->context->preferences());
    runTask(restarted.load());
    EXPECT_EQ(restarted.themeMode(), ThemeMode::dark);
    EXPECT_EQ(restarted.seedColor().rgba(), 0xFF2196F3u);
    EXPECT_EQ(restarted.chatWallpaper().rgba(), 0xFF121212u);
    EXPECT_EQ(restarted.fontSizeDelta(), 8.0);
    EXPECT_FALSE(restarted.chatWallpaperPath().has_value());

    // Back to the home, which waits for the page's end.
    clickPart("backButton");
    ASSERT_TRUE(waitUntil([&] { return navigator()->top() == home; }));
    ASSERT_TRUE(waitForPosted());
}

} // namespace
