/*
 * Sets up the built-in routes by running one module after another; route() puts the newest first,
 * so where two modules cover the same method and path, the later call wins.
 */
#include "server/test_routes.h"

void registerAllRoutes(TestServer &server)
{
    registerCoreRoutes(server);
    registerAuthRoutes(server);
    registerStatusRoutes(server);
    registerDraftRoutes(server);
    registerStartupRoutes(server);
    registerGroupRoutes(server);
    registerMessageRoutes(server);
    registerUploadRoutes(server);
    registerConversationRoutes(server);
    registerSyncRoutes(server);
    registerMediaRoutes(server);
    registerAccountRoutes(server);
    registerHomeRoutes(server);
    registerGifRoutes(server);
    registerChatRoutes(server);
    registerSearchRoutes(server);
    registerPrivacyRoutes(server);
}
