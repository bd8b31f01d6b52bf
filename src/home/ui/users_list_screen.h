#pragma once

#include <QString>
#include <QWidget>

#include <optional>

// The home screen of a signed-in user. For now it greets the user; the list of
// conversations comes with a later version.
class UsersListScreen : public QWidget
{
    Q_OBJECT
public:
    UsersListScreen(
        qint64 myId, QString myName, std::optional<QString> myAvatarUrl, QWidget *parent = nullptr);

    qint64 myId() const { return m_myId; }
    const QString &myName() const { return m_myName; }
    const std::optional<QString> &myAvatarUrl() const { return m_myAvatarUrl; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_myId;
    QString m_myName;
    std::optional<QString> m_myAvatarUrl;
};
