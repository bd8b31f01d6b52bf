#pragma once

#include <optional>

// The exception of type E that f throws, or nullopt when it throws none
// (another type passes through and fails the test).
template <typename E, typename F> std::optional<E> thrown(F &&f)
{
    try {
        f();
    } catch (const E &error) {
        return error;
    }
    return std::nullopt;
}
