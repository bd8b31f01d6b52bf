#include "security/security_services.h"

#include "core/app/app_context.h"
#include "core/net/api_client.h"
#include "core/net/socket_provider.h"
#include "core/store/draft_service.h"
#include "core/store/offline_queue_service.h"
#include "security/e2ee_error.h"
#include "security/e2ee_manager.h"
#include "security/group_e2ee_manager.h"
#include "security/key_format.h"
#include "security/key_recovery_service.h"

#include <QObject>

namespace {

QCoro::Task<QString> sealForPeer(E2eeManager *e2ee, QString text, QJsonValue peerPublicKey)
{
    const std::optional<QByteArray> key = parseKeyBytes(peerPublicKey);
    if (!key)
        throw E2eeError(QStringLiteral("the peer's public key cannot be read"));
    co_return co_await e2ee->encryptForPeer(std::move(text), *key);
}

} // namespace

void installSecurityServices(AppContext &context)
{
    if (context.findService<E2eeManager>())
        return;
    auto *e2ee = new E2eeManager(context.secureStore());
    // The client outlives the manager: higher services go before the core ones.
    ApiClient *api = &context.api();
    e2ee->setProfileLookup([api](qint64 userId) { return api->getProfile(userId); });
    context.addService(e2ee);

    // The server's copy of a draft in a sealed conversation is sealed for ourselves.
    context.drafts().setSealForSelf([e2ee](QString text) { return e2ee->sealForSelf(std::move(text)); });
    context.addService(new GroupE2eeManager(
        *e2ee, context.secureStore(), context.api(), context.messageStore(), context.clock()));
    context.addService(new KeyRecoveryService(*e2ee));

    OfflineQueueService &queue = context.offlineQueue();
    queue.setSealForPeer(
        [e2ee](QString text, QJsonValue key) { return sealForPeer(e2ee, std::move(text), std::move(key)); });
    queue.setSealWithGroupKey(&GroupE2eeManager::encryptWithGroupKey);
    queue.attach(context.socket());

    // The drafts and the queue outlive the manager (children of the context
    // go first): from then on nothing seals, rather than a freed manager.
    DraftService *drafts = &context.drafts();
    QObject::connect(e2ee, &QObject::destroyed, drafts, [drafts, queueRef = &queue] {
        drafts->setSealForSelf({});
        queueRef->setSealForPeer({});
    });
}

E2eeManager &e2eeManager(const AppContext &context)
{
    return context.service<E2eeManager>();
}

GroupE2eeManager &groupE2eeManager(const AppContext &context)
{
    return context.service<GroupE2eeManager>();
}

KeyRecoveryService &keyRecovery(const AppContext &context)
{
    return context.service<KeyRecoveryService>();
}
