// Whiteboard objects on the wire: reading with defaults and rules, the exact
// text written, rounding, and copies.
#include "rooms/whiteboard/whiteboard_parse_error.h"
#include "rooms/whiteboard_fixture.h"

#include <functional>
#include <limits>

using wb::parse;

// Each case parses one object and hands it to its own check. The last one uses 2^53 + 1, the first
// whole number a double cannot hold: a reader that went through double would return
// 9007199254740992.
TEST_F(WhiteboardTest, ReadsEachKeyWithItsDefaultOrItsRule)
{
    struct Case
    {
        const char *json;
        std::function<void(const WhiteboardObject &)> check;
    };
    const Case cases[] = {
        { R"({"type":"rectangle","id":"r","start":{"x":0,"y":0},"end":{"x":1,"y":1}})",
            [](const WhiteboardObject &o) { EXPECT_FALSE(o.isFilled()); } },
        { R"({"type":"rectangle","id":"r","is_filled":true,"start":{},"end":{}})",
            [](const WhiteboardObject &o) { EXPECT_TRUE(o.isFilled()); } },
        { R"({"type":"line","id":"l","is_filled":true,"start":{"x":0,"y":0},"end":{"x":1,"y":1}})",
            [](const WhiteboardObject &o) {
                // The key is accepted on a line but has no effect and is not written back, so it
                // does not survive a round trip.
                EXPECT_FALSE(o.isFilled());
                EXPECT_FALSE(o.toJson().contains("is_filled"));
            } },
        { R"({"type":"text","id":"t","position":{"x":1,"y":2},"font_size":20})",
            [](const WhiteboardObject &o) {
                // static_cast does no checking; it is valid because the type key of the same case
                // decides the class. A change of that key needs a change here.
                const auto &t = static_cast<const WhiteboardText &>(o);
                EXPECT_EQ(t.fontSize, 20.0);
                // Whole numbers are written with a fraction, 20.0 and not 20. The comma in the
                // pattern marks the end of the number, so 20.05 would not match.
                EXPECT_TRUE(o.toJson().contains(R"("font_size":20.0,)"));
                EXPECT_EQ(t.text, QString());
                EXPECT_EQ(t.fontFamily, QStringLiteral("Default"));
            } },
        { R"({"type":"text","id":"t","position":{}})",
            [](const WhiteboardObject &o) {
                const auto &t = static_cast<const WhiteboardText &>(o);
                EXPECT_EQ(t.fontSize, 16.0);
                // The position is present but empty, which is allowed and gives 0 for both
                // coordinates. Leaving the key out altogether is an error.
                EXPECT_EQ(t.position, WhiteboardPoint(0, 0));
            } },
        // Absent and null alike take the defaults.
        { R"({"type":"arrow","id":"a","start":{"x":null},"end":{"y":2.5},"sender_name":null,"color":null})",
            [](const WhiteboardObject &o) {
                EXPECT_EQ(o.senderId, 0);
                EXPECT_EQ(o.senderName, QStringLiteral("Peer"));
                // 4278190080 is 0xFF000000, opaque black with alpha in the top byte; the fill's 0
                // is fully transparent.
                EXPECT_EQ(o.color, 4278190080u);
                EXPECT_EQ(o.fillColor, 0u);
                EXPECT_EQ(o.strokeWidth, 4.0);
                EXPECT_EQ(static_cast<const WhiteboardArrow &>(o).end, WhiteboardPoint(0, 2.5));
            } },
        { R"({"type":"freehand","id":"f"})",
            [](const WhiteboardObject &o) {
                EXPECT_TRUE(static_cast<const WhiteboardFreehand &>(o).points.isEmpty());
                // Without points there is nothing to measure a distance to, so even a tolerance of
                // 1000 gives no hit at the origin.
                EXPECT_FALSE(o.hitTest({ 0, 0 }, 1000));
                EXPECT_TRUE(wb::isAllWhite(wb::paintOne(o, QSize(20, 20))));
            } },
        { R"({"type":"circle","id":"c","color":-1,"fill_color":4294967301,"start":{},"end":{}})",
            [](const WhiteboardObject &o) {
                // Colours keep the low 32 bits: -1 becomes 4294967295, and 4294967301 - 4294967296
                // leaves 5.
                EXPECT_EQ(o.color, 0xFFFFFFFFu);
                EXPECT_EQ(o.fillColor, 5u);
            } },
        { R"({"type":"line","id":"l","color":4284955319,"fill_color":4.0,"start":{},"end":{}})",
            [](const WhiteboardObject &o) {
                // 4284955319 is 0xFF673AB7. The fill's 4.0 passes as an integer because its
                // fraction is zero; 4.5 would be refused.
                EXPECT_EQ(o.color, qRgba(0x67, 0x3A, 0xB7, 0xFF));
                EXPECT_EQ(o.fillColor, 4u);
            } },
        // Beyond 64 bits an integer saturates before it is taken modulo 2^32.
        { R"({"type":"line","id":"l","sender_id":-1e20,"color":1e20,"start":{},"end":{}})",
            [](const WhiteboardObject &o) {
                // The lowest 64-bit value is about -9.2e18, so -1e20 stops there. The colour 1e20
                // stops at 2^63 - 1, whose low 32 bits are all ones, hence 0xFFFFFFFF.
                EXPECT_EQ(o.senderId, std::numeric_limits<qint64>::min());
                EXPECT_EQ(o.color, 0xFFFFFFFFu);
            } },
        { R"({"type":"line","id":"l","sender_id":9007199254740993,"start":{},"end":{}})",
            [](const WhiteboardObject &o) { EXPECT_EQ(o.senderId, 9007199254740993); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const std::unique_ptr<WhiteboardObject> object = parse(c.json);
        // An assertion rather than an expectation, because the check dereferences the object on
        // the next line.
        ASSERT_TRUE(object);
        c.check(*object);
    }
}

// The whole message is compared, so it has to name the key at fault and the kind of value it
// needs. Values are not converted: "42" is no integer and 1 is not true. For a required key null
// counts as missing, as with the rectangle's end, whereas for an optional one it means the
// default.
TEST_F(WhiteboardTest, RefusesAnObjectThatBreaksARuleWithOneParseError)
{
    struct Case
    {
        const char *json;
        const char *message;
    };
    const Case cases[] = {
        { R"({"type":"triangle","id":"x"})", "Unknown whiteboard object type: triangle" },
        { R"({"id":"x"})", "Whiteboard object: \"type\" is missing" },
        { R"({"type":3,"id":"x"})", "Whiteboard object: \"type\" must be text" },
        { R"({"type":"freehand"})", "Whiteboard object: \"id\" is missing" },
        { R"({"type":"freehand","id":7})", "Whiteboard object: \"id\" must be text" },
        { R"({"type":"freehand","id":"x","sender_id":"42"})", "Whiteboard object: \"sender_id\" must be an integer" },
        { R"({"type":"freehand","id":"x","sender_id":4.2})", "Whiteboard object: \"sender_id\" must be an integer" },
        { R"({"type":"freehand","id":"x","sender_name":5})", "Whiteboard object: \"sender_name\" must be text" },
        { R"({"type":"freehand","id":"x","color":4.5})", "Whiteboard object: \"color\" must be an integer" },
        { R"({"type":"freehand","id":"x","stroke_width":"4"})", "Whiteboard object: \"stroke_width\" must be a number" },
        { R"({"type":"freehand","id":"x","is_filled":1})", "Whiteboard object: \"is_filled\" must be true or false" },
        { R"({"type":"freehand","id":"x","points":{}})", "Whiteboard object: \"points\" must be a list" },
        { R"({"type":"freehand","id":"x","points":[{"x":1},2]})", "Whiteboard object: each of \"points\" must be an object" },
        { R"({"type":"freehand","id":"x","points":[{"x":"1"}]})", "Whiteboard object: \"x\" must be a number" },
        { R"({"type":"line","id":"x","end":{}})", "Whiteboard object: \"start\" is missing" },
        { R"({"type":"arrow","id":"x","start":[1,2],"end":{}})", "Whiteboard object: \"start\" must be an object" },
        { R"({"type":"rectangle","id":"x","start":{},"end":null})", "Whiteboard object: \"end\" is missing" },
        { R"({"type":"text","id":"x"})", "Whiteboard object: \"position\" is missing" },
        { R"({"type":"text","id":"x","position":{},"text":1})", "Whiteboard object: \"text\" must be text" },
        { R"({"type":"text","id":"x","position":{},"font_size":"20"})", "Whiteboard object: \"font_size\" must be a number" },
        { R"({"type":"text","id":"x","position":{},"font_family":false})", "Whiteboard object: \"font_family\" must be text" },
    };
    for (const Case &c : cases) {
        try {
            parse(c.json);
            // Reached only when parse returns normally, which is the failure. It does not stop the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "parsed: " << c.json;
        } catch (const WhiteboardParseError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message)) << c.json;
        }
    }
}

namespace {

// Overwrites the id and stroke width the builder set, so a test that wants another width must set
// it after this call, as the line does with 2.5. The fill colour and the filled flag are left
// alone.
void fillCommon(WhiteboardObject &o, const char *id)
{
    o.id = QString::fromLatin1(id);
    o.senderId = 7;
    o.senderName = QStringLiteral("Ann");
    o.color = qRgba(0x67, 0x3A, 0xB7, 0xFF);
    o.strokeWidth = 4;
}

} // namespace

// The texts are compared byte by byte, so a changed key order or number format fails. The shared
// keys come first and the kind's own geometry last; is_filled stands between stroke_width and
// fill_color, and only for the rectangle and the circle.
TEST_F(WhiteboardTest, WritesEachKindWithItsKeysInTheirOrder)
{
    auto freehand = wb::freehand({ { 1, 2 }, { 3.5, 4.25 } });
    fillCommon(*freehand, "obj_7_1700000000000000");
    EXPECT_EQ(freehand->toJson(),
        R"({"id":"obj_7_1700000000000000","sender_id":7,"sender_name":"Ann","type":"freehand","color":4284955319,)"
        R"("stroke_width":4.0,"fill_color":0,"points":[{"x":1.0,"y":2.0},{"x":3.5,"y":4.25}]})");

    auto line = wb::twoPoint<WhiteboardLine>({ 0, 10 }, { 10, 0 });
    fillCommon(*line, "l");
    line->strokeWidth = 2.5;
    // The top bit is set, so a writer using signed 32-bit numbers would give -16777216 instead of
    // 4278190080.
    line->fillColor = 0xFF000000;
    EXPECT_EQ(line->toJson(),
        R"({"id":"l","sender_id":7,"sender_name":"Ann","type":"line","color":4284955319,"stroke_width":2.5,)"
        R"("fill_color":4278190080,"start":{"x":0.0,"y":10.0},"end":{"x":10.0,"y":0.0}})");

    auto arrow = wb::twoPoint<WhiteboardArrow>({ -1.5, 0 }, { 2, 3 });
    fillCommon(*arrow, "a");
    EXPECT_EQ(arrow->toJson(),
        R"({"id":"a","sender_id":7,"sender_name":"Ann","type":"arrow","color":4284955319,"stroke_width":4.0,)"
        R"("fill_color":0,"start":{"x":-1.5,"y":0.0},"end":{"x":2.0,"y":3.0}})");

    // Drawn backwards on purpose: start and end are written as stored, not sorted into top left
    // and bottom right.
    auto rectangle = wb::twoPoint<WhiteboardRectangle>({ 30, 20 }, { 10, 10 });
    fillCommon(*rectangle, "r");
    rectangle->setFilled(true);
    rectangle->fillColor = 0xFFFF0000;
    EXPECT_EQ(rectangle->toJson(),
        R"({"id":"r","sender_id":7,"sender_name":"Ann","type":"rectangle","color":4284955319,"stroke_width":4.0,)"
        R"("is_filled":true,"fill_color":4294901760,"start":{"x":30.0,"y":20.0},"end":{"x":10.0,"y":10.0}})");

    auto circle = wb::twoPoint<WhiteboardCircle>({ 0, 0 }, { 40, 20 });
    fillCommon(*circle, "c");
    EXPECT_EQ(circle->toJson(),
        R"({"id":"c","sender_id":7,"sender_name":"Ann","type":"circle","color":4284955319,"stroke_width":4.0,)"
        R"("is_filled":false,"fill_color":0,"start":{"x":0.0,"y":0.0},"end":{"x":40.0,"y":20.0}})");

    // The quotes and the line break have to be escaped. The expected text is a raw string, so its
    // \n is a backslash and an n, as on the wire.
    auto text = wb::text(QStringLiteral("Hi \"there\"\n"), { 5, 6 }, 20);
    fillCommon(*text, "text_7_1700000000000001");
    text->fontFamily = QStringLiteral("DejaVu Serif");
    EXPECT_EQ(text->toJson(),
        R"({"id":"text_7_1700000000000001","sender_id":7,"sender_name":"Ann","type":"text","color":4284955319,)"
        R"("stroke_width":4.0,"fill_color":0,"position":{"x":5.0,"y":6.0},"text":"Hi \"there\"\n",)"
        R"("font_size":20.0,"font_family":"DejaVu Serif"})");
}

TEST_F(WhiteboardTest, RoundsCoordinatesOnTheWireWhileTheSenderKeepsItsOwn)
{
    // 12.345678 becomes 12.35, and the whole number 100 still gets one decimal. Rounding ties to
    // even would turn 0.125 into 0.12, so this value fixes the direction.
    auto freehand = wb::freehand({ { 12.345678, 100 }, { 1.005, -0.004 }, { 2.675, 0.125 } });
    freehand->strokeWidth = 2.3456;
    const QByteArray json = freehand->toJson();
    // Two-digit formatting of the stored doubles: 1.005 and 2.675 lie just
    // below their halves, 0.125 exactly on one (away from zero); -0.004 keeps
    // its sign.
    EXPECT_TRUE(json.contains(
        R"("points":[{"x":12.35,"y":100.0},{"x":1.0,"y":-0.0},{"x":2.67,"y":0.13}])"))
        << json.constData();
    // Rounding is for coordinates only; the stroke width keeps its four decimals.
    EXPECT_TRUE(json.contains(R"("stroke_width":2.3456,)"));
    EXPECT_EQ(freehand->points[0], WhiteboardPoint(12.345678, 100));
    EXPECT_EQ(freehand->points[1], WhiteboardPoint(1.005, -0.004));

    // The -0.0 from the wire matches the 0 expected here because the two floating-point zeros
    // compare equal.
    const auto received = parse(json);
    EXPECT_EQ(static_cast<const WhiteboardFreehand &>(*received).points,
        QList<WhiteboardPoint>({ { 12.35, 100 }, { 1.0, 0 }, { 2.67, 0.13 } }));
}

TEST_F(WhiteboardTest, ReadingWhatWasWrittenGivesTheObjectBackUpToTheRounding)
{
    std::vector<std::unique_ptr<WhiteboardObject>> objects;
    // The equal neighbours must both survive the trip; dropping repeats would change the JSON.
    objects.push_back(wb::freehand({ { 0.333, 1.777 }, { 5, 6 }, { 5, 6 } }, 3.25));
    objects.push_back(wb::twoPoint<WhiteboardLine>({ 1.111, 2.229 }, { -3, 4 }));
    objects.push_back(wb::twoPoint<WhiteboardArrow>({ 9.999, 0 }, { 1, 1 }));
    objects.push_back(wb::twoPoint<WhiteboardRectangle>({ 0.5, 0.25 }, { 10.004, 10 }));
    // This fills the rectangle just added, so it has to stay directly behind that push.
    objects.back()->setFilled(true);
    objects.push_back(wb::twoPoint<WhiteboardCircle>({ 3, 3 }, { 8.888, 1 }));
    objects.push_back(wb::text(QStringLiteral("two\nlines ✓"), { 7.777, 8 }, 18.5));
    for (const auto &object : objects) {
        object->senderId = -12;
        // Together with the check mark in the text above, this takes characters outside ASCII
        // through writing and reading.
        object->senderName = QStringLiteral("Борис");
        // The top bit is set and the alpha is not full, which would show a sign error or a lost
        // alpha byte.
        object->color = 0x80112233;
        object->fillColor = 0xFFFFFFFF;
        const QByteArray json = object->toJson();
        SCOPED_TRACE(json.constData());
        const std::unique_ptr<WhiteboardObject> back = parse(json);
        EXPECT_EQ(back->type(), object->type());
        EXPECT_EQ(back->isFilled(), object->isFilled());
        // The values were rounded by the first write, so a second write must find nothing left to
        // round.
        EXPECT_EQ(back->toJson(), json);
        // The received object holds exactly the rounded coordinates.
        const WhiteboardRect box = object->bounds();
        const WhiteboardRect backBox = back->bounds();
        // Rounding never reverses the order of two numbers, so the rounded smallest coordinate is
        // also the smallest of the rounded ones. The line's left edge stays -3, and its right edge
        // goes from 1.111 to 1.11.
        EXPECT_EQ(backBox.left, WhiteboardPoint::roundedForWire(box.left));
        EXPECT_EQ(backBox.top, WhiteboardPoint::roundedForWire(box.top));
        // Text is left out because its right edge is the position plus a measured width. Only the
        // position was rounded, from 7.777 to 7.78, so the sum need not equal the rounded old
        // edge.
        if (object->type() != WhiteboardObjectType::text) {
            EXPECT_EQ(backBox.right, WhiteboardPoint::roundedForWire(box.right));
        }
    }
}

TEST_F(WhiteboardTest, ACopyIsTheSameObjectAndNeverMovesWithItsSource)
{
    auto freehand = wb::freehand({ { 1, 1 }, { 2, 2 } });
    // The points are a QList, which shares its data between copies until one of them is written
    // to. Moving and resizing the source must therefore leave the copy with the old points.
    const std::unique_ptr<WhiteboardObject> copy = freehand->copy();
    freehand->translate({ 10, 10 });
    freehand->resizeByHandle(3, { 5, 5 });
    EXPECT_EQ(static_cast<const WhiteboardFreehand &>(*copy).points,
        QList<WhiteboardPoint>({ { 1, 1 }, { 2, 2 } }));

    std::vector<std::unique_ptr<WhiteboardObject>> sources;
    sources.push_back(wb::twoPoint<WhiteboardLine>({ 0, 0 }, { 4, 4 }));
    sources.push_back(wb::twoPoint<WhiteboardCircle>({ 0, 0 }, { 4, 4 }));
    sources.back()->setFilled(true);
    sources.push_back(wb::text(QStringLiteral("x"), { 1, 1 }));
    for (const auto &source : sources) {
        const std::unique_ptr<WhiteboardObject> copy = source->copy();
        // Taken before the source changes, since its own JSON no longer serves as a reference
        // afterwards.
        const QByteArray before = source->toJson();
        EXPECT_EQ(copy->type(), source->type());
        EXPECT_EQ(copy->toJson(), before);
        source->translate({ 3, 3 });
        // Handle 0 has an effect on each kind in the list: it moves the line's start and the
        // circle's top left corner, and enlarges the text by (1 + 1) / 4 = 0.5.
        source->resizeByHandle(0, { 1, 1 });
        EXPECT_EQ(copy->toJson(), before);
    }
}
