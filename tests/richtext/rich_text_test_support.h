/*
 * Gives gtest readable failure output for rich text deltas and selections, and builds deltas from
 * JSON literals so that tests can state documents as text.
 */
#pragma once

#include "richtext/rich_text_delta.h"

#include <ostream>

// Failures print documents as their JSON.
inline void PrintTo(const RichTextDelta &delta, std::ostream *out)
{
    *out << delta.toJson().toStdString();
}

inline RichTextDelta delta(const char *json)
{
    return RichTextDelta::fromJson(QString::fromUtf8(json));
}

#include "richtext/rich_text_selection.h"

inline void PrintTo(const RichTextSelection &selection, std::ostream *out)
{
    *out << "{" << selection.base << ", " << selection.extent << "}";
}
