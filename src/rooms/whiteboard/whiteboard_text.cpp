/*
 * Measures, hit-tests, resizes, draws and serialises a text from its stored position, font size
 * and family. The box is not stored: bounds() lays the text out afresh on each call, so a hit test
 * follows every change of text or size at the cost of one layout. Writing and reading use the same
 * four keys.
 */
#include "rooms/whiteboard/whiteboard_text.h"

#include "core/net/json_writer.h"
#include "rooms/whiteboard/whiteboard_json.h"
#include "rooms/whiteboard/whiteboard_text_layout.h"

#include <QPainter>

#include <algorithm>

std::unique_ptr<WhiteboardObject> WhiteboardText::copy() const
{
    return std::make_unique<WhiteboardText>(*this);
}

WhiteboardRect WhiteboardText::bounds() const
{
    const QSizeF size = WhiteboardTextLayout(text, QString(), fontSize, QFont::Normal).size();
    return { position.x(), position.y(), position.x() + size.width(), position.y() + size.height() };
}

bool WhiteboardText::hitTest(WhiteboardPoint point, double tolerance) const
{
    const WhiteboardRect box = bounds();
    return point.x() >= box.left - tolerance && point.x() <= box.right + tolerance
        && point.y() >= box.top - tolerance && point.y() <= box.bottom + tolerance;
}

void WhiteboardText::translate(WhiteboardPoint delta)
{
    position = position + delta;
}

void WhiteboardText::resizeByHandle(int handle, WhiteboardPoint delta)
{
    if (handle < 0 || handle > 3)
        return;
    // A drag of (10, 6) adds 4, so 16 becomes 20, while (8, -8) cancels out. A size outside the
    // range is pulled into it even by a zero drag.
    fontSize = std::clamp(fontSize + (delta.x() + delta.y()) / 4, kMinResizedFontSize, kMaxResizedFontSize);
}

void WhiteboardText::paint(QPainter &painter) const
{
    if (text.isEmpty())
        return;
    const WhiteboardTextLayout layout(text, fontFamily, fontSize, QFont::Bold);
    // The layout draws its glyphs with the painter's pen, so this is what colours the text.
    painter.setPen(QColor::fromRgba(color));
    layout.draw(painter, position.toPointF());
}

void WhiteboardText::writeOwnFields(JsonWriter &writer) const
{
    position.toJson(writer.key("position"));
    writer.key("text").string(text);
    writer.key("font_size").real(fontSize);
    writer.key("font_family").string(fontFamily);
}

void WhiteboardText::readOwnFields(const QJsonObject &object)
{
    using namespace whiteboard_json;
    // The position is required; the other keys, when missing, fall back to the values a new object
    // starts with.
    position = WhiteboardPoint::fromJson(requiredObject(object, QLatin1StringView("position")));
    text = whiteboard_json::text(object, QLatin1StringView("text"), QString());
    fontSize = number(object, QLatin1StringView("font_size"), 16.0);
    fontFamily = whiteboard_json::text(object, QLatin1StringView("font_family"), QStringLiteral("Default"));
}
