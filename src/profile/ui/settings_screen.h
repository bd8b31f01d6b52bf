#pragma once

#include "core/app/app_settings_provider.h"
#include "core/async/life_guard.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class AppContext;
class FormTextField;
class QScrollArea;
class QSlider;
class QVBoxLayout;
class SettingsScreenView;

// The user's own settings page: the profile card (banner, avatar, name,
// handle, invite link), the personal data, appearance, security and
// assistant-and-language cards, the version line, sign-out and deleting the account. Its
// key, "settings", is its object name. Each entry plays the confirm haptic
// and pushes its page on the page's own navigator.
//
// Every step that waits changes the page only while it is still shown: an
// answer that comes after the page closed is dropped without a word.
class SettingsScreen : public QWidget
{
    Q_OBJECT
public:
    SettingsScreen(AppContext &context, qint64 myId, QString myName, std::function<void()> onLogout,
        QWidget *parent = nullptr);
    ~SettingsScreen() override;

    SettingsScreenView *view() const { return m_view; }
    void build();

    // A stored picture address as the page loads it: an address with a
    // scheme and a host as it is, any other under the REST base address;
    // nothing for an empty address or one that does not parse.
    static std::optional<QUrl> resolveImage(const QString &apiBase, const QString &address);

    // The loads the page starts when it opens, side by side.
    QCoro::Task<void> loadProfile();
    QCoro::Task<void> loadDeveloperFlag();
    QCoro::Task<void> loadVersion();

    void copyInviteLink();
    QCoro::Task<void> showLanguageSheet();
    QCoro::Task<void> toggleDeveloperMode(bool on);
    // A floating message of 2 s: "success" green, "error" red, else blue grey.
    void showToast(const QString &message, const QString &kind);

    QCoro::Task<void> saveProfile();
    // The avatar's (true) or the banner's sheet and actions.
    QCoro::Task<void> showImageSheet(bool avatar);
    QCoro::Task<void> uploadImage(bool avatar);
    QCoro::Task<void> deleteImage(bool avatar);

    // Signs out on this device (the key store stays), starts the home
    // screen's own sign-out, and replaces the whole stack with the login
    // screen while this page is shown.
    void logout();
    QCoro::Task<void> confirmDeleteAccount();
    // Deletes the account on the server, then signs out in every case; a
    // deletion that failed is reported on the login screen. Does nothing
    // while a deletion runs.
    QCoro::Task<void> deleteAccountAndLogout();
    // The password dialog; its save runs SettingsScreenView::savePasswordChange.
    QCoro::Task<void> showChangePasswordDialog();

    // The appearance card. Each choice goes to the context's settings, which
    // every open screen follows; the background's tone is measured again
    // after a change of background or theme.
    void setThemeMode(std::optional<ThemeMode> mode);
    // The text size slider's handler: no haptic, as it runs for every value
    // the slider passes while dragged.
    void setTextSize(double delta);
    void chooseAccent(const QColor &color);
    void chooseBackground(const QColor &color);
    // The picked file's path is kept as it is: nothing is copied.
    QCoro::Task<void> pickChatBackgroundImage();
    QCoro::Task<void> clearChatBackgroundImage();
    // Sets the view's wallpaperLuminance from the picture, else the colour.
    // A picture that has gone or cannot be decoded leaves it as it was; so
    // does a run that ends after the page has gone.
    QCoro::Task<void> computeWallpaperTone();

    // Writes the fields' texts into the view; the fields themselves go with
    // the next build.
    void dispose();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void init();
    void queueBuild();
    void open(QWidget *page);
    // Still on a navigator: results may change the page and show messages.
    bool shown() const;
    QWidget *buildHeader(QWidget *column, bool wide);
    QWidget *buildInviteCard(QWidget *column);
    QWidget *buildPersonalDataCard(QWidget *column);
    QWidget *buildSecurityCard(QWidget *column);
    QWidget *buildAssistantCard(QWidget *column);
    QWidget *buildAppearanceCard(QWidget *column);
    QWidget *buildTextSizeSlider(QWidget *card);
    QWidget *buildChatBackgroundRow(QWidget *card);
    QWidget *section(QWidget *column, const QString &header, QWidget *card);

    SettingsScreenView *m_view;
    QWidget *m_content;
    LifeGuard m_guard;
    bool m_buildQueued = false;
    bool m_builtWide = false;
    bool m_deletingAccount = false;
    // While the text size slider is held, rebuilding the page would take it
    // from under the pointer: the rebuild waits for its release.
    QSlider *m_textSizeSlider = nullptr;
    bool m_buildAfterDrag = false;
    FormTextField *m_nameField = nullptr;
    FormTextField *m_handleField = nullptr;
    FormTextField *m_bioField = nullptr;
    FormTextField *m_statusField = nullptr;
};
