#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class AppContext;
class QWidget;

// The state and actions of the recovery methods page. Every visit starts in
// the set-up view; creating the master key posts the phrase's hash and opens
// the methods view. A key whose two halves differ (made by another client and
// received by linking) has no phrase: the methods view then opens without
// the phrase card, the friends' parts and the key file, and the cloud copy
// and the QR transfer, which carry the key itself, stay. The view asks its
// screen for nothing: it shows dialogs on the screen's navigator and says
// when to rebuild with changed().
class RecoveryMethodsScreenView : public QObject
{
    Q_OBJECT
public:
    RecoveryMethodsScreenView(AppContext &context, QWidget *screen, QObject *parent = nullptr);

    AppContext &context() const { return m_context; }
    // The phrase once the master key was set up on this visit.
    const std::optional<QString> &phrase() const { return m_phrase; }
    bool methodsShown() const { return m_methodsShown; }
    bool isBusy() const { return m_busy; }
    QString text(const QString &key) const;

    QCoro::Task<void> createMasterKey();
    QCoro::Task<void> showFriendParts();
    QCoro::Task<void> exportKeyFile();
    QCoro::Task<void> setupCloudSync();
    // The old device's side of linking: opens the scanner page.
    QCoro::Task<void> shareKeyByQr();
    // The scanner's handler. While one code is handled (progress,
    // confirmation, sending) further detections are dropped.
    QCoro::Task<void> onLinkCodeScanned(QStringList codes);
    // The page that scans, while it is open.
    QWidget *scanner() const { return m_scanner; }

    // A floating message for 4 s, red for errors and green otherwise;
    // nothing once the page is gone.
    void showSnack(const QString &text, bool isError);

    static constexpr char kLinkCodePrefix[] = "qorv_sync:";

signals:
    void changed();

private:
    void setBusy(bool busy);
    bool shown() const;
    QCoro::Task<void> transferKey(QString sessionId);

    AppContext &m_context;
    QPointer<QWidget> m_screen;
    QPointer<QWidget> m_scanner;
    std::optional<QString> m_phrase;
    bool m_methodsShown = false;
    bool m_busy = false;
    bool m_handlingCode = false;
};
