#pragma once

#include "rooms/whiteboard/whiteboard_object.h"

// A text placed with its top-left at `position`, laid out without a width
// limit. Its box is measured in the default family at regular weight; it
// is drawn bold in its own family, so the drawn text may reach slightly
// beyond the box. An empty text draws nothing but keeps a box one line
// high, so it can still be selected.
class WhiteboardText : public WhiteboardObject
{
public:
    static constexpr double kMinResizedFontSize = 8;
    static constexpr double kMaxResizedFontSize = 120;

    WhiteboardObjectType type() const override { return WhiteboardObjectType::text; }

    WhiteboardPoint position;
    QString text;
    // Logical pixels, fractional.
    double fontSize = 16.0;
    // "Default" means the platform's default family.
    QString fontFamily = QStringLiteral("Default");

    std::unique_ptr<WhiteboardObject> copy() const override;
    WhiteboardRect bounds() const override;
    // Inside the box grown by the tolerance on every side.
    bool hitTest(WhiteboardPoint point, double tolerance) const override;
    void translate(WhiteboardPoint delta) override;
    // Any handle changes the font size by a quarter of the drag (dx + dy),
    // kept within 8 to 120; the position stays.
    void resizeByHandle(int handle, WhiteboardPoint delta) override;
    void paint(QPainter &painter) const override;

protected:
    void writeOwnFields(JsonWriter &writer) const override;
    void readOwnFields(const QJsonObject &object) override;
};
