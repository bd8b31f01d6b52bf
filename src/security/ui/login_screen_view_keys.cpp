// The key set-up that follows a successful sign-in or registration: this
// device keeps (or gets) the private key, and the server gets its public key.
#include "security/ui/login_screen_view.h"

#include "core/app/app_context.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/net/api_error.h"
#include "core/ui/navigation/navigator.h"
#include "security/e2ee_manager.h"
#include "security/key_setup.h"
#include "security/security_log.h"
#include "security/security_services.h"
#include "security/ui/device_link_dialog.h"
#include "security/ui/key_restore_choice_dialog.h"
#include "security/ui/phrase_restore_dialog.h"

#include <QDebug>
#include <QUuid>

// A registration, or a device that already holds a key, goes straight to publishKeys(). Only a
// sign-in without a stored key asks for a transfer; when the choice is skipped or the transfer
// brings nothing, privateKey stays unset and publishKeys() still runs with nullopt.
QCoro::Task<void> LoginScreenView::setUpKeys(bool isLogin)
{
    const LifeGuard guard(m_screen);
    try {
        // A local pointer taken before the first suspension, so the later storing and publishing
        // steps need not reach the context through the view.
        AppContext *context = &m_context;
        std::optional<QByteArray> privateKey = co_await e2eeManager(*context).storedPrivateKey();
        if (!privateKey && isLogin) {
            // Leaving by exception skips publishKeys() as well, so a sign-in whose screen closed
            // during the key read is not given new keys before the user could choose a transfer.
            if (!Navigator::mounted(guard, m_screen))
                throw std::runtime_error("the login screen is no longer shown");
            const std::optional<QString> choice = co_await askKeyRestoreMode();
            std::optional<QString> received;
            if (choice == QLatin1String(KeyRestoreChoiceDialog::kQr) && Navigator::mounted(guard, m_screen))
                received = co_await linkByQr();
            else if (choice == QLatin1String(KeyRestoreChoiceDialog::kSeed)
                && Navigator::mounted(guard, m_screen))
                received = co_await restoreFromPhraseDialog();
            // A text that is no 32-byte key counts as a failed transfer: new keys.
            if (received && co_await KeySetup::adoptReceivedKey(context, *received))
                privateKey = E2eeManager::decodePrivateKeyText(*received);
        }
        co_await KeySetup::publishKeys(context, privateKey);
    } catch (const ApiError &error) {
        qCWarning(lcSecurity).noquote()
            << "LoginScreen: the public key was not published, it is sent again at the next "
               "sign-in or start:"
            << error.message();
    } catch (const std::exception &error) {
        // Logged and not passed on, so a failed key set-up does not break off the coroutine that
        // awaits this one.
        qCWarning(lcSecurity).noquote()
            << "LoginScreen: Ошибка генерации ключей:" << QString::fromUtf8(error.what());
    }
}

QCoro::Task<std::optional<QString>> LoginScreenView::askKeyRestoreMode()
{
    Navigator *navigator = this->navigator();
    if (!navigator)
        co_return std::nullopt;
    const QVariant choice = co_await navigator->showDialog(new KeyRestoreChoiceDialog, false);
    // A dialog closed without a value yields an invalid QVariant. toString() would turn that into
    // an empty text, which would look like a choice that was made.
    if (!choice.isValid())
        co_return std::nullopt;
    co_return choice.toString();
}

QCoro::Task<std::optional<QString>> LoginScreenView::restoreFromPhraseDialog()
{
    Navigator *navigator = this->navigator();
    if (!navigator)
        co_return std::nullopt;
    const QVariant keyText = co_await navigator->showDialog(new PhraseRestoreDialog(&m_context), false);
    if (!keyText.isValid())
        co_return std::nullopt;
    co_return keyText.toString();
}

// Only the public half of the temporary pair goes to the server, under a fresh session id; the
// dialog receives the same id and the whole pair to finish the exchange.
QCoro::Task<std::optional<QString>> LoginScreenView::linkByQr()
{
    const LifeGuard guard(m_screen);
    AppContext *context = &m_context;
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Must stay a local until the dialog is built: its public key is read for the request first,
    // and std::move hands the pair over afterwards.
    X25519KeyPair temporary = E2eeManager::newKeyPair();
    // A failed init goes unnoticed: polling then never sees a key and the user cancels.
    co_await context->api().initDeviceSync(sessionId, QString::fromLatin1(temporary.publicKey.toBase64()));
    // The request suspends, so the screen is checked again before its navigator is looked up.
    if (!Navigator::mounted(guard, m_screen))
        co_return std::nullopt;
    Navigator *navigator = Navigator::of(m_screen);
    if (!navigator)
        co_return std::nullopt;
    const QVariant keyText = co_await navigator->showDialog(
        new DeviceLinkDialog(*context, sessionId, std::move(temporary)), false);
    if (!keyText.isValid())
        co_return std::nullopt;
    co_return keyText.toString();
}
