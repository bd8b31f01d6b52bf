// What a peer may send: values far outside anything the editor makes. None
// of them may crash, hang or make the client write JSON that is not JSON.
#include "rooms/whiteboard_fixture.h"

#include <QElapsedTimer>

#include <cmath>

namespace {

// Every operation an object goes through on a board, on one object.
void exercise(WhiteboardObject &object)
{
    // Runs before anything changes the object. Coordinates are rounded when written, so this also
    // requires that values rounded once are written the same way again.
    const QByteArray json = object.toJson();
    const std::unique_ptr<WhiteboardObject> back = wb::parse(json);
    EXPECT_EQ(back->toJson(), json);
    (void)object.bounds();
    (void)object.hitTest({ 0, 0 }, 10);
    (void)object.hitTest({ 1e300, -1e300 }, 1e-300);
    // The object list is empty; the object reaches the painter through its two pointer arguments,
    // and its own top left corner, which may be near 1e300, goes in as one more coordinate.
    for (const double zoom : { 1.0, 0.25 }) {
        const WhiteboardPainter painter(std::span<const std::unique_ptr<WhiteboardObject>>(), &object, &object,
            zoom, { 3, 3 }, { { object.senderName, object.bounds().topLeft(), Qt::red, {} } }, wb::colors());
        wb::paintFrame(painter, QSize(48, 48));
    }
    object.translate({ 1e308, -1e308 });
    object.translate({ 1e308, -1e308 }); // past the largest double: infinities
    // Handles -1 and 4 lie outside the four corners. With infinite coordinates a difference such
    // as infinity minus infinity is NaN, so these resizes are where NaN can enter.
    for (int handle = -1; handle < 5; ++handle)
        object.resizeByHandle(handle, { 1e308, -1e308 });
    (void)object.hitTest({ 0, 0 }, 10);
    // Painted again because the coordinates may now be infinite or NaN, which the frames above did
    // not cover.
    wb::paintFrame(WhiteboardPainter({}, &object, &object, 1, {}, {}, wb::colors()), QSize(48, 48));
    // Whatever the coordinates became (infinities, NaN), what is written is
    // JSON that reads back.
    QJsonParseError error {};
    // JSON has no literal for infinity or NaN, so writing one of them out as it is would be a
    // parse error here. Unlike at the start, the text need not come back identical; it only has to
    // be readable, both as JSON and as a whiteboard object.
    QJsonDocument::fromJson(object.toJson(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << object.toJson().left(300).constData();
    (void)wb::parse(object.toJson());
}

} // namespace

// The parser accepts each of these objects, so the extremes reach the geometry and painting code.
// Squaring 1e300 overflows to infinity and squaring 1e-300 underflows to zero, so a length
// computed from squares can be infinite, or zero between two different points.
TEST_F(WhiteboardTest, HostileValuesNeverCrashAnyOperation)
{
    const char *const cases[] = {
        R"({"type":"freehand","id":"f","points":[{"x":1e300,"y":-1e300},{"x":-1e300,"y":1e300},{"x":1e-300,"y":0}]})",
        R"({"type":"freehand","id":"f","stroke_width":0,"points":[{"x":0,"y":0},{"x":30,"y":30}]})",
        R"({"type":"freehand","id":"f","stroke_width":-4,"points":[{"x":0,"y":0},{"x":30,"y":30},{"x":0,"y":40}]})",
        R"({"type":"freehand","id":"f","stroke_width":1e15,"points":[{"x":0,"y":0},{"x":30,"y":30},{"x":0,"y":40}]})",
        R"({"type":"freehand","id":"f","stroke_width":1e300,"points":[{"x":1e300,"y":0},{"x":-1e300,"y":5}]})",
        R"({"type":"line","id":"l","stroke_width":1e15,"start":{"x":1e300,"y":1e300},"end":{"x":-1e300,"y":-1e300}})",
        R"({"type":"line","id":"l","stroke_width":-4,"start":{"x":1e-300,"y":1e-300},"end":{"x":0,"y":0}})",
        R"({"type":"arrow","id":"a","stroke_width":1e15,"start":{"x":0,"y":0},"end":{"x":10,"y":10}})",
        R"({"type":"arrow","id":"a","stroke_width":-4,"start":{"x":5,"y":5},"end":{"x":5,"y":5}})",
        R"({"type":"arrow","id":"a","start":{"x":-1e300,"y":0},"end":{"x":1e300,"y":1e-300}})",
        R"({"type":"rectangle","id":"r","is_filled":true,"stroke_width":1e15,"start":{"x":-1e300,"y":-1e300},"end":{"x":1e300,"y":1e300}})",
        R"({"type":"rectangle","id":"r","stroke_width":0,"start":{"x":1e-300,"y":1e-300},"end":{"x":0,"y":0}})",
        R"({"type":"circle","id":"c","is_filled":true,"stroke_width":-4,"start":{"x":-1e300,"y":-1e300},"end":{"x":1e300,"y":1e300}})",
        R"({"type":"circle","id":"c","stroke_width":1e15,"start":{"x":0,"y":0},"end":{"x":1e-300,"y":1e-300}})",
        R"({"type":"text","id":"t","text":"big","font_size":1e9,"position":{"x":0,"y":0}})",
        R"({"type":"text","id":"t","text":"none","font_size":0,"position":{"x":1e300,"y":-1e300}})",
        R"({"type":"text","id":"t","text":"negative","font_size":-8,"position":{"x":1e-300,"y":0}})",
        R"({"type":"text","id":"t","text":"tiny","font_size":1e-300,"font_family":"No Such Family","position":{}})",
        R"({"type":"text","id":"t","text":"\n\n\t\u0000\u202e","position":{"x":-1e300,"y":1e300}})",
    };
    for (const char *json : cases) {
        // Most failures inside exercise do not say which object they concern; the trace adds its
        // JSON.
        SCOPED_TRACE(json);
        const std::unique_ptr<WhiteboardObject> object = wb::parse(json);
        exercise(*object);
    }
}

TEST_F(WhiteboardTest, AStrokeWiderThanTheBoardCoversItAsQtWouldDrawIt)
{
    // Qt's antialiased stroker takes about 30 s for a 200-point stroke a
    // million units wide; the board fills with the stroke's colour instead.
    for (const QRgb color : { qRgba(255, 0, 0, 255), qRgba(0, 0, 128, 128) }) {
        // Half the stroke is 500,000 units, far more than the image measures, so each pixel is
        // fully covered. The second colour is translucent and would expose a fill painted opaque
        // or blended twice.
        auto line = wb::twoPoint<WhiteboardLine>({ 10, 10 }, { 30, 20 }, 1e6);
        line->color = color;
        QImage byQt(64, 48, QImage::Format_ARGB32_Premultiplied);
        byQt.fill(Qt::white);
        {
            // The inner scope destroys the painter, which finishes its drawing before byQt is
            // compared.
            QPainter p(&byQt);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor::fromRgba(color), 1e6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(10, 10), QPointF(30, 20));
        }
        EXPECT_EQ(wb::paintOne(*line, QSize(64, 48)), byQt);

        // The points stay within 300 units of the origin, so at half scale the stroke is still
        // 500,000 pixels wide and covers the board from any of them.
        auto zigzag = std::make_unique<WhiteboardFreehand>();
        for (int i = 0; i < 200; ++i)
            zigzag->points.append({ std::sin(i) * 300, std::cos(i * 1.3) * 300 });
        zigzag->strokeWidth = 1e6;
        zigzag->color = color;
        const QImage image = wb::paintOne(*zigzag, QSize(64, 48), 0.5, { 32, 24 });
        // A fully covered board has one colour whatever the stroke's shape, so a pixel of the
        // line's picture serves as reference for two opposite corners. The stroke overlaps itself
        // many times, yet a translucent colour must be blended only once.
        EXPECT_EQ(image.pixel(0, 0), byQt.pixel(0, 0));
        EXPECT_EQ(image.pixel(63, 47), byQt.pixel(0, 0));
    }
}

// The largest objects are painted once each: a megabyte of text and a
// stroke of 100,000 points crossing itself over and over take seconds.
TEST_F(WhiteboardTest, AMegabyteOfTextAndAHundredThousandPointStrokePaint)
{
    QString megabyte;
    megabyte.reserve(1 << 20);
    for (int i = 0; megabyte.size() < (1 << 20); ++i)
        megabyte += (i % 200 == 199) ? QChar('\n') : QChar('a' + i % 26);
    auto text = wb::text(megabyte, { 0, 0 });
    const WhiteboardRect box = text->bounds();
    // One break in 200 characters gives 1,048,576 / 200 = 5,242 breaks, so over 5,000 lines, each
    // taller than 10 units at size 16. A layout that gave up early would fall short.
    EXPECT_GT(box.height(), 5000 * 10);

    auto stroke = std::make_unique<WhiteboardFreehand>();
    stroke->points.reserve(100000);
    // Two sines of different frequency keep the curve between 20 and 180 on both axes, inside the
    // 200 by 200 image.
    for (int i = 0; i < 100000; ++i)
        stroke->points.append({ 100 + 80 * std::sin(i * 0.003), 100 + 80 * std::sin(i * 0.0041) });
    // The point is hundreds of units from the curve, so no early hit can cut the search short.
    EXPECT_FALSE(stroke->hitTest({ 1000, 1000 }, 1));

    std::vector<std::unique_ptr<WhiteboardObject>> board;
    // From here on text and stroke are null, so their bounds and hit test had to come first.
    board.push_back(std::move(text));
    board.push_back(std::move(stroke));
    const QImage image = wb::paintObjects(board, QSize(200, 200));
    // Only asks that something was drawn; what matters is that painting finishes.
    EXPECT_FALSE(wb::isAllWhite(image));
}
