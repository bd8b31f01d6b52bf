#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class AppContext;
class SettingsScreenView;

// The user's own settings page: the name, the security card with the pages
// that exist so far, and sign-out. Its key, "settings", is its object name.
// Each entry plays the confirm haptic and pushes its page on the page's own
// navigator.
class SettingsScreen : public QWidget
{
    Q_OBJECT
public:
    SettingsScreen(AppContext &context, qint64 myId, QString myName, std::function<void()> onLogout,
        QWidget *parent = nullptr);

    SettingsScreenView *view() const { return m_view; }
    void build();

    // Signs out on this device (the key store stays), starts the home
    // screen's own sign-out, and replaces the whole stack with the login
    // screen while this page is shown.
    void logout();
    // The password dialog; its save runs SettingsScreenView::savePasswordChange.
    QCoro::Task<void> showChangePasswordDialog();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void queueBuild();
    void open(QWidget *page);

    SettingsScreenView *m_view;
    QWidget *m_content;
    bool m_buildQueued = false;
};
