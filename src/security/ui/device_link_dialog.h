#pragma once

#include "security/e2ee_manager.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class AppContext;
class ClockTimer;

// The new device's side of linking, shown by sign-in: the device link code
// as a QR code with the fingerprint of this session's temporary key, and a
// wait that polls the server until the old device has sent the key. It
// closes with the received private key text, or empty on "Отмена" or a
// failure. Not dismissible by a tap outside.
class DeviceLinkDialog : public QWidget
{
    Q_OBJECT
public:
    DeviceLinkDialog(
        AppContext &context, QString sessionId, X25519KeyPair temporary, QWidget *parent = nullptr);
    ~DeviceLinkDialog() override;

    const QString &sessionId() const { return m_sessionId; }
    // The QR text: "qorv_sync:" and the session id.
    QString linkCode() const;
    void cancel();

    // How often the server is asked; tests shorten it.
    static int pollIntervalMs();
    static void setPollIntervalMs(int ms);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> poll();
    void finish(const QVariant &result);

    AppContext &m_context;
    QString m_sessionId;
    X25519KeyPair m_temporary;
    ClockTimer *m_timer = nullptr;
    bool m_done = false;
};
