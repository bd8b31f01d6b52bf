#include "support/screen_fixture.h"

#include "core/app/app_settings_provider.h"
#include "core/ui/theme/app_theme.h"
#include "support/temp_home.h"

#include <QAbstractAnimation>
#include <QGraphicsOpacityEffect>
#include <QTest>

void ScreenFixture::SetUp()
{
    auto preferences = std::make_unique<MemoryPreferences>();
    auto store = std::make_unique<MemorySecureStore>();
    prefs = preferences.get();
    secure = store.get();
    PlatformServices platform;
    if (onFakeClock) {
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        platform.clock = std::move(fake);
    }
    context = std::make_unique<AppContext>(ServerConfig::forOrigin(serverOrigin()), std::move(preferences),
        std::move(store), std::move(platform));
    AppTheme::apply(
        AppTheme::build(QColor::fromRgba(AppSettingsProvider::kDefaultSeedColor), Brightness::light));
    openWindow();
}

void ScreenFixture::TearDown()
{
    window.reset();
    context.reset();
}

QUrl ScreenFixture::serverOrigin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:9"));
}

void ScreenFixture::openWindow()
{
    window.reset();
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

Navigator *ScreenFixture::navigator() const
{
    return window->navigator();
}

bool ScreenFixture::isAnimating() const
{
    for (const QAbstractAnimation *animation : window->findChildren<QAbstractAnimation *>()) {
        if (animation->state() == QAbstractAnimation::Running && animation->loopCount() != -1)
            return true;
    }
    // A staggered fade-in hides its widget until its delay ends.
    for (const QGraphicsOpacityEffect *effect : window->findChildren<QGraphicsOpacityEffect *>()) {
        if (effect->isEnabled() && effect->opacity() < 1.0)
            return true;
    }
    return false;
}

bool ScreenFixture::screenshot(const QString &name, int timeoutMs)
{
    // Twice quiet in a row: a step that ends one animation may start the next.
    int quiet = 0;
    const bool settled = QTest::qWaitFor(
        [&] {
            quiet = isAnimating() ? 0 : quiet + 1;
            return quiet >= 2;
        },
        timeoutMs);
    window->grab().save(testOutputDir() + u'/' + name);
    return settled;
}
