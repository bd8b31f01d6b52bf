/*
 * Holds the appearance and layout settings in memory and mirrors each to the preferences under its
 * own key. Construction runs load(), which fills the members from stored values or defaults;
 * update() later changes and stores just the fields its caller filled in. Both end with changed(),
 * after which listeners read the getters again. Colours go out through storedColor() and come back
 * through colorFrom(), so the two must stay inverses of each other.
 */
#include "core/app/app_settings_provider.h"

#include "core/async/detach.h"
#include "platform/preferences.h"

#include <stdexcept>

namespace {
// These strings name values already on users' disks: a renamed key reads as absent, and its
// setting falls back to the default.
const QString kThemeModeKey = QStringLiteral("theme_mode_str");
const QString kIsDarkKey = QStringLiteral("isDark");
const QString kSeedColorKey = QStringLiteral("seedColor");
const QString kFontSizeDeltaKey = QStringLiteral("fontSizeDelta");
const QString kChatWallpaperKey = QStringLiteral("chatWallpaper");
const QString kChatWallpaperPathKey = QStringLiteral("chatWallpaperPath");
const QString kSendWithEnterKey = QStringLiteral("sendWithEnter");
const QString kSwapPanelsKey = QStringLiteral("swapPanels");
const QString kSidebarWidthKey = QStringLiteral("sidebarWidth");
const QString kChatListWidthKey = QStringLiteral("chatListWidth");
const QString kIsChatListCollapsedKey = QStringLiteral("isChatListCollapsed");

// Colours are kept as their unsigned 32-bit ARGB value.
qint64 storedColor(const QColor &color)
{
    // The step through quint32 keeps the number positive although an opaque colour has its top bit
    // set: 0xFF673AB7 is stored as 4284955319, not as -10011977.
    return static_cast<qint64>(static_cast<quint32>(color.rgba()));
}

// The mask keeps the low 32 bits, so a negative number left by a signed conversion still gives the
// right colour: -10011977 reads as 0xFF673AB7. fromRgba() keeps the alpha, which the plain
// QColor(QRgb) constructor would ignore.
QColor colorFrom(const std::optional<qint64> &stored, QRgb fallback)
{
    return QColor::fromRgba(
        stored ? static_cast<QRgb>(static_cast<quint64>(*stored) & 0xFFFFFFFFu) : fallback);
}
} // namespace

QString themeModeText(ThemeMode mode)
{
    // There is no default label, so a compiler that checks enum switches can point out a mode
    // added later. The system mode leaves the switch and shares the final return.
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("ThemeMode.light");
    case ThemeMode::dark:
        return QStringLiteral("ThemeMode.dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("ThemeMode.system");
}

AppSettingsProvider::AppSettingsProvider(Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
{
    // A QCoro task starts at once and load() never suspends, so the members are already filled
    // when the constructor returns. The changed() of this first load goes out before anyone can
    // connect to it; a new listener must read the getters itself.
    detach(load(), QStringLiteral("AppSettingsProvider: reading the settings"));
}

QCoro::Task<void> AppSettingsProvider::load()
{
    const Preferences &p = m_preferences;
    // The stored text is compared with what themeModeText() writes, so both directions share one
    // spelling. Text that matches neither dark nor light counts as system.
    if (const auto stored = p.getString(kThemeModeKey)) {
        if (*stored == themeModeText(ThemeMode::dark))
            m_themeMode = ThemeMode::dark;
        else if (*stored == themeModeText(ThemeMode::light))
            m_themeMode = ThemeMode::light;
        else
            m_themeMode = ThemeMode::system;
    } else {
        // Older clients kept only the dark switch.
        m_themeMode = p.getBool(kIsDarkKey).value_or(false) ? ThemeMode::dark : ThemeMode::light;
    }
    m_seedColor = colorFrom(p.getInt(kSeedColorKey), kDefaultSeedColor);
    m_fontSizeDelta = p.getDouble(kFontSizeDeltaKey).value_or(0.0);
    m_chatWallpaper = colorFrom(p.getInt(kChatWallpaperKey), kDefaultChatWallpaper);
    // No default here: an absent key leaves the optional empty, which means no picture.
    m_chatWallpaperPath = p.getString(kChatWallpaperPathKey);
    m_sendWithEnter = p.getBool(kSendWithEnterKey).value_or(true);
    m_swapPanels = p.getBool(kSwapPanelsKey).value_or(false);
    m_sidebarWidth = p.getDouble(kSidebarWidthKey).value_or(kDefaultSidebarWidth);
    m_chatListWidth = p.getDouble(kChatListWidthKey).value_or(kDefaultChatListWidth);
    m_isChatListCollapsed = p.getBool(kIsChatListCollapsedKey).value_or(false);
    emit changed();
    co_return;
}

// The changes are taken by value, so they live in the coroutine's own frame and don't depend on
// the caller's object.
QCoro::Task<void> AppSettingsProvider::update(AppSettingsUpdate changes)
{
    Preferences &p = m_preferences;
    if (changes.themeMode) {
        m_themeMode = *changes.themeMode;
        // The older switch is kept in step for clients that know only that key. It can't express
        // system, which goes in as false; load() ignores it whenever the text key exists.
        p.setBool(kIsDarkKey, m_themeMode == ThemeMode::dark);
        p.setString(kThemeModeKey, themeModeText(m_themeMode));
    }
    if (changes.seedColor) {
        m_seedColor = *changes.seedColor;
        p.setInt(kSeedColorKey, storedColor(m_seedColor));
    }
    if (changes.fontSizeDelta) {
        m_fontSizeDelta = *changes.fontSizeDelta;
        p.setDouble(kFontSizeDeltaKey, m_fontSizeDelta);
    }
    if (changes.chatWallpaper) {
        m_chatWallpaper = *changes.chatWallpaper;
        p.setInt(kChatWallpaperKey, storedColor(m_chatWallpaper));
    }
    if (changes.chatWallpaperPath) {
        m_chatWallpaperPath = *changes.chatWallpaperPath;
        p.setString(kChatWallpaperPathKey, *m_chatWallpaperPath);
    }
    if (changes.sendWithEnter) {
        m_sendWithEnter = *changes.sendWithEnter;
        p.setBool(kSendWithEnterKey, m_sendWithEnter);
    }
    if (changes.swapPanels) {
        m_swapPanels = *changes.swapPanels;
        p.setBool(kSwapPanelsKey, m_swapPanels);
    }
    if (changes.sidebarWidth) {
        m_sidebarWidth = *changes.sidebarWidth;
        p.setDouble(kSidebarWidthKey, m_sidebarWidth);
    }
    if (changes.chatListWidth) {
        m_chatListWidth = *changes.chatListWidth;
        p.setDouble(kChatListWidthKey, m_chatListWidth);
    }
    if (changes.isChatListCollapsed) {
        m_isChatListCollapsed = *changes.isChatListCollapsed;
        p.setBool(kIsChatListCollapsedKey, m_isChatListCollapsed);
    }
    // Sent once after all fields are in place, so listeners never see half of a combined change.
    // It is also sent when no field was filled in.
    emit changed();
    co_return;
}

QCoro::Task<void> AppSettingsProvider::clearChatWallpaperPath()
{
    // The key is removed rather than set to an empty string, so the next load() finds no path at
    // all.
    m_preferences.remove(kChatWallpaperPathKey);
    m_chatWallpaperPath.reset();
    emit changed();
    co_return;
}
