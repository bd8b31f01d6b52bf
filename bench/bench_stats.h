#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace benchstats {

// The value below which a share `p` (0–1) of the values lie, nearest rank.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index
        = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace benchstats
