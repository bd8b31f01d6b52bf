#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class AppContext;

// The home screen of a signed-in user. For now it greets the user and opens
// the settings; the list of conversations comes with a later version.
class UsersListScreen : public QWidget
{
    Q_OBJECT
public:
    UsersListScreen(AppContext &context, qint64 myId, QString myName, std::optional<QString> myAvatarUrl,
        QWidget *parent = nullptr);

    qint64 myId() const { return m_myId; }
    const QString &myName() const { return m_myName; }
    const std::optional<QString> &myAvatarUrl() const { return m_myAvatarUrl; }

    // Pushes the settings page (by name, with this screen's sign-out).
    void openSettings();
    // Signs out on this device and, while this screen is shown, replaces the
    // whole stack with the login screen.
    void logout();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppContext &m_context;
    qint64 m_myId;
    QString m_myName;
    std::optional<QString> m_myAvatarUrl;
};
