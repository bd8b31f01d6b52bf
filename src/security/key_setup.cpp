/*
 * Puts a device's key pair into use: stores a private key received as text, derives or makes the
 * public key, sends it to the server and records the outcome in the "has_keys" preference.
 * publishKeys clears and sets that flag around the request, and retryPublication reads it to
 * decide whether the key has to be sent again.
 */
#include "security/key_setup.h"

#include "core/app/app_context.h"
#include "core/net/api_client.h"
#include "core/session/session.h"
#include "platform/preferences.h"
#include "security/e2ee_manager.h"
#include "security/security_log.h"
#include "security/security_services.h"

#include <QDebug>

QCoro::Task<bool> KeySetup::adoptReceivedKey(AppContext *context, QString keyText)
{
    if (!E2eeManager::decodePrivateKeyText(keyText)) {
        qCWarning(
            lcSecurity, "KeySetup: the received key is not a 32-byte key in base64; new keys will be made");
        co_return false;
    }
    co_await e2eeManager(*context).storePrivateKey(keyText);
    co_return true;
}

QCoro::Task<void> KeySetup::publishKeys(AppContext *context, std::optional<QByteArray> privateKey)
{
    Preferences &preferences = context->preferences();
    // Cleared first: whatever happens below, "true" must mean "the server has it".
    preferences.setBool(QLatin1String(kHasKeysPreference), false);
    QByteArray publicKey;
    // A given key is only turned into its public half, not stored, so the caller must have stored
    // it already.
    if (privateKey)
        publicKey = E2eeManager::publicKeyFor(*privateKey);
    else
        publicKey = co_await e2eeManager(*context).generateAndStoreKeyPair();
    // If the request throws, the line that sets the flag is not reached.
    co_await context->api().setPublicKey(QString::fromLatin1(publicKey.toBase64()));
    preferences.setBool(QLatin1String(kHasKeysPreference), true);
}

QCoro::Task<bool> KeySetup::retryPublication(AppContext *context)
{
    const Preferences &preferences = context->preferences();
    // A flag that was never written counts as "not published".
    if (!Session::read(preferences).myId
        || preferences.getBool(QLatin1String(kHasKeysPreference)).value_or(false))
        co_return false;
    try {
        const std::optional<QByteArray> privateKey = co_await e2eeManager(*context).storedPrivateKey();
        // Passing an empty key on would make publishKeys create a new pair, so the retry ends
        // here.
        if (!privateKey) {
            qCWarning(
                lcSecurity, "KeySetup: no private key on this device; keys are made at the next sign-in");
            co_return false;
        }
        co_await publishKeys(context, privateKey);
        qCInfo(lcSecurity, "KeySetup: the public key was published");
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote()
            << "KeySetup: the public key could not be published:" << QString::fromUtf8(e.what());
    }
    co_return false;
}
