#include "security_services.h"

#include "api_client.h"
#include "app_context.h"
#include "e2ee_manager.h"

void installSecurityServices(AppContext &context)
{
    if (context.findService<E2eeManager>())
        return;
    auto *e2ee = new E2eeManager(context.secureStore());
    // The client outlives the manager: higher services go before the core ones.
    ApiClient *api = &context.api();
    e2ee->setProfileLookup([api](qint64 userId) { return api->getProfile(userId); });
    context.addService(e2ee);
}
