#pragma once

#include <algorithm>

// A selection in a rich-text document: base is where it was started, extent
// where it ends (the cursor). Positions are UTF-16 code units. Both negative
// means the editor holds no selection at all.
struct RichTextSelection
{
    int base = 0;
    int extent = 0;

    int start() const { return std::min(base, extent); }
    int end() const { return std::max(base, extent); }
    int length() const { return end() - start(); }
    bool isValid() const { return base >= 0 && extent >= 0; }
    bool isCollapsed() const { return base == extent; }

    static RichTextSelection none() { return { -1, -1 }; }
    static RichTextSelection collapsed(int position) { return { position, position }; }

    bool operator==(const RichTextSelection &) const = default;
};
