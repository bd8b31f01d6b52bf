/*
 * Assembles the registry number from its bytes, lowest first, so the host's byte order plays no
 * part.
 */
#include "runner/system_theme.h"

std::optional<bool> darkTitleBarFor(const std::optional<RegistryValue> &appsUseLightTheme)
{
    if (!appsUseLightTheme || appsUseLightTheme->type != kRegistryDwordType
        || appsUseLightTheme->data.size() != 4) {
        return std::nullopt;
    }
    const auto &bytes = appsUseLightTheme->data;
    // The top byte is made unsigned before its shift; as an int, 0x80 or more would run into the
    // sign bit.
    const std::uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
    return value == 0;
}
