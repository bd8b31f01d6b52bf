#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class AppContext;
class QWidget;

// The state of the user's settings page, without widgets: who is signed in,
// the home screen's own sign-out, and the texts in the UI language.
// changed() fires when the UI language changes.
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
};
