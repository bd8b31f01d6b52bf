#include "test_routes.h"

void registerAllRoutes(TestServer &server)
{
    registerCoreRoutes(server);
    registerStatusRoutes(server);
    registerStartupRoutes(server);
}
