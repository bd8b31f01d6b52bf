#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// One value as the registry returned it, kept free of Windows headers so the
// decision below is tested on every platform.
struct RegistryValue
{
    std::uint32_t type = 0; // the registry's type code
    std::vector<std::uint8_t> data;
};

// The registry's code for a 32-bit little-endian number.
inline constexpr std::uint32_t kRegistryDwordType = 4;

// Whether the title bar should be dark, from the user's "AppsUseLightTheme":
// dark for 0, light for any other number. An absent value or one of another
// type gives no answer, and the title bar is then left as the system made it.
std::optional<bool> darkTitleBarFor(const std::optional<RegistryValue> &appsUseLightTheme);
