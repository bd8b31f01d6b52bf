#pragma once

#include "rooms/whiteboard/whiteboard_object_type.h"
#include "rooms/whiteboard/whiteboard_point.h"
#include "rooms/whiteboard/whiteboard_rect.h"

#include <QByteArray>
#include <QJsonObject>
#include <QRgb>
#include <QString>

#include <memory>
#include <span>

class JsonWriter;
class QPainter;

// One object of the shared whiteboard. The board list owns its objects, the
// undo history owns copies; identity across the room is `id`, never the
// object's address. Objects are mutable: geometry and style change in place
// (points by replacement, never in place).
//
// Wire form (toJson), keys in this order:
//   "id", "sender_id", "sender_name", "type", "color", "stroke_width",
//   "is_filled" (rectangle and circle only), "fill_color", then the kind's
//   own keys: "points" (freehand); "start", "end" (line, arrow, rectangle,
//   circle); "position", "text", "font_size", "font_family" (text).
// Colours are 32-bit ARGB values written as non-negative integers;
// "stroke_width" and "font_size" always as floating-point numbers ("4.0");
// point coordinates rounded to two decimals (WhiteboardPoint).
//
// Geometry is in board units. Handles are the corners of bounds():
// 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; any other value
// means no handle.
class WhiteboardObject
{
public:
    virtual ~WhiteboardObject() = default;
    WhiteboardObject &operator=(const WhiteboardObject &) = delete;

    virtual WhiteboardObjectType type() const = 0;

    QString id;
    qint64 senderId = 0;
    QString senderName;
    QRgb color = 0xFF000000;
    double strokeWidth = 4.0;
    QRgb fillColor = 0;

    // Only rectangles and circles are ever filled: on every other kind the
    // flag stays false whatever is set.
    bool isFilled() const { return filled_; }
    void setFilled(bool filled) { filled_ = filled && canBeFilled(); }

    void toJson(JsonWriter &writer) const;
    QByteArray toJson() const;

    // A new object of the same class with the same values.
    virtual std::unique_ptr<WhiteboardObject> copy() const = 0;

    // The object of the class named by "type". Throws WhiteboardParseError
    // when a required key is missing, a key holds another JSON type, or the
    // type is none of the six ("Unknown whiteboard object type: <type>").
    static std::unique_ptr<WhiteboardObject> fromJson(const QJsonObject &object);

    virtual WhiteboardRect bounds() const = 0;
    // Whether `point` lies on the object, within `tolerance` board units.
    virtual bool hitTest(WhiteboardPoint point, double tolerance) const = 0;
    virtual void translate(WhiteboardPoint delta) = 0;
    // As if the corner `handle` of bounds() were dragged by `delta`.
    virtual void resizeByHandle(int handle, WhiteboardPoint delta) = 0;
    // Draws the object in board units: the painter carries the board's
    // pan and zoom.
    virtual void paint(QPainter &painter) const = 0;

protected:
    WhiteboardObject() = default;
    WhiteboardObject(const WhiteboardObject &) = default;

    virtual bool canBeFilled() const { return false; }
    // The kind's own keys, after "fill_color".
    virtual void writeOwnFields(JsonWriter &writer) const = 0;
    virtual void readOwnFields(const QJsonObject &object) = 0;

private:
    bool filled_ = false;
};

// The board in stacking order (later objects on top).
using WhiteboardObjects = std::span<const std::unique_ptr<WhiteboardObject>>;
