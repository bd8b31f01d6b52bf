#pragma once

#include "core/net/api_client.h"
#include "profile/serial_save.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class AppContext;
class PinDialog;
class QWidget;

// The state and operations of a PrivacySettingsScreen: the three privacy
// choices the server keeps, anonymous mode, and the app lock with its PIN.
// A switch shows the new value at once; a refusal from the server puts it
// back to what the server last accepted and says why.
class PrivacySettingsScreenView : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kEveryone = "everyone";
    static constexpr const char *kNobody = "nobody";

    PrivacySettingsScreenView(AppContext &context, QWidget *screen);

    AppContext &context() const { return m_context; }
    bool isAppLocked() const { return m_isAppLocked; }
    bool isAnonymous() const { return m_isAnonymous; }
    bool showOnline() const { return m_showOnline; }
    bool showReadReceipts() const { return m_showReadReceipts; }
    QString allowCalls() const { return m_allowCalls; }
    bool loading() const { return m_loading; }
    // A privacy or anonymous-mode change is still on its way to the server.
    bool saving() const;

    QCoro::Task<void> load();
    void setShowOnline(bool value);
    void setShowReadReceipts(bool value);
    void setAllowCalls(const QString &value);
    // Sends the three choices as they are now; one request at a time.
    void savePrivacy();
    void setAnonymous(bool value);
    QCoro::Task<void> toggleAppLock(bool value);
    // The PIN dialogs: true once a PIN was stored, or the stored one typed.
    QCoro::Task<bool> askNewPin();
    QCoro::Task<bool> confirmPin();

signals:
    void changed();
    void snack(const QString &message, bool isError);

private:
    struct Choices
    {
        bool showOnline = true;
        bool showReadReceipts = true;
        QString allowCalls = QString::fromLatin1(kEveryone);
    };

    bool shown() const;
    Choices current() const;
    void show(const Choices &choices);
    void onPrivacySaved(const Choices &sent, const ApiClient::Outcome &outcome, bool superseded);
    void onAnonymousSaved(bool sent, const ApiClient::Outcome &outcome, bool superseded);
    QCoro::Task<void> storePin(QPointer<PinDialog> dialog, QString pin);
    QCoro::Task<bool> verifyUser();

    AppContext &m_context;
    QPointer<QWidget> m_screen;
    bool m_isAppLocked = false;
    bool m_isAnonymous = false;
    bool m_showOnline = true;
    bool m_showReadReceipts = true;
    QString m_allowCalls = QString::fromLatin1(kEveryone);
    bool m_loading = true;
    // What the server last accepted: a refused change goes back to it.
    Choices m_accepted;
    bool m_acceptedAnonymous = false;
    SerialSave m_privacySave;
    SerialSave m_anonymousSave;
};
