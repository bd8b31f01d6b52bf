#pragma once

#include "core/app/core_routes.h"

class AppContext;

// Replaces the whole stack of the root navigator (navigatorKey) with the
// context's status screen. False, with nothing shown, while no root
// navigator exists.
bool showStatusScreen(AppContext &context, const StatusScreenArguments &arguments);

// Makes the REST error mapping of the context's client show the status
// screen (maintenance, ban, revoked session) on the root navigator.
void connectStatusScreen(AppContext &context);
