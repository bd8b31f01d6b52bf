#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class AppContext;
class AppTheme;
class DeepLinkSource;
class MainWindow;
class QTranslator;
class QVariantAnimation;

// The state of the application's root: the frame (theme with its animated
// change, title, locale of Qt's own texts), the unread badge reset at start
// and the deep links for the whole life of the process.
class MessengerAppView : public QObject
{
    Q_OBJECT
public:
    static constexpr int kThemeAnimationMs = 200;

    MessengerAppView(
        AppContext &context, MainWindow *window, DeepLinkSource *links, QObject *parent = nullptr);
    ~MessengerAppView() override;

    // Starts initDeepLinks() (not awaited) and resets the badge once the
    // context's first frame is out.
    void initState();
    // Ends the deep-link subscription.
    void dispose();
    // Applies the settings' theme (animated after the first time), the
    // title and the frame's locale. Runs again whenever the settings or the
    // UI language change.
    void build();

    QCoro::Task<void> initDeepLinks();
    // Opens what a link points to on the root navigator: a sticker pack, a
    // user's profile, a group's chat or room, or the join dialog. Ignored
    // while nobody is signed in or no root navigator exists; failed lookups
    // do nothing visible. While the app lock stands, links wait and are
    // handled after the unlock, in the order they came: anything opened
    // above the lock screen would be open to whoever sits at the device.
    QCoro::Task<void> handleDeepLink(QUrl link);
    void resetBadgeCount();
    // Shows the join dialog of a group reached by a link (not awaited).
    void showJoinGroupDialog(QWidget *context, QJsonObject group);
    // One join dialog's group and what its answers have done so far.
    struct JoinDialogSession
    {
        QJsonObject group;
        // The button stays pressable while a request runs: however many
        // answers say "joined", the chat opens once.
        bool chatOpened = false;
    };
    // The join dialog's button: joins with the typed password (blank is
    // none), closes the dialog while it is still open and acts on the
    // answer's status; a failure shows the red message and leaves the
    // dialog with its password.
    QCoro::Task<void> joinFromDialog(
        std::shared_ptr<JoinDialogSession> session, QPointer<QWidget> dialog, QString password);

    // The frame's locale: the system's language when it is one of the four
    // (Russian, English, Uzbek, Tajik), else Russian.
    static QLocale frameLocale(const QLocale &system);

    bool isThemeAnimating() const;

private:
    void onLinkReceived(const QUrl &link);
    QCoro::Task<void> handleDeepLinkGuarded(QUrl link);
    QCoro::Task<void> initDeepLinksGuarded();
    // Keeps a link for the unlock; true when the lock stands.
    bool holdWhileLocked(const QUrl &link);
    QCoro::Task<void> handleHeldLinks();
    void applyTheme(const AppTheme &target, bool animate);
    void installFrameLocale();

    AppContext &m_context;
    QPointer<MainWindow> m_window;
    QPointer<DeepLinkSource> m_links;
    QMetaObject::Connection m_linkSubscription;
    QList<QUrl> m_heldLinks;
    QVariantAnimation *m_themeAnimation = nullptr;
    QString m_appliedThemeKey;
    QTranslator *m_qtTranslator = nullptr;
};
