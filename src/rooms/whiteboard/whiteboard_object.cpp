/*
 * Turns board objects into JSON and back. Both directions handle the common fields here and hand
 * over to the concrete class through a virtual call for the rest. When reading, the type text
 * picks the class, an empty object of it is created, and the fields are filled in one by one. Any
 * field that breaks the format throws, so a caller gets either a complete object or none.
 */
#include "rooms/whiteboard/whiteboard_object.h"

#include "core/net/json_writer.h"
#include "rooms/whiteboard/whiteboard_arrow.h"
#include "rooms/whiteboard/whiteboard_circle.h"
#include "rooms/whiteboard/whiteboard_freehand.h"
#include "rooms/whiteboard/whiteboard_json.h"
#include "rooms/whiteboard/whiteboard_line.h"
#include "rooms/whiteboard/whiteboard_parse_error.h"
#include "rooms/whiteboard/whiteboard_rectangle.h"
#include "rooms/whiteboard/whiteboard_text.h"

namespace {

// There is no default label, so compilers can warn when a new kind has no case.
std::unique_ptr<WhiteboardObject> makeObject(WhiteboardObjectType type)
{
    switch (type) {
    case WhiteboardObjectType::freehand:
        return std::make_unique<WhiteboardFreehand>();
    case WhiteboardObjectType::line:
        return std::make_unique<WhiteboardLine>();
    case WhiteboardObjectType::arrow:
        return std::make_unique<WhiteboardArrow>();
    case WhiteboardObjectType::rectangle:
        return std::make_unique<WhiteboardRectangle>();
    case WhiteboardObjectType::circle:
        return std::make_unique<WhiteboardCircle>();
    case WhiteboardObjectType::text:
        return std::make_unique<WhiteboardText>();
    }
    // Reached only by a value outside the enum; fromName() yields none, so fromJson can use the
    // result unchecked.
    return nullptr;
}

} // namespace

void WhiteboardObject::toJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.key("id").string(id);
    writer.key("sender_id").integer(senderId);
    writer.key("sender_name").string(senderName);
    writer.key("type").string(QString(whiteboard_type::name(type())));
    writer.key("color").unsignedInteger(color);
    writer.key("stroke_width").real(strokeWidth);
    // A kind that leaves this key out reads back as not filled, the default in fromJson.
    if (canBeFilled())
        writer.key("is_filled").boolean(filled_);
    writer.key("fill_color").unsignedInteger(fillColor);
    // Has to stay between the common keys and endObject(), so that the kind's keys land in the
    // same JSON object.
    writeOwnFields(writer);
    writer.endObject();
}

QByteArray WhiteboardObject::toJson() const
{
    JsonWriter writer;
    toJson(writer);
    return writer.take();
}

std::unique_ptr<WhiteboardObject> WhiteboardObject::fromJson(const QJsonObject &object)
{
    using namespace whiteboard_json;
    // Comes first because the class must be known before there is an object to fill.
    const QString typeName = requiredText(object, QLatin1StringView("type"));
    const std::optional<WhiteboardObjectType> type = whiteboard_type::fromName(typeName);
    if (!type)
        throw WhiteboardParseError(QStringLiteral("Unknown whiteboard object type: ") + typeName);

    // Held by a unique_ptr from the start, so a throw from any reader below frees the object.
    std::unique_ptr<WhiteboardObject> result = makeObject(*type);
    result->id = requiredText(object, QLatin1StringView("id"));
    result->senderId = integer(object, QLatin1StringView("sender_id"), 0);
    result->senderName = text(object, QLatin1StringView("sender_name"), QStringLiteral("Peer"));
    // Needs the namespace: inside this class plain "color" finds the data member before the
    // function.
    result->color = whiteboard_json::color(object, QLatin1StringView("color"), 0xFF000000);
    result->strokeWidth = number(object, QLatin1StringView("stroke_width"), 4.0);
    // Read (and so checked) for every kind; kept only where it means something.
    result->setFilled(boolean(object, QLatin1StringView("is_filled"), false));
    result->fillColor = whiteboard_json::color(object, QLatin1StringView("fill_color"), 0);
    result->readOwnFields(object);
    return result;
}
