/*
 * Holds the state of the recovery form and runs its operations as coroutines. Joining friends'
 * parts and importing a key file only fill in the phrase. submitRecovery checks the input, has the
 * server change the password and passes a successful answer to completeRecovery, which restores
 * the key, signs the user in and publishes the public key. The view may be destroyed while an
 * operation waits, so a LifeGuard is checked before the view's state is used again.
 */
#include "security/ui/account_recovery_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/session/session.h"
#include "core/ui/navigation/navigator.h"
#include "platform/file_dialogs.h"
#include "platform/secure_store.h"
#include "security/e2ee_manager.h"
#include "security/key_recovery_error.h"
#include "security/key_setup.h"
#include "security/security_log.h"
#include "security/security_services.h"
#include "security/ui/friend_parts_dialog.h"
#include "security/ui/pin_entry_dialog.h"

#include <QDebug>

namespace {

constexpr int kPhraseWords = 12;

// What the device checks before anything is sent: the server changes the
// password as soon as it accepts, so a phrase that cannot restore the key
// here must never reach it.
bool restorablePhrase(const QString &phrase)
{
    // Normalising first leaves single spaces between the words, so split() counts words: two words
    // with two spaces between them give 2 parts, not 3.
    return KeyRecoveryService::isValidPhrase(phrase)
        && KeyRecoveryService::normalizePhrase(phrase).split(QLatin1Char(' ')).size() == kPhraseWords;
}

} // namespace

AccountRecoveryScreenView::AccountRecoveryScreenView(AppContext &context, QWidget *screen)
    : QObject(screen)
    , m_context(context)
    , m_screen(screen)
{
    connect(&m_context.locale(), &LocaleProvider::changed, this, &AccountRecoveryScreenView::changed);
}

QString AccountRecoveryScreenView::t(const char *key) const
{
    return m_context.locale().translate(QLatin1String(key));
}

Navigator *AccountRecoveryScreenView::navigator() const
{
    // Null without a screen, so callers have to test the result before using it.
    return m_screen ? Navigator::of(m_screen) : nullptr;
}

void AccountRecoveryScreenView::togglePasswordHidden()
{
    m_passwordHidden = !m_passwordHidden;
    Q_EMIT changed();
}

void AccountRecoveryScreenView::setLoading(bool loading)
{
    // An unchanged state must not emit changed, which would rebuild the screen for nothing.
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT changed();
}

void AccountRecoveryScreenView::showError(const QString &message)
{
    // Without a navigator there is no page to show the message on, so it is dropped.
    if (navigator())
        Q_EMIT errorShown(message);
}

QCoro::Task<void> AccountRecoveryScreenView::submitRecovery()
{
    if (m_isLoading)
        co_return;
    // Local copies, since the fields can be edited during the request: the key must be restored
    // from the same phrase whose hash the server accepted.
    const QString handle = m_handle.trimmed();
    const QString phrase = m_phrase.trimmed();
    const QString newPassword = m_newPassword.trimmed();
    if (handle.isEmpty() || phrase.isEmpty() || newPassword.isEmpty()) {
        showError(t("fill_fields"));
        co_return;
    }
    if (!restorablePhrase(phrase)) {
        qCWarning(
            lcSecurity, "AccountRecoveryScreen: the phrase is not a valid 12-word phrase; nothing sent");
        showError(t("recovery_error"));
        co_return;
    }

    setLoading(true);
    const LifeGuard guard(this);
    // The context outlives the view, so this pointer can still be used when the view is gone after
    // a co_await.
    AppContext *context = &m_context;
    std::optional<qint64> signedInAs;
    bool failed = false;
    try {
        const QJsonObject answer = co_await context->api().recoverAccount(
            handle, KeyRecoveryService::hashPhrase(phrase), newPassword);
        if (answer.value(QLatin1String("status")).toString() == QLatin1String("success"))
            signedInAs = co_await completeRecovery(context, answer, handle, phrase);
    } catch (const std::exception &error) {
        qCWarning(lcSecurity).noquote()
            << "AccountRecoveryScreen: recovery failed:" << QString::fromUtf8(error.what());
        // Only noted here, because showing the error needs the view and the guard has not been
        // checked yet.
        failed = true;
    }
    // If the screen was closed meanwhile, the recovery has still run to its end and its results
    // are stored; only the display is skipped.
    if (!guard.alive())
        co_return;
    if (failed)
        showError(t("recovery_error"));
    setLoading(false);
    // navigator() is dereferenced below without a null test, so this check has to come first.
    if (!signedInAs || !Navigator::mounted(guard, m_screen))
        co_return;
    Q_EMIT snack(t("recovery_success"));
    navigator()->pushAndRemoveAll(m_context.screens().create<UsersListRoute>());
}

// Works on its arguments and not on the view's members, so it can finish after the view is gone.
// The key comes before the token and the session: if restoreFromPhrase throws, neither of them is
// written, and the caller reports a failed recovery.
QCoro::Task<qint64> AccountRecoveryScreenView::completeRecovery(
    AppContext *context, QJsonObject answer, QString handle, QString phrase)
{
    const QJsonValue token = answer.value(QLatin1String("token"));
    const std::optional<qint64> userId = json::toInt(answer.value(QLatin1String("user_id")));
    // Without both nobody can be signed in; the key stays as it was.
    if (!token.isString() || token.toString().isEmpty() || !userId || *userId <= 0)
        throw std::runtime_error("the answer carries no token or no user id");

    co_await keyRecovery(*context).restoreFromPhrase(phrase);
    co_await context->secureStore().write(Session::kTokenKey, token.toString());
    // As a sign-in: the socket, deep links and the next start read these.
    Session { *userId, handle, QString() }.write(context->preferences());
    // Has its own try block because the password is changed and the session written by now; a
    // failed publication must not count as a failed recovery.
    try {
        // Reads back the key restored above. Without a key, publishKeys would make a new pair and
        // the restored one would be lost.
        const std::optional<QByteArray> privateKey = co_await e2eeManager(*context).storedPrivateKey();
        co_await KeySetup::publishKeys(context, privateKey);
    } catch (const std::exception &error) {
        // "has_keys" stays false, so the next start publishes the key again.
        qCWarning(lcSecurity).noquote()
            << "AccountRecoveryScreen: the public key was not published, it is sent again at the next start:"
            << QString::fromUtf8(error.what());
    }
    co_return *userId;
}

QCoro::Task<void> AccountRecoveryScreenView::assembleFriendParts()
{
    Navigator *navigator = this->navigator();
    if (!navigator)
        co_return;
    const LifeGuard guard(this);
    // A navigator is found only through a screen, so m_screen is not null here.
    const QVariant joined = co_await navigator->showDialog(new FriendPartsDialog(m_screen->width()), true);
    // An invalid value means the dialog closed without a result; the phrase entered so far then
    // stays.
    if (!guard.alive() || !joined.isValid())
        co_return;
    m_phrase = joined.toString();
    Q_EMIT phraseFilled(m_phrase);
    // The page may have left its navigator while the dialog was open, so it is looked up again.
    if (this->navigator())
        Q_EMIT snack(QStringLiteral("Мастер-ключ успешно воссоздан!"));
}

// Picks and reads a file, asks for the PIN, then decrypts. The phrase changes only when the last
// step succeeds, and sending it is left to the user.
QCoro::Task<void> AccountRecoveryScreenView::importKeyFile()
{
    const LifeGuard guard(this);
    AppContext *context = &m_context;
    QString fileText;
    try {
        const std::optional<QString> path
            = co_await context->fileDialogs().openFile(t("recovery_title"), QString());
        // A cancelled file dialog gives no path and ends the import without a message.
        if (!guard.alive() || !path || path->isEmpty())
            co_return;
        fileText = KeyRecoveryService::readKeyFile(*path);
    } catch (const KeyRecoveryError &error) {
        // The file exists but cannot be read, or is far too large for a key file.
        if (guard.alive())
            showError(QStringLiteral("Ошибка импорта файла: ") + error.message());
        co_return;
    } catch (const std::exception &error) {
        if (guard.alive())
            showError(QStringLiteral("Ошибка импорта файла: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    // Checked before the PIN dialog, so nobody is asked for the PIN of an empty file.
    if (fileText.trimmed().isEmpty()) {
        showError(QStringLiteral("Не удалось прочитать выбранный файл восстановления."));
        co_return;
    }

    Navigator *navigator = this->navigator();
    if (!navigator)
        co_return;
    const QVariant pinValue = co_await navigator->showDialog(new PinEntryDialog, true);
    if (!guard.alive() || !pinValue.isValid())
        co_return;
    const QString pin = pinValue.toString().trimmed();

    // No co_await follows, so the guard is not checked again.
    setLoading(true);
    try {
        const QString phrase = KeyRecoveryService::decryptWithPin(fileText, pin);
        m_phrase = phrase;
        Q_EMIT phraseFilled(phrase);
        if (this->navigator())
            Q_EMIT snack(QStringLiteral("Мастер-ключ успешно дешифрован и загружен!"));
    } catch (const KeyRecoveryError &) {
        // A wrong PIN and a damaged file share one message. The exception comes before m_phrase is
        // assigned, so the previous phrase stays.
        showError(QStringLiteral("Неверный PIN-код или поврежденный файл восстановления."));
    }
    setLoading(false);
}
