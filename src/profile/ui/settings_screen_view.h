#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>

class AppContext;
class QWidget;

// How the page is laid out for the width it has: wide above 850, where the
// column is at most 960 wide and holds two columns of cards.
struct SettingsLayout
{
    static constexpr int kWideAbove = 850;
    static constexpr int kMaxWidth = 960;

    bool wide = false;
    int sideMargin = 16;
    int bannerHeight = 160;
    int avatarRadius = 46;
};

// The state of the user's settings page, without widgets: who is signed in,
// the home screen's own sign-out, the profile as loaded and as being edited,
// developer mode, the version line and the chat background's tone (the
// appearance settings themselves are the context's). changed() fires when
// something the page shows changes, the appearance settings included (typing
// in a field does not: the fields keep their own texts and write them here).
class SettingsScreenView : public QObject
{
    Q_OBJECT
public:
    SettingsScreenView(AppContext &context, qint64 myId, QString myName, std::function<void()> onLogout,
        QObject *parent = nullptr);

    AppContext &context() const { return m_context; }
    qint64 myId() const { return m_myId; }
    const QString &myName() const { return m_myName; }
    const std::function<void()> &onLogout() const { return m_onLogout; }
    // The text of a key in the UI language.
    QString text(const QString &key) const;

    static SettingsLayout buildLayout(int availableWidth);

    // While true the page is only a progress indicator.
    bool isLoading() const { return m_isLoading; }
    void setLoading(bool loading);
    // Empty for none.
    const QString &avatarUrl() const { return m_avatarUrl; }
    const QString &bannerUrl() const { return m_bannerUrl; }
    void setPictureUrl(bool avatar, const QString &url);
    bool isDeveloper() const { return m_isDeveloper; }
    void setDeveloper(bool on);
    const QString &versionText() const { return m_versionText; }
    void setVersionText(const QString &text);

    // The four fields of the personal data card.
    struct PersonalData
    {
        QString name;
        QString handle;
        QString bio;
        QString status;
    };
    const PersonalData &fields() const { return m_fields; }
    // What the user typed; no change notice.
    PersonalData &editedFields() { return m_fields; }
    // Fills the card from a profile answer (texts of any JSON type, absent
    // as empty). An empty answer is a failed load: the fields stay empty and
    // saving is refused until a later load answers.
    void applyProfile(const QJsonObject &profile);
    bool profileLoaded() const { return m_profileLoaded; }

    // The handle field without any "@", as the header and the link show it.
    QString shownHandle() const;
    // The server's public address + "/user/" + the handle; empty without one.
    QString inviteLink() const;

    // The appearance card's swatches, in the order shown; the first of each
    // is the settings' default.
    static constexpr std::array<QRgb, 15> accentPalette { 0xFF673AB7, 0xFF2196F3, 0xFF4CAF50, 0xFFF44336,
        0xFFFF9800, 0xDD000000, 0xFF009688, 0xFF3F51B5, 0xFFFFC107, 0xFF10B981, 0xFF06B6D4, 0xFFE91E63,
        0xFF8B5CF6, 0xFFF43F5E, 0xFF0F172A };
    static constexpr std::array<QRgb, 15> backgroundPalette { 0xFFE5DDD5, 0xFFFFFFFF, 0xFF121212, 0xFFD7E5F0,
        0xFFFCE4EC, 0xFFD1E7DD, 0xFFE8EAF6, 0xFFF5F0E6, 0xFFF9F6F0, 0xFFFFF3E0, 0xFF0A0F1D, 0xFF0B141A,
        0xFF1A1224, 0xFF1E1E24, 0xFF050505 };
    // The relative luminance of the chat background, its picture's or its
    // colour's (0 until first measured); above one half it is light.
    double wallpaperLuminance() const { return m_wallpaperLuminance; }
    void setWallpaperLuminance(double luminance);

    // The password dialog's save: both texts trimmed; nothing while either is
    // empty. When the request ends with the dialog still open, the dialog
    // closes and the outcome is shown; a dialog closed meanwhile shows nothing.
    QCoro::Task<void> savePasswordChange(QPointer<QWidget> dialog, QString oldPassword, QString newPassword);

signals:
    void changed();

private:
    AppContext &m_context;
    qint64 m_myId;
    QString m_myName;
    std::function<void()> m_onLogout;
    bool m_isLoading = true;
    QString m_avatarUrl;
    QString m_bannerUrl;
    bool m_isDeveloper = false;
    QString m_versionText = QStringLiteral("Загрузка...");
    PersonalData m_fields;
    bool m_profileLoaded = false;
    double m_wallpaperLuminance = 0;
};
