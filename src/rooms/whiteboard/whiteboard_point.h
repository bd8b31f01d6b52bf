#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QPointF>

class JsonWriter;

// A point of the board, in board units (logical pixels at zoom 1.0, origin at
// the board's top-left before panning); also used as a vector for moves.
// A value that never changes: moves and resizes put new points in place of
// old ones, so a copy of an object never changes with its source.
class WhiteboardPoint
{
public:
    constexpr WhiteboardPoint() = default;
    constexpr WhiteboardPoint(double x, double y)
        : x_(x)
        , y_(y)
    {
    }

    constexpr double x() const { return x_; }
    constexpr double y() const { return y_; }

    constexpr WhiteboardPoint operator+(WhiteboardPoint other) const { return { x_ + other.x_, y_ + other.y_ }; }
    constexpr WhiteboardPoint operator-(WhiteboardPoint other) const { return { x_ - other.x_, y_ - other.y_ }; }
    constexpr bool operator==(const WhiteboardPoint &) const = default;

    QPointF toPointF() const { return { x_, y_ }; }

    // {"x": …, "y": …}, each coordinate rounded to two decimals first.
    void toJson(JsonWriter &writer) const;
    QByteArray toJson() const;

    // "x" and "y" as numbers, integers accepted; missing or null is 0.0.
    // Throws WhiteboardParseError for a coordinate of another JSON type.
    static WhiteboardPoint fromJson(const QJsonObject &object);

    // The coordinate as peers receive it: formatted with exactly two
    // decimals and read back (12.345678 → 12.35, 1.005 → 1.0, as the stored
    // double lies just below 1.005). Applied on every write; the stored
    // point keeps its full precision.
    static double roundedForWire(double coordinate);

private:
    double x_ = 0;
    double y_ = 0;
};
