#pragma once

#include "core/app/app_settings_provider.h"
#include "core/ui/theme/app_theme.h"

#include <QLatin1StringView>

// The theme the app starts with, in either brightness: what screen pictures
// and pixel checks are taken against.
inline void applyDefaultTheme(Brightness brightness = Brightness::light)
{
    AppTheme::apply(AppTheme::build(QColor::fromRgba(AppSettingsProvider::kDefaultSeedColor), brightness));
}

// The brightness as picture names spell it.
inline QLatin1StringView shadeName(Brightness brightness)
{
    return brightness == Brightness::dark ? QLatin1StringView("dark") : QLatin1StringView("light");
}
