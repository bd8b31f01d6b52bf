/*
 * Applies the theme from the settings, sets the client's locale and turns links into screens.
 * build() runs again when the settings or the language change and fades to a new theme if its key
 * differs. initState() starts the link handling: handleDeepLink() looks a target up over the
 * network, then pushes a screen on the root navigator or shows the join dialog. Links that meet a
 * locked app wait in m_heldLinks until the unlock. Methods that wait for the network check a
 * LifeGuard afterwards, before they touch members.
 */
#include "core/ui/shell/messenger_app_view.h"

#include "core/app/app_context.h"
#include "core/app/app_lock_state.h"
#include "core/app/app_settings_provider.h"
#include "core/app/core_routes.h"
#include "core/app/deep_link.h"
#include "core/app/deep_link_source.h"
#include "core/app/first_frame.h"
#include "core/app/group_join_status.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/core_log.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/navigator_key.h"
#include "core/ui/navigation/open_interactive_room.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/theme/app_theme.h"
#include "platform/preferences.h"

#include <QApplication>
#include <QColor>
#include <QWidget>
#include <QDebug>
#include <QJsonArray>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVariantAnimation>

namespace {

// The dialog's result is not used.
QCoro::Task<void> showDialogOn(QPointer<Navigator> navigator, QWidget *content)
{
    // With no navigator to take it, the content would have no owner and leak.
    if (!navigator) {
        delete content;
        co_return;
    }
    co_await navigator->showDialog(content);
}

constexpr QRgb kRequestSentPurple = 0xFF9C27B0;
constexpr QRgb kRequestPendingOrange = 0xFFFF9800;

// The chat of a group found by its link, opened as an ordinary member.
ChatScreenArguments groupChatOf(const QJsonObject &group)
{
    const QJsonValue avatar = group.value(QLatin1String("avatar_url"));
    ChatScreenArguments chat;
    chat.groupId = json::intOr(group, QLatin1StringView("id"));
    chat.title = json::textOr(group, QLatin1StringView("name"), QString());
    if (avatar.isString())
        chat.avatarUrl = avatar.toString();
    chat.isGroup = true;
    chat.isChannel = json::isTrueOrOne(group.value(QLatin1String("is_channel")));
    chat.role = QStringLiteral("member");
    return chat;
}

// Settings that decide the theme; the same key means the same theme.
QString themeKey(const AppSettingsProvider &settings, Brightness brightness)
{
    // Dark with seed 0xFF2196F3 and a font delta of 0 gives "dark|4280391411|0". A setting that
    // affects the theme must be part of this key, or build() will not notice its change.
    return QStringLiteral("%1|%2|%3")
        .arg(brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"))
        .arg(settings.seedColor().rgba())
        .arg(settings.fontSizeDelta());
}

} // namespace

MessengerAppView::MessengerAppView(
    AppContext &context, MainWindow *window, DeepLinkSource *links, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_window(window)
    , m_links(links)
{
    // The constructor only connects. The owner calls build() once, puts the first page on the
    // navigator and then calls initState(), so that a link's screen lands above that page.
    connect(&context.appSettings(), &AppSettingsProvider::changed, this, &MessengerAppView::build);
    connect(&context.locale(), &LocaleProvider::changed, this, &MessengerAppView::build);
    connect(&context.service<AppLockState>(), &AppLockState::unlocked, this,
        [this] { detach(handleHeldLinks(), QStringLiteral("MessengerAppView: held deep links")); });
    // A lock left without an unlock ends with a sign-out: nobody may follow its links.
    connect(
        &context.service<AppLockState>(), &AppLockState::abandoned, this, [this] { m_heldLinks.clear(); });
}

MessengerAppView::~MessengerAppView()
{
    dispose();
}

void MessengerAppView::initState()
{
    detach(initDeepLinksGuarded(), QStringLiteral("MessengerAppView: deep links"));
    // The write waits for the disk: it comes after the first frame.
    m_context.firstFrame().after(this, [this] { resetBadgeCount(); });
}

void MessengerAppView::dispose()
{
    // Disconnecting also resets the stored connection, so a second call, such as the destructor's
    // after an explicit one, does nothing.
    if (m_linkSubscription)
        disconnect(m_linkSubscription);
}

void MessengerAppView::build()
{
    const AppSettingsProvider &settings = m_context.appSettings();
    const AppTheme target = AppTheme::fromSettings(settings);
    const QString key = themeKey(settings, target.brightness());
    // A key contains two separators and so is never empty once set: an empty one marks the first
    // call, which applies the theme without a fade and installs the locale.
    const bool first = m_appliedThemeKey.isEmpty();
    // The settings also change for reasons unrelated to the theme, such as swapped panels;
    // comparing keys keeps those from restarting the fade.
    if (key != m_appliedThemeKey) {
        m_appliedThemeKey = key;
        applyTheme(target, !first);
    }
    if (m_window)
        m_window->setWindowTitle(QStringLiteral("Velmora"));
    if (first)
        installFrameLocale();
}

void MessengerAppView::applyTheme(const AppTheme &target, bool animate)
{
    // Two running fades would overwrite each other's theme, so the old one stops first. Stopped
    // before its end it does not emit finished(), so it has to be released here; deleteLater()
    // keeps it valid if the call came from one of its own signals.
    if (m_themeAnimation) {
        m_themeAnimation->stop();
        m_themeAnimation->deleteLater();
        m_themeAnimation = nullptr;
    }
    if (!animate) {
        AppTheme::apply(target);
        return;
    }
    // From whatever is on screen now, also the middle of a running change.
    const AppTheme from = AppTheme::current();
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kThemeAnimationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Both themes are captured by value, so this fade keeps its end points whatever the settings
    // do meanwhile; t = 0.5 is the point halfway between them.
    connect(animation, &QVariantAnimation::valueChanged, this,
        [from, target](const QVariant &t) { AppTheme::apply(AppTheme::lerp(from, target, t.toDouble())); });
    connect(animation, &QVariantAnimation::finished, this, [this, animation, target] {
        AppTheme::apply(target);
        // Clears the member only while it still refers to this fade, so that a newer one is not
        // forgotten.
        if (m_themeAnimation == animation)
            m_themeAnimation = nullptr;
        animation->deleteLater();
    });
    m_themeAnimation = animation;
    animation->start();
}

bool MessengerAppView::isThemeAnimating() const
{
    return m_themeAnimation != nullptr;
}

QLocale MessengerAppView::frameLocale(const QLocale &system)
{
    // The system's region is replaced by a fixed one: en_GB becomes en_US, and de_DE, which has no
    // case, becomes ru_RU.
    switch (system.language()) {
    case QLocale::English:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    case QLocale::Uzbek:
        return QLocale(QLocale::Uzbek, QLocale::Uzbekistan);
    case QLocale::Tajik:
        return QLocale(QLocale::Tajik, QLocale::Tajikistan);
    default:
        return QLocale(QLocale::Russian, QLocale::Russia);
    }
}

void MessengerAppView::installFrameLocale()
{
    const QLocale locale = frameLocale(QLocale::system());
    QLocale::setDefault(locale);
    // The default locale works without an application object, but a translator can only be
    // installed on one.
    if (!QCoreApplication::instance())
        return;
    auto *translator = new QTranslator(this);
    // Loading fails when Qt has no translation file for the locale; Qt's own texts then stay as
    // they are in the source.
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        m_qtTranslator = translator;
    } else {
        delete translator;
    }
}

void MessengerAppView::resetBadgeCount()
{
    // The counter is not worth stopping for: a failed write is logged, and the exception does not
    // reach the code that runs the first-frame callbacks.
    try {
        m_context.preferences().setInt(QStringLiteral("unread_notifications_count"), 0);
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "MessengerAppView: Ошибка удаления Badge:" << e.what();
    }
}

QCoro::Task<void> MessengerAppView::initDeepLinksGuarded()
{
    // Started through detach(), with no caller left to catch an exception, so it ends here as a
    // log entry.
    try {
        co_await initDeepLinks();
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "MessengerAppView: Deep link init error:" << e.what();
    }
}

QCoro::Task<void> MessengerAppView::initDeepLinks()
{
    if (!m_links)
        co_return;
    // The link the program was started with is dealt with before the subscription to later ones
    // begins.
    if (const std::optional<QUrl> initial = m_links->initialLink())
        detach(handleDeepLinkGuarded(*initial), QStringLiteral("MessengerAppView: a deep link"));
    m_linkSubscription
        = connect(m_links, &DeepLinkSource::linkReceived, this, &MessengerAppView::onLinkReceived);
}

void MessengerAppView::onLinkReceived(const QUrl &link)
{
    // Starts a separate task for the link without waiting for earlier ones; only held links are
    // handled strictly in turn.
    detach(handleDeepLinkGuarded(link), QStringLiteral("MessengerAppView: a deep link"));
}

// The link is taken by value because a coroutine's frame keeps its parameters: a reference to the
// signal's argument could dangle after the first wait.
QCoro::Task<void> MessengerAppView::handleDeepLinkGuarded(QUrl link)
{
    try {
        co_await handleDeepLink(link);
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "MessengerAppView: deep link failed:" << e.what();
    }
}

// True means that the link is stored and the caller must stop. The unlock runs the link again from
// the start, including its network lookup.
bool MessengerAppView::holdWhileLocked(const QUrl &link)
{
    if (!m_context.service<AppLockState>().isLocked())
        return false;
    m_heldLinks.append(link);
    return true;
}

QCoro::Task<void> MessengerAppView::handleHeldLinks()
{
    // The lock is tested on each round: a link that meets a new lock goes back to the end of the
    // list, and without the test the loop would take it out and put it back endlessly.
    const LifeGuard self(this);
    // One after another: a later link's screen must land above an earlier one's.
    while (self.alive() && !m_heldLinks.isEmpty() && !m_context.service<AppLockState>().isLocked())
        co_await handleDeepLinkGuarded(m_heldLinks.takeFirst());
}

QCoro::Task<void> MessengerAppView::handleDeepLink(QUrl link)
{
    const LifeGuard self(this);
    AppContext &context = m_context;
    if (holdWhileLocked(link))
        co_return;
    // Unlike a locked app, a missing user or navigator drops the link for good.
    if (!context.session().myId || !navigatorKey().currentState())
        co_return;

    const DeepLink target = DeepLink::parse(link);
    switch (target.kind) {
    case DeepLink::Kind::none:
        co_return;
    case DeepLink::Kind::stickerPack:
        // A pack is opened by the link's argument alone, so there is no wait and nothing to check
        // again.
        navigatorKey().currentState()->push(
            context.screens().create<StickerPackRoute>(StickerPackScreenArguments { target.argument }));
        co_return;
    case DeepLink::Kind::user: {
        const std::optional<QJsonObject> user = co_await context.api().getUserByHandle(target.argument);
        // Fetched after the wait, since the root navigator may have changed or gone during the
        // request.
        Navigator *navigator = navigatorKey().currentState();
        const std::optional<qint64> userId
            = user ? json::optInt(*user, QLatin1StringView("id")) : std::nullopt;
        // The order matters: alive() comes first because the last test uses members, and
        // holdWhileLocked() comes last because it stores the link, which should happen only when
        // the link would otherwise open a screen.
        if (!self.alive() || !navigator || !userId || holdWhileLocked(link))
            co_return;
        navigator->push(context.screens().create<UserProfileRoute>(UserProfileScreenArguments { *userId }));
        co_return;
    }
    case DeepLink::Kind::group:
        break;
    }

    const std::optional<QJsonObject> group = co_await context.api().getGroupByHandle(target.argument);
    // The app may have been locked during the request, so the lock is tested again here and after
    // the next one; otherwise a screen could appear over the lock.
    if (!self.alive() || !group || !navigatorKey().currentState() || holdWhileLocked(link))
        co_return;
    const qint64 groupId = json::intOr(*group, QLatin1StringView("id"));
    // An interactive room opens without the membership test that follows for ordinary groups.
    if (target.interactive) {
        openInteractiveRoom(*navigatorKey().currentState(), context, groupId,
            json::textOr(*group, QLatin1StringView("name"), QStringLiteral("Комната")));
        co_return;
    }

    const QJsonArray myGroups = co_await context.api().getMyGroups();
    Navigator *navigator = navigatorKey().currentState();
    if (!self.alive() || !navigator || holdWhileLocked(link))
        co_return;
    // An entry without an id gives an empty optional, which equals no number and so does not count
    // as a match.
    const bool member = std::any_of(myGroups.begin(), myGroups.end(), [&](const QJsonValue &item) {
        return json::optInt(item.toObject(), QLatin1StringView("id")) == groupId;
    });
    if (!member) {
        showJoinGroupDialog(navigator->host(), *group);
        co_return;
    }
    navigator->push(context.screens().create<ChatRoute>(groupChatOf(*group)));
}

void MessengerAppView::showJoinGroupDialog(QWidget *context, QJsonObject group)
{
    // Prefers the navigator around the given widget and falls back to the root one, also when
    // context is null.
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator)
        navigator = navigatorKey().currentState();
    if (!navigator)
        return;
    // Shared by all attempts made from this one dialog. The callback and each running join hold a
    // reference, so it survives the dialog's closing.
    auto session = std::make_shared<JoinDialogSession>();
    // Copied before group is moved into the arguments below, since the chat is later built from
    // it.
    session->group = group;
    JoinGroupDialogArguments arguments { std::move(group), {} };
    const LifeGuard self(this);
    // The dialog may outlive this object, so the guard is checked before a join starts.
    arguments.onJoin = [this, self, session](QWidget *dialog, const QString &password) {
        if (self.alive())
            detach(joinFromDialog(session, dialog, password), QStringLiteral("MessengerAppView: join"));
    };
    QWidget *dialog = m_context.screens().create<JoinGroupDialogRoute>(arguments);
    detach(showDialogOn(navigator, dialog), QStringLiteral("MessengerAppView: the join dialog"));
}

QCoro::Task<void> MessengerAppView::joinFromDialog(
    std::shared_ptr<JoinDialogSession> session, QPointer<QWidget> dialog, QString password)
{
    const LifeGuard self(this);
    const QString trimmed = password.trimmed();
    // Blank input means no password at all: "  " is sent as nullopt, " abc " as "abc".
    const std::optional<QString> given = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    // The group's numeric id serves as the invite code: 42 becomes "42".
    const QString inviteCode = QString::number(json::intOr(session->group, QLatin1StringView("id")));
    try {
        const QJsonObject answer = co_await m_context.api().joinGroup(inviteCode, given);
        if (!self.alive())
            co_return;
        // The dialog may have been closed during the request, in which case the QPointer is null.
        // Closing comes before the status is looked at, so it happens for a pending request as
        // well as for a joined group.
        if (dialog) {
            if (Navigator *shownBy = Navigator::of(dialog))
                shownBy->closeOverlay(dialog);
        }
        Navigator *navigator = navigatorKey().currentState();
        if (!navigator)
            co_return;
        const GroupJoinStatus status = groupJoinStatus(answer);
        if (status == GroupJoinStatus::joined) {
            // Two quick confirmations can both be answered with "joined"; the flag lets the first
            // open the chat and keeps the second from pushing it again.
            if (session->chatOpened)
                co_return;
            session->chatOpened = true;
            navigator->push(m_context.screens().create<ChatRoute>(groupChatOf(session->group)));
            co_return;
        }
        // A status without a text of its own ends here without a message.
        const std::optional<QString> request = groupJoinRequestText(status);
        if (!request)
            co_return;
        const std::optional<QString> message = groupJoinMessage(answer);
        // The server's message wins over the built-in text. It is shown from the navigator's host
        // because the dialog is closed by now.
        showSnack(navigator->host(), message.value_or(*request),
            QColor::fromRgba(status == GroupJoinStatus::requestSent ? kRequestSentPurple : kRequestPendingOrange));
    } catch (const std::exception &e) {
        // An exception from joinGroup() skips the closing above, so the dialog is left open under
        // the error message.
        qCInfo(lcCore).noquote() << "MessengerAppView: joining by a link failed:" << e.what();
        if (!self.alive())
            co_return;
        if (Navigator *navigator = navigatorKey().currentState())
            showSnack(navigator->host(), QStringLiteral("Ошибка при вступлении. Проверьте пароль или параметры доступа."),
                true);
    }
}
