#pragma once

#include "core/app/status_screen_arguments.h"

class ApiClient;

// Replaces the whole stack of the root navigator (navigatorKey) with the
// status screen. False, with nothing shown, while no root navigator exists.
bool showStatusScreen(const StatusScreenArguments &arguments);

// Makes the REST error mapping of api show the status screen (maintenance,
// ban, revoked session) on the root navigator.
void connectStatusScreen(ApiClient &api);
