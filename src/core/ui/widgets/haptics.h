#pragma once

// Haptics need no widget: they live in core/app, where logic can reach them.
#include "core/app/haptics.h"
