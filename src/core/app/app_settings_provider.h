#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class Preferences;

enum class ThemeMode { light, dark, system };

// "ThemeMode.light", "ThemeMode.dark", "ThemeMode.system": how the mode is stored.
QString themeModeText(ThemeMode mode);

// The changes of one AppSettingsProvider::update; a field left empty keeps
// its setting (so chatWallpaperPath cannot be cleared through it).
struct AppSettingsUpdate
{
    std::optional<ThemeMode> themeMode = std::nullopt;
    std::optional<QColor> seedColor = std::nullopt;
    std::optional<double> fontSizeDelta = std::nullopt;
    std::optional<QColor> chatWallpaper = std::nullopt;
    std::optional<QString> chatWallpaperPath = std::nullopt;
    std::optional<bool> sendWithEnter = std::nullopt;
    std::optional<bool> swapPanels = std::nullopt;
    std::optional<double> sidebarWidth = std::nullopt;
    std::optional<double> chatListWidth = std::nullopt;
    std::optional<bool> isChatListCollapsed = std::nullopt;
};

// Appearance and layout settings, kept in the preferences. Listeners rebuild
// on changed(); until the first load has run the defaults are in effect.
class AppSettingsProvider : public QObject
{
    Q_OBJECT
public:
    static constexpr QRgb kDefaultSeedColor = 0xFF673AB7;
    static constexpr QRgb kDefaultChatWallpaper = 0xFFE5DDD5;
    static constexpr double kDefaultSidebarWidth = 240.0;
    static constexpr double kDefaultChatListWidth = 360.0;

    // Sets the defaults and starts load() without waiting for it.
    explicit AppSettingsProvider(Preferences &preferences, QObject *parent = nullptr);

    QCoro::Task<void> load();
    QCoro::Task<void> update(AppSettingsUpdate changes);
    // Forgets the chat background picture, in the preferences and here, and
    // notifies, so open chats drop it at once.
    QCoro::Task<void> clearChatWallpaperPath();

    ThemeMode themeMode() const { return m_themeMode; }
    QColor seedColor() const { return m_seedColor; }
    double fontSizeDelta() const { return m_fontSizeDelta; }
    QColor chatWallpaper() const { return m_chatWallpaper; }
    std::optional<QString> chatWallpaperPath() const { return m_chatWallpaperPath; }
    bool sendWithEnter() const { return m_sendWithEnter; }
    bool swapPanels() const { return m_swapPanels; }
    double sidebarWidth() const { return m_sidebarWidth; }
    double chatListWidth() const { return m_chatListWidth; }
    bool isChatListCollapsed() const { return m_isChatListCollapsed; }

signals:
    void changed();

private:
    Preferences &m_preferences;
    ThemeMode m_themeMode = ThemeMode::light;
    QColor m_seedColor = QColor::fromRgba(kDefaultSeedColor);
    double m_fontSizeDelta = 0;
    QColor m_chatWallpaper = QColor::fromRgba(kDefaultChatWallpaper);
    std::optional<QString> m_chatWallpaperPath;
    bool m_sendWithEnter = true;
    bool m_swapPanels = false;
    double m_sidebarWidth = kDefaultSidebarWidth;
    double m_chatListWidth = kDefaultChatListWidth;
    bool m_isChatListCollapsed = false;
};
