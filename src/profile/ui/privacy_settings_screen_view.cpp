/*
 * Keeps the values behind the privacy page, loads them from the profile and the local preferences,
 * and carries each change to the server or the secure store. A setter changes its value, emits
 * changed(), then queues a send; the completion handler either records the accepted value or rolls
 * back to the last accepted one. The app lock works the other way round: its value moves only
 * after the PIN work has succeeded. Since replies and dialogs can finish after the page is gone,
 * coroutines and callbacks test a LifeGuard before they touch members, and shown() before they
 * report to the user.
 */
#include "profile/ui/privacy_settings_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/ui/navigation/navigator.h"
#include "platform/local_user_verification.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "profile/profile_log.h"
#include "profile/ui/pin_dialog.h"

#include <QDebug>
#include <QJsonObject>

#include <stdexcept>

namespace {

const QString kAppLocked = QStringLiteral("is_app_locked");
const QString kAnonymous = QStringLiteral("is_anonymous");
const QString kAppPin = QStringLiteral("app_pin");

// A flag of the profile; absent (or null) means on. Any other type throws.
bool flagOf(const QJsonObject &profile, QLatin1StringView key)
{
    const QJsonValue value = profile.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isBool())
        throw std::runtime_error(QStringLiteral("\"%1\" is not a boolean").arg(key).toStdString());
    return value.toBool();
}

// Who may call, as the page offers it: "contacts" (and anything it does not
// know) shows as everyone.
QString callsOf(const QJsonObject &profile)
{
    const QJsonValue value = profile.value(QLatin1String("allow_calls"));
    if (value.isUndefined() || value.isNull())
        return QString::fromLatin1(PrivacySettingsScreenView::kEveryone);
    if (!value.isString())
        throw std::runtime_error("\"allow_calls\" is not a text");
    return value.toString() == QLatin1String(PrivacySettingsScreenView::kNobody)
        ? QString::fromLatin1(PrivacySettingsScreenView::kNobody)
        : QString::fromLatin1(PrivacySettingsScreenView::kEveryone);
}

// A separate coroutine, so that sendThrough() can hand back a ready refusal as a task. It has the
// same form as a server refusal and takes the same path through the completion handlers.
QCoro::Task<ApiClient::Outcome> clientClosed()
{
    co_return ApiClient::Outcome { false, QStringLiteral("ApiClient: closed") };
}

// A send that may run after the page has closed: it holds the client
// weakly, and sends nothing once the client is gone.
template <typename Call> SerialSave::Send sendThrough(ApiClient &api, Call call)
{
    // The lambda returns a task with plain return and is not a coroutine itself, so its captures
    // are needed only until the call has produced that task. The client is tested when the send
    // starts, which may be well after it was queued.
    return [client = QPointer<ApiClient>(&api), call]() -> QCoro::Task<ApiClient::Outcome> {
        if (!client)
            return clientClosed();
        return call(*client);
    };
}

} // namespace

PrivacySettingsScreenView::PrivacySettingsScreenView(AppContext &context, QWidget *screen)
    : QObject(screen)
    , m_context(context)
    , m_screen(screen)
{ }

// True while the screen exists and a Navigator can be found for it. The QPointer is tested first,
// as it turns null once the screen is destroyed.
bool PrivacySettingsScreenView::shown() const
{
    return m_screen && Navigator::of(m_screen);
}

bool PrivacySettingsScreenView::saving() const
{
    return m_privacySave.running() || m_anonymousSave.running();
}

PrivacySettingsScreenView::Choices PrivacySettingsScreenView::current() const
{
    return { m_showOnline, m_showReadReceipts, m_allowCalls };
}

void PrivacySettingsScreenView::show(const Choices &choices)
{
    m_showOnline = choices.showOnline;
    m_showReadReceipts = choices.showReadReceipts;
    m_allowCalls = choices.allowCalls;
}

// The server's part comes first and is skipped without a session id; the local flags follow in
// either case. If the page is no longer shown by then, m_loading stays true and changed() is not
// emitted.
QCoro::Task<void> PrivacySettingsScreenView::load()
{
    const LifeGuard guard(this);
    if (const std::optional<qint64> myId = m_context.session().myId) {
        const QJsonObject profile = co_await m_context.api().getProfile(*myId);
        if (!guard.alive())
            co_return;
        if (!profile.isEmpty() && shown()) {
            // The fields are assigned one by one, so a bad one keeps those before it. With
            // show_online false and show_read_receipts a text, m_showOnline becomes false, and the
            // other two keep the values they had before the load.
            try {
                m_showOnline = flagOf(profile, QLatin1StringView("show_online"));
                m_showReadReceipts = flagOf(profile, QLatin1StringView("show_read_receipts"));
                m_allowCalls = callsOf(profile);
            } catch (const std::exception &e) {
                qCWarning(lcProfile).noquote()
                    << "Ошибка загрузки настроек конфиденциальности: " + QString::fromUtf8(e.what());
            }
            // Runs after a parse failure too, so the rollback point equals what the page displays
            // from here on.
            m_accepted = current();
        }
    }
    if (!shown())
        co_return;
    const Preferences &preferences = m_context.preferences();
    // A preference that was never written reads as off.
    m_isAppLocked = preferences.getBool(kAppLocked).value_or(false);
    m_isAnonymous = preferences.getBool(kAnonymous).value_or(false);
    m_acceptedAnonymous = m_isAnonymous;
    m_loading = false;
    Q_EMIT changed();
}

void PrivacySettingsScreenView::setShowOnline(bool value)
{
    detach(hapticConfirm(), QStringLiteral("PrivacySettingsScreen: haptic"));
    m_showOnline = value;
    Q_EMIT changed();
    savePrivacy();
}

void PrivacySettingsScreenView::setShowReadReceipts(bool value)
{
    detach(hapticConfirm(), QStringLiteral("PrivacySettingsScreen: haptic"));
    m_showReadReceipts = value;
    Q_EMIT changed();
    savePrivacy();
}

// An empty text is no choice: it is dropped before the haptic, the state change and the send.
void PrivacySettingsScreenView::setAllowCalls(const QString &value)
{
    if (value.isEmpty())
        return;
    detach(hapticConfirm(), QStringLiteral("PrivacySettingsScreen: haptic"));
    m_allowCalls = value;
    Q_EMIT changed();
    savePrivacy();
}

void PrivacySettingsScreenView::savePrivacy()
{
    // The choices are copied now, because the send may start later, when the members already hold
    // a newer change. The same copy goes to the completion handler, which must record what was
    // sent and not what is current.
    const Choices sent = current();
    const LifeGuard guard(this);
    m_privacySave.submit(sendThrough(m_context.api(),
                             [sent](ApiClient &api) {
                                 return api.updatePrivacy(
                                     sent.allowCalls, sent.showOnline, sent.showReadReceipts);
                             }),
        [this, guard, sent](const ApiClient::Outcome &outcome, bool superseded) {
            if (guard.alive())
                onPrivacySaved(sent, outcome, superseded);
        });
}

void PrivacySettingsScreenView::onPrivacySaved(
    const Choices &sent, const ApiClient::Outcome &outcome, bool superseded)
{
    // Acceptance counts even when a newer change is waiting, since the server now holds these
    // values. Say online status is switched off and accepted, then read receipts are switched off
    // and refused: the rollback gives online off and receipts on.
    if (outcome.accepted) {
        m_accepted = sent;
        return;
    }
    if (!shown())
        return;
    Q_EMIT snack(outcome.error, true);
    // A newer change is on its way and speaks for the switches.
    if (superseded)
        return;
    // All three choices go back together, because one request carries them all.
    show(m_accepted);
    Q_EMIT changed();
}

void PrivacySettingsScreenView::setAnonymous(bool value)
{
    detach(hapticConfirm(), QStringLiteral("PrivacySettingsScreen: haptic"));
    m_isAnonymous = value;
    // The preference is written before the server answers, so a refusal has to restore it as well
    // as the member; onAnonymousSaved() does both.
    m_context.preferences().setBool(kAnonymous, value);
    Q_EMIT changed();
    const LifeGuard guard(this);
    m_anonymousSave.submit(
        sendThrough(m_context.api(), [value](ApiClient &api) { return api.toggleAnonymous(value); }),
        [this, guard, value](const ApiClient::Outcome &outcome, bool superseded) {
            if (guard.alive())
                onAnonymousSaved(value, outcome, superseded);
        });
}

void PrivacySettingsScreenView::onAnonymousSaved(
    bool sent, const ApiClient::Outcome &outcome, bool superseded)
{
    if (outcome.accepted) {
        m_acceptedAnonymous = sent;
        return;
    }
    if (shown())
        Q_EMIT snack(outcome.error, true);
    // With a newer value queued, neither the preference nor the switch is touched, as both already
    // hold that newer value. Its own outcome settles them.
    if (superseded)
        return;
    // The local copy follows what the server applies, shown or not.
    m_context.preferences().setBool(kAnonymous, m_acceptedAnonymous);
    if (!shown())
        return;
    m_isAnonymous = m_acceptedAnonymous;
    Q_EMIT changed();
}

// Turning the lock on stores a PIN first and sets the flag second, so a cancelled dialog or a
// failed write leaves the lock off. Turning it off needs verifyUser(), then removes the PIN, then
// clears the flag.
QCoro::Task<void> PrivacySettingsScreenView::toggleAppLock(bool value)
{
    const LifeGuard guard(this);
    detach(hapticConfirm(), QStringLiteral("PrivacySettingsScreen: haptic"));
    AppContext &context = m_context;
    if (value) {
        const bool stored = co_await askNewPin();
        if (!guard.alive())
            co_return;
        if (stored) {
            context.preferences().setBool(kAppLocked, true);
            if (shown())
                m_isAppLocked = true;
        }
        // Emitted after a cancel or failure too: m_isAppLocked is then unchanged, and a control
        // that has already moved can be set back from it.
        Q_EMIT changed();
        co_return;
    }
    const bool verified = co_await verifyUser();
    if (!guard.alive())
        co_return;
    if (verified) {
        try {
            co_await context.secureStore().remove(kAppPin);
        } catch (const std::exception &e) {
            // The lock stays on: a PIN left behind must not outlive a lock
            // that reads as off.
            qCWarning(lcProfile).noquote() << "PrivacySettingsScreen: the PIN was not removed:" << e.what();
            if (guard.alive() && shown())
                Q_EMIT snack(QString::fromUtf8(e.what()), true);
            if (guard.alive())
                Q_EMIT changed();
            co_return;
        }
        if (!guard.alive())
            co_return;
        context.preferences().setBool(kAppLocked, false);
        if (shown())
            m_isAppLocked = false;
    }
    Q_EMIT changed();
}

// Chooses between the platform's own check and the PIN dialog. An error while asking for platform
// support counts as no support and leads to the PIN; an error or refusal in the platform check
// itself gives false, without a second try by PIN.
QCoro::Task<bool> PrivacySettingsScreenView::verifyUser()
{
    const LifeGuard guard(this);
    LocalUserVerification &verification = m_context.service<LocalUserVerification>();
    bool platform = false;
    try {
        // Device support is asked for only if biometrics are not available; either one is enough.
        platform = co_await verification.canCheckBiometrics() || co_await verification.isDeviceSupported();
    } catch (const std::exception &e) {
        qCWarning(lcProfile).noquote() << "Auth error: " + QString::fromUtf8(e.what());
    }
    if (!guard.alive())
        co_return false;
    // This stands after the handler and not inside it, because C++ does not allow co_await in a
    // catch block.
    if (!platform)
        co_return co_await confirmPin();
    try {
        co_return co_await verification.authenticate(
            m_context.locale().translate(QStringLiteral("unlock")), VerificationOptions {});
    } catch (const std::exception &e) {
        qCWarning(lcProfile).noquote() << "Auth error: " + QString::fromUtf8(e.what());
    }
    co_return false;
}

// Opens the dialog and waits for its result, which storePin() supplies once the write has ended. A
// dialog closed without a result gives false, as an empty QVariant converts to false.
QCoro::Task<bool> PrivacySettingsScreenView::askNewPin()
{
    Navigator *navigator = m_screen ? Navigator::of(m_screen) : nullptr;
    if (!navigator)
        co_return false;
    auto *dialog = new PinDialog(m_context.locale(), QStringLiteral("pin_setup"), QStringLiteral("save"));
    connect(dialog, &PinDialog::submitted, this, [this, dialog](const QString &pin) {
        // A PIN of another length is ignored and the dialog stays open.
        if (pin.size() == PinDialog::kPinLength)
            detach(storePin(dialog, pin), QStringLiteral("PrivacySettingsScreen: PIN"));
    });
    const QVariant result = co_await navigator->showDialog(dialog, false);
    co_return result.toBool();
}

// The PIN is taken by value, since the signal's reference would not last across the write. The
// dialog is held weakly because it may be closed meanwhile; the PIN is then still stored, but
// there is nothing left to close.
QCoro::Task<void> PrivacySettingsScreenView::storePin(QPointer<PinDialog> dialog, QString pin)
{
    const LifeGuard guard(this);
    bool stored = false;
    try {
        co_await m_context.secureStore().write(kAppPin, pin);
        stored = true;
    } catch (const std::exception &e) {
        qCWarning(lcProfile).noquote() << "PrivacySettingsScreen: the PIN was not stored:" << e.what();
        if (guard.alive() && shown())
            Q_EMIT snack(QString::fromUtf8(e.what()), true);
    }
    if (!dialog)
        co_return;
    // A failed write closes the dialog as well, with false, so askNewPin() ends and the lock is
    // not turned on.
    if (Navigator *navigator = Navigator::of(dialog))
        navigator->closeOverlay(dialog, stored);
}

QCoro::Task<bool> PrivacySettingsScreenView::confirmPin()
{
    const LifeGuard guard(this);
    std::optional<QString> stored;
    try {
        stored = co_await m_context.secureStore().read(kAppPin);
    } catch (const std::exception &e) {
        // Without the stored PIN nothing can be checked: the lock stays.
        qCWarning(lcProfile).noquote() << "PrivacySettingsScreen: the PIN cannot be read:" << e.what();
        if (guard.alive() && shown())
            Q_EMIT snack(QString::fromUtf8(e.what()), true);
        co_return false;
    }
    if (!stored)
        co_return true;
    if (!guard.alive())
        co_return false;
    Navigator *navigator = m_screen ? Navigator::of(m_screen) : nullptr;
    if (!navigator)
        co_return false;
    auto *dialog = new PinDialog(m_context.locale(), QStringLiteral("enter_pin"), QStringLiteral("ok"));
    const QString pin = *stored;
    // The expected PIN is copied into the handler, which can run many times: a wrong entry only
    // shows a message and leaves the dialog open, and a match closes it with true.
    connect(dialog, &PinDialog::submitted, this, [this, dialog, pin](const QString &typed) {
        if (typed == pin) {
            if (Navigator *shownBy = Navigator::of(dialog))
                shownBy->closeOverlay(dialog, true);
            return;
        }
        Q_EMIT snack(m_context.locale().translate(QStringLiteral("wrong_pin")), true);
    });
    const QVariant result = co_await navigator->showDialog(dialog, false);
    co_return result.toBool();
}
