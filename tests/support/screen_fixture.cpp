#include "support/screen_fixture.h"

#include "core/app/locale_provider.h"
#include "platform/camera_feed.h"
#include "platform/file_dialogs.h"
#include "support/default_theme.h"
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
    auto dialogs = std::make_unique<ScriptedFileDialogs>();
    fileDialogs = dialogs.get();
    platform.fileDialogs = std::move(dialogs);
    auto scripted = std::make_unique<ScriptedCameras>();
    cameras = scripted.get();
    platform.cameras = std::move(scripted);
    if (onFakeClock) {
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        platform.clock = std::move(fake);
    }
    context = std::make_unique<AppContext>(ServerConfig::forOrigin(serverOrigin()), std::move(preferences),
        std::move(store), std::move(platform));
    applyDefaultTheme();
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

void ScreenFixture::forEachLook(const std::function<void(const QString &look)> &each)
{
    for (const QLatin1StringView language : { QLatin1StringView("ru"), QLatin1StringView("en") }) {
        for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
            context->locale().setLanguage(language);
            applyDefaultTheme(brightness);
            each(language + u'_' + shadeName(brightness));
        }
    }
    applyDefaultTheme();
    context->locale().setLanguage(QStringLiteral("ru"));
}

Navigator *ScreenFixture::navigator() const
{
    return window->navigator();
}

bool ScreenFixture::isAnimating() const
{
    return isAnimating(window.get());
}

bool ScreenFixture::isAnimating(const QWidget *shown)
{
    for (const QAbstractAnimation *animation : shown->findChildren<QAbstractAnimation *>()) {
        // Endless ones (a spinner) and long ones (a snack bar's whole life) are
        // states, not transitions: the picture shows them as they are.
        if (animation->state() == QAbstractAnimation::Running && animation->loopCount() != -1
            && animation->totalDuration() <= kLongestTransitionMs)
            return true;
    }
    // A staggered fade-in hides its widget until its delay ends.
    for (const QGraphicsOpacityEffect *effect : shown->findChildren<QGraphicsOpacityEffect *>()) {
        if (effect->isEnabled() && effect->opacity() < 1.0)
            return true;
    }
    return false;
}

bool ScreenFixture::screenshot(const QString &name, int timeoutMs)
{
    return screenshotOf(window.get(), name, timeoutMs);
}

bool ScreenFixture::screenshotOf(QWidget *shown, const QString &name, int timeoutMs)
{
    // Once nothing animates, the picture must also hold still between two
    // looks: a shown or hidden part can take more than one pass of the event
    // loop to reach the layout of a scroll area.
    QImage last;
    const bool settled = QTest::qWaitFor(
        [&] {
            if (isAnimating(shown)) {
                last = QImage();
                return false;
            }
            QImage now = shown->grab().toImage();
            const bool same = !last.isNull() && now == last;
            last = std::move(now);
            return same;
        },
        timeoutMs);
    shown->grab().save(testOutputDir() + u'/' + name);
    return settled;
}
