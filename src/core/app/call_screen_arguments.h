#pragma once

// The old include path; the arguments live with their route now.
#include "core/app/core_routes.h"
