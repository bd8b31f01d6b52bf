#pragma once

// Registers the screens of accounts and security: the core's status and login
// routes, and the routes of security/security_routes.h.
class ScreenRegistry;

void registerSecurityScreens(ScreenRegistry &screens);
