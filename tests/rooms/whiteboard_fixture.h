/*
 * Builds whiteboard objects for tests and renders them into in-memory images whose pixels can be
 * read back. The builders set a fixed id and the geometry, stroke width or text a test asks for;
 * other fields keep the object's defaults. Two routes lead to an image: paintObjects goes through
 * WhiteboardPainter, while paintOne applies the transform itself and calls the object's own paint.
 * Both start from opaque white, so the pixel probes can compare with exact white.
 */
#pragma once

#include "rooms/whiteboard/whiteboard_arrow.h"
#include "rooms/whiteboard/whiteboard_circle.h"
#include "rooms/whiteboard/whiteboard_freehand.h"
#include "rooms/whiteboard/whiteboard_line.h"
#include "rooms/whiteboard/whiteboard_painter.h"
#include "rooms/whiteboard/whiteboard_rectangle.h"
#include "rooms/whiteboard/whiteboard_text.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

// Text boxes depend on the default family: pinned to the DejaVu fonts every
// test machine has, so measured sizes are the same everywhere.
class WhiteboardTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"))); }
};

namespace wb {

inline std::unique_ptr<WhiteboardObject> parse(const QByteArray &json)
{
    // Malformed JSON becomes an empty object here, which fromJson refuses, so a typo in a literal
    // surfaces as a WhiteboardParseError.
    return WhiteboardObject::fromJson(QJsonDocument::fromJson(json).object());
}

inline std::unique_ptr<WhiteboardFreehand> freehand(std::initializer_list<WhiteboardPoint> points,
    double strokeWidth = 4)
{
    auto object = std::make_unique<WhiteboardFreehand>();
    object->id = QStringLiteral("f");
    object->points = QList<WhiteboardPoint>(points);
    object->strokeWidth = strokeWidth;
    return object;
}

// The corners are stored as given, not sorted, which lets tests build shapes drawn backwards.
template<typename T>
std::unique_ptr<T> twoPoint(WhiteboardPoint start, WhiteboardPoint end, double strokeWidth = 4)
{
    auto object = std::make_unique<T>();
    object->id = QStringLiteral("s");
    object->start = start;
    object->end = end;
    object->strokeWidth = strokeWidth;
    return object;
}

inline std::unique_ptr<WhiteboardText> text(const QString &content, WhiteboardPoint position, double fontSize = 16)
{
    auto object = std::make_unique<WhiteboardText>();
    object->id = QStringLiteral("t");
    object->text = content;
    object->position = position;
    object->fontSize = fontSize;
    return object;
}

// Primary blue, a black grid (at 35 %), white handles.
inline WhiteboardColors colors()
{
    return { QColor(0, 0, 255), QColor(0, 0, 0), QColor(255, 255, 255) };
}

// The same with an invisible grid, for probes the grid would cross.
inline WhiteboardColors withoutGrid()
{
    return { QColor(0, 0, 255), QColor(Qt::transparent), QColor(255, 255, 255) };
}

// One frame on a white board area, as the room paints it.
inline QImage paintFrame(const WhiteboardPainter &painter, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    painter.paint(p, size);
    return image;
}

inline QImage paintObjects(const std::vector<std::unique_ptr<WhiteboardObject>> &objects, QSize size,
    double scale = 1, QPointF offset = {}, WhiteboardColors colors = withoutGrid())
{
    return paintFrame(WhiteboardPainter(objects, nullptr, nullptr, scale, offset, {}, colors), size);
}

// Translating before scaling keeps the offset in image pixels: with scale 0.5 and offset (32, 24),
// board point (10, 10) lands at (37, 29).
inline QImage paintOne(const WhiteboardObject &object, QSize size, double scale = 1, QPointF offset = {})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(offset);
    p.scale(scale, scale);
    object.paint(p);
    return image;
}

// The comparison is exact, so a faintly tinted antialiased edge pixel already counts as painted.
inline bool isWhite(const QImage &image, int x, int y)
{
    return image.pixel(x, y) == qRgb(255, 255, 255);
}

inline bool isAllWhite(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!isWhite(image, x, y))
                return false;
        }
    }
    return true;
}

} // namespace wb
