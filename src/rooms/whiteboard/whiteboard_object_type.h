#pragma once

#include <QLatin1StringView>
#include <QStringView>

#include <array>
#include <optional>

// The six kinds of board object. The value names are also the objects' JSON
// "type" texts and the names of the drawing tools; the order is the index
// order peers and tools count in.
enum class WhiteboardObjectType {
    freehand,
    line,
    arrow,
    rectangle,
    circle,
    text,
};

namespace whiteboard_type {

inline constexpr std::array<QLatin1StringView, 6> names = {
    QLatin1StringView("freehand"),
    QLatin1StringView("line"),
    QLatin1StringView("arrow"),
    QLatin1StringView("rectangle"),
    QLatin1StringView("circle"),
    QLatin1StringView("text"),
};

inline QLatin1StringView name(WhiteboardObjectType type)
{
    return names[std::size_t(type)];
}

inline std::optional<WhiteboardObjectType> fromName(QStringView name)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == names[i])
            return WhiteboardObjectType(i);
    }
    return std::nullopt;
}

} // namespace whiteboard_type
