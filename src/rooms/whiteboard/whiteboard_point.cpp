#include "rooms/whiteboard/whiteboard_point.h"

#include "core/net/json_writer.h"
#include "rooms/whiteboard/whiteboard_json.h"

void WhiteboardPoint::toJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.key("x").real(roundedForWire(x_));
    writer.key("y").real(roundedForWire(y_));
    writer.endObject();
}

QByteArray WhiteboardPoint::toJson() const
{
    JsonWriter writer;
    toJson(writer);
    return writer.take();
}

WhiteboardPoint WhiteboardPoint::fromJson(const QJsonObject &object)
{
    return { whiteboard_json::number(object, QLatin1StringView("x"), 0.0),
        whiteboard_json::number(object, QLatin1StringView("y"), 0.0) };
}

double WhiteboardPoint::roundedForWire(double coordinate)
{
    // Qt's two-digit format rounds the exact binary value, ties away from
    // zero; std::to_chars would round ties to even and differ from peers.
    return QByteArray::number(coordinate, 'f', 2).toDouble();
}
