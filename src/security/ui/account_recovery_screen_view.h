#pragma once

#include "security/key_recovery_service.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AppContext;
class Navigator;
class QWidget;

// The state and operations of an AccountRecoveryScreen, without widgets: the
// account's handle, the recovery phrase (typed, opened from a PIN-sealed key
// file or put together from the friends' three parts) and the new password;
// the recovery request and, once the server accepts, the key restored from
// the phrase and the user signed in on this device as a sign-in would.
class AccountRecoveryScreenView : public QObject
{
    Q_OBJECT
public:
    // screen: the page whose navigator shows the view's dialogs and messages.
    AccountRecoveryScreenView(AppContext &context, QWidget *screen);

    bool isLoading() const { return m_isLoading; }
    bool passwordHidden() const { return m_passwordHidden; }
    const QString &handle() const { return m_handle; }
    const QString &phrase() const { return m_phrase; }
    const QString &newPassword() const { return m_newPassword; }

    // The texts as typed; none of them is a change to show.
    void setHandle(const QString &text) { m_handle = text; }
    void setPhrase(const QString &text) { m_phrase = text; }
    void setNewPassword(const QString &text) { m_newPassword = text; }
    void togglePasswordHidden();

    // The text of a key in the UI language.
    QString t(const char *key) const;

    QCoro::Task<void> submitRecovery();
    // Puts the phrase of a PIN-sealed key file into the phrase field; sends nothing.
    QCoro::Task<void> importKeyFile();
    QCoro::Task<void> assembleFriendParts();
    // A red message, when the screen is still shown.
    void showError(const QString &message);

signals:
    void changed();
    // The phrase was filled in for the user: the field shows it.
    void phraseFilled(const QString &phrase);
    void errorShown(const QString &message);
    void snack(const QString &message);

private:
    Navigator *navigator() const;
    void setLoading(bool loading);
    // The steps after the server accepted: the key from the phrase, the
    // token, the session and the public key. Needs only the context, so that
    // what the server already did is completed on this device even when the
    // screen closes meanwhile. Throws when the answer cannot sign anyone in.
    static QCoro::Task<qint64> completeRecovery(
        AppContext *context, QJsonObject answer, QString handle, QString phrase);

    AppContext &m_context;
    QPointer<QWidget> m_screen;
    QString m_handle;
    QString m_phrase;
    QString m_newPassword;
    bool m_isLoading = false;
    bool m_passwordHidden = true;
};
