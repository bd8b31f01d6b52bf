#include "security/local_sign_out.h"

#include "core/app/app_context.h"
#include "core/net/socket_provider.h"
#include "core/store/message_store_service.h"
#include "platform/preferences.h"
#include "security/e2ee_manager.h"

void signOutLocally(AppContext &context)
{
    // A socket left open keeps the account online for its peers and brings
    // its live frames to whoever sits at the login screen.
    context.socket().disconnect();
    // A context made without the end-to-end layer has no cache to empty.
    if (E2eeManager *manager = context.findService<E2eeManager>())
        manager->clearKeyCache();
    context.messageStore().clearAll();
    context.preferences().clear();
}
