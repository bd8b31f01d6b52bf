// Bounds, hit tests, moves and resizes of the six kinds, in board units.
#include "rooms/whiteboard_fixture.h"

#include <QFontMetricsF>

#include <functional>

using ObjectPtr = std::unique_ptr<WhiteboardObject>;

namespace {

// Expected text sizes come from the same family that SetUpTestSuite pins, so the tests hold no
// measured constants. The cast drops any fraction, so this helper can only speak for whole pixel
// sizes.
QFontMetricsF defaultMetrics(double pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(int(pixelSize));
    font.setWeight(weight);
    return QFontMetricsF(font);
}

ObjectPtr filledRectangle(WhiteboardPoint a, WhiteboardPoint b)
{
    auto r = wb::twoPoint<WhiteboardRectangle>(a, b);
    r->setFilled(true);
    return r;
}

ObjectPtr filledCircle(WhiteboardPoint a, WhiteboardPoint b)
{
    auto c = wb::twoPoint<WhiteboardCircle>(a, b);
    c->setFilled(true);
    return c;
}

} // namespace

// Bounds come from the points alone. The arrow's stroke of 30 still leaves a box of zero height,
// and corners given in reverse come out sorted. In the freehand each extreme is found on its own:
// left -3 and bottom 8 come from the second point, top -2 and right 5 from the first.
TEST_F(WhiteboardTest, BoundsSpanEachKindsPoints)
{
    struct Case
    {
        const char *name;
        // A factory rather than an object, so each case builds its own when it is checked and none
        // can alter another's.
        std::function<ObjectPtr()> make;
        WhiteboardRect bounds;
    };
    const Case cases[] = {
        { "freehand without points", [] { return wb::freehand({}); }, { 0, 0, 0, 0 } },
        { "freehand", [] { return wb::freehand({ { 5, -2 }, { -3, 8 }, { 1, 1 } }); }, { -3, -2, 5, 8 } },
        { "line", [] { return wb::twoPoint<WhiteboardLine>({ 10, 20 }, { 0, 5 }); }, { 0, 5, 10, 20 } },
        { "arrow", [] { return wb::twoPoint<WhiteboardArrow>({ -1, 7 }, { 3, 7 }, 30); }, { -1, 7, 3, 7 } },
        { "rectangle", [] { return wb::twoPoint<WhiteboardRectangle>({ 30, 20 }, { 10, 10 }); }, { 10, 10, 30, 20 } },
        { "circle", [] { return wb::twoPoint<WhiteboardCircle>({ 0, 9 }, { 4, 1 }); }, { 0, 1, 4, 9 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.make()->bounds(), c.bounds) << c.name;
}

TEST_F(WhiteboardTest, ATextsBoxIsMeasuredInTheDefaultFamilyAtRegularWeightWithoutAWidthLimit)
{
    const QFontMetricsF regular = defaultMetrics(16);
    const QString longLine(300, QLatin1Char('m'));
    struct Case
    {
        QString text;
        double width;
        double height;
    };
    // Height is the number of lines times the font height, and width is the advance of the widest
    // line. The trailing break in the second text opens an empty third line, hence three heights
    // for two visible lines.
    const Case cases[] = {
        { QStringLiteral("Hello"), regular.horizontalAdvance(QStringLiteral("Hello")), regular.height() },
        // Only line breaks start lines, however long a line is.
        { QStringLiteral("Hi\nWorld!!\n"), regular.horizontalAdvance(QStringLiteral("World!!")), 3 * regular.height() },
        { longLine, regular.horizontalAdvance(longLine), regular.height() },
        // A layout of no text keeps one line.
        { QString(), 0, regular.height() },
    };
    for (const Case &c : cases) {
        auto text = wb::text(c.text, { 10, 20 });
        // Its own family and bold are for drawing only.
        text->fontFamily = QStringLiteral("DejaVu Serif");
        const WhiteboardRect box = text->bounds();
        // The position passes through unchanged and is compared exactly; the extents are made of
        // font metrics and get a hundredth of a unit of slack.
        EXPECT_EQ(box.left, 10);
        EXPECT_EQ(box.top, 20);
        EXPECT_NEAR(box.width(), c.width, 0.01) << c.text.left(20).toStdString();
        EXPECT_NEAR(box.height(), c.height, 0.01) << c.text.left(20).toStdString();
    }
    // Bold letters are wider in this font, so a box measured in bold would fail here.
    EXPECT_LT(wb::text(QStringLiteral("Hello"), {})->bounds().width(),
        defaultMetrics(16, QFont::Bold).horizontalAdvance(QStringLiteral("Hello")));

    // Sizes keep their fraction (a resize adds a quarter of the drag).
    const double at16 = wb::text(longLine, {}, 16)->bounds().width();
    // Cut to whole pixels, 16.5 would measure like 16; rounded up, it would measure like 17.
    // Either way one of the two strict comparisons fails. The line of 300 letters magnifies the
    // small difference.
    const double at16half = wb::text(longLine, {}, 16.5)->bounds().width();
    const double at17 = wb::text(longLine, {}, 17)->bounds().width();
    EXPECT_LT(at16, at16half);
    EXPECT_LT(at16half, at17);
    // A size that cannot be drawn has no box beyond its position.
    EXPECT_EQ(wb::text(QStringLiteral("x"), { 3, 4 }, 0)->bounds(), WhiteboardRect({ 3, 4, 3, 4 }));
    EXPECT_EQ(wb::text(QStringLiteral("x"), { 3, 4 }, -8)->bounds(), WhiteboardRect({ 3, 4, 3, 4 }));
}

TEST_F(WhiteboardTest, HitTestsFollowEachKindsShape)
{
    const QFontMetricsF regular = defaultMetrics(16);
    // The text cases probe just inside and just outside the measured box, so its edges are
    // computed from the metrics instead of written as numbers.
    const double textRight = 10 + regular.horizontalAdvance(QStringLiteral("Hi"));
    const double textBottom = 10 + regular.height();
    struct Case
    {
        const char *name;
        std::function<ObjectPtr()> make;
        WhiteboardPoint point;
        double tolerance;
        bool hit;
    };
    // An edge's reach is the tolerance alone. With tolerance 2, x = 8 still hits the left edge at
    // 10 and x = 7.9 misses, though half the stroke, 5, would cover both. Along its own direction
    // the edge also reaches 2 past the corner at y = 20, so 21.9 hits and 22.5 misses.
    const auto unfilled = [] { return wb::twoPoint<WhiteboardRectangle>({ 10, 10 }, { 30, 20 }, 10); };
    // The corners are given bottom right first, so a test that did not sort them would find
    // nothing inside. The fill is half-open: the left and top edges belong to it, the right and
    // bottom edges do not.
    const auto filled = [] { return filledRectangle({ 30, 20 }, { 10, 10 }); };
    // With the default stroke of 4 the reach is 2 + 2 = 4. A point 3.9 above the line hits and one
    // 4.1 away misses; past the end at x = 10, the point at 13.9 is still 3.9 away and hits.
    const auto line = [] { return wb::twoPoint<WhiteboardLine>({ 0, 0 }, { 10, 0 }); };
    // A line of no length drops the stroke from its reach. The point 1.5 away is within the
    // tolerance of 2 and hits, while the one 3 away misses although half the stroke is 5.
    const auto dot = [] { return wb::twoPoint<WhiteboardLine>({ 5, 5 }, { 5, 5 }, 10); };
    // Centre (20, 10), radii 20 and 10. The point (40, 10) lies exactly on the outline and hits
    // with tolerance 0, so the limit is inclusive. (20, 20.5) is half a unit below the outline and
    // hits; (20, 23.5) is 3.5 below and misses.
    const auto ellipse = [] { return wb::twoPoint<WhiteboardCircle>({ 0, 0 }, { 40, 20 }); };
    // The repeated points form segments of no length, which must not disturb the real ones. Reach
    // is half the stroke plus the tolerance, 1 + 0.5 = 1.5, so y = 1.5 just hits the first real
    // segment and y = 2.1 misses.
    const auto repeated = [] { return wb::freehand({ { 0, 0 }, { 0, 0 }, { 10, 0 }, { 10, 0 }, { 10, 30 } }, 2); };
    // The box grows by the tolerance on each side and keeps square corners: a point 1.9 beyond
    // both the right and the bottom edge hits with tolerance 2, although it is about 2.7 from the
    // corner.
    const auto hiText = [] { return wb::text(QStringLiteral("Hi"), { 10, 10 }); };
    // Shapes without extent differ by kind. A filled ellipse of zero width or height misses even
    // at its centre, and a freehand whose points all coincide misses right on them, whereas a
    // degenerate line can still be hit. Empty text keeps one line of height and can be hit too.
    const Case cases[] = {
        { "filled rectangle inside", filled, { 20, 15 }, 2, true },
        // A negative tolerance switches the edges off and leaves the fill alone.
        { "filled rectangle, left edge", filled, { 10, 15 }, -0.5, true },
        { "filled rectangle, top edge", filled, { 20, 10 }, -0.5, true },
        { "filled rectangle, right edge", filled, { 30, 15 }, -0.5, false },
        { "filled rectangle, bottom edge", filled, { 20, 20 }, -0.5, false },
        { "unfilled rectangle inside", unfilled, { 20, 15 }, 2, false },
        { "unfilled rectangle near the left edge", unfilled, { 11.5, 15 }, 2, true },
        { "unfilled rectangle outside the left edge by the tolerance", unfilled, { 8, 15 }, 2, true },
        // The stroke (10 wide here) does not widen the edges.
        { "unfilled rectangle beyond the tolerance", unfilled, { 7.9, 15 }, 2, false },
        { "unfilled rectangle, edge's extension within the tolerance", unfilled, { 10, 21.9 }, 2, true },
        { "unfilled rectangle, edge's extension beyond the corner", unfilled, { 10, 22.5 }, 2, false },
        { "unfilled rectangle near the bottom edge", unfilled, { 25, 21 }, 2, true },
        { "filled ellipse inside", [] { return filledCircle({ 0, 0 }, { 40, 20 }); }, { 20, 10 }, 2, true },
        { "unfilled ellipse inside", ellipse, { 20, 10 }, 2, false },
        { "ellipse on its outline", ellipse, { 40, 10 }, 0, true },
        { "ellipse near its outline", ellipse, { 20, 20.5 }, 2, true },
        { "ellipse off its outline, measured along the larger radius", ellipse, { 20, 23.5 }, 2, false },
        { "ellipse outside", ellipse, { 50, 10 }, 2, false },
        { "ellipse without width", [] { return filledCircle({ 10, 10 }, { 10, 30 }); }, { 10, 20 }, 5, false },
        { "ellipse without height", [] { return filledCircle({ 0, 5 }, { 30, 5 }); }, { 15, 5 }, 5, false },
        { "line within tolerance plus half the stroke", line, { 5, 3.9 }, 2, true },
        { "line beyond tolerance plus half the stroke", line, { 5, 4.1 }, 2, false },
        { "line past its end", line, { 13.9, 0 }, 2, true },
        { "degenerate line within the tolerance", dot, { 6.5, 5 }, 2, true },
        { "degenerate line within half the stroke only", dot, { 8, 5 }, 2, false },
        { "freehand of one point", [] { return wb::freehand({ { 5, 5 } }, 10); }, { 5, 5 }, 10, false },
        { "freehand of equal points", [] { return wb::freehand({ { 5, 5 }, { 5, 5 }, { 5, 5 } }); }, { 5, 5 }, 10,
            false },
        { "freehand with repeats, on a real segment", repeated, { 5, 1.5 }, 0.5, true },
        { "freehand with repeats, on its second segment", repeated, { 11, 20 }, 0.5, true },
        { "freehand with repeats, off its segments", repeated, { 5, 2.1 }, 0.5, false },
        { "text inside its box", hiText, { 12, 12 }, 0, true },
        { "text within the tolerance of its box", hiText, { textRight + 1.9, textBottom + 1.9 }, 2, true },
        { "text beyond the tolerance", hiText, { textRight + 2.1, 12 }, 2, false },
        { "text above its box by the tolerance", hiText, { 10, 8 }, 2, true },
        { "empty text on its one line", [] { return wb::text(QString(), { 10, 10 }); }, { 10, 20 }, 0, true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.make()->hitTest(c.point, c.tolerance), c.hit) << c.name;
}

TEST_F(WhiteboardTest, TranslateMovesEveryPointOfEachKind)
{
    auto freehand = wb::freehand({ { 0, 0 }, { 1, 2 } });
    freehand->translate({ 5, -1 });
    EXPECT_EQ(freehand->points, QList<WhiteboardPoint>({ { 5, -1 }, { 6, 1 } }));
    auto arrow = wb::twoPoint<WhiteboardArrow>({ 0, 0 }, { 1, 2 });
    arrow->translate({ 5, -1 });
    EXPECT_EQ(arrow->start, WhiteboardPoint(5, -1));
    EXPECT_EQ(arrow->end, WhiteboardPoint(6, 1));
    auto text = wb::text(QStringLiteral("x"), { 1, 1 });
    text->translate({ 5, -1 });
    EXPECT_EQ(text->position, WhiteboardPoint(6, 0));
    // Moving text touches only its position; the size belongs to the resize.
    EXPECT_EQ(text->fontSize, 16);
}

TEST_F(WhiteboardTest, ResizesMoveTheDraggedCornerOfEachKind)
{
    struct TwoPointCase
    {
        const char *name;
        std::function<std::unique_ptr<WhiteboardTwoPointObject>()> make;
        int handle;
        WhiteboardPoint delta;
        WhiteboardPoint start;
        WhiteboardPoint end;
    };
    // Handles 0 to 3 are the top left, top right, bottom left and bottom right corners. The
    // corners are sorted before the drag, so even a drag by nothing turns start (30, 20) into (10,
    // 10). They are not sorted again afterwards: moving the right edge from 30 by -30 leaves end.x
    // at 0, left of start.x at 10.
    const auto backwards = [] { return wb::twoPoint<WhiteboardRectangle>({ 30, 20 }, { 10, 10 }); };
    const auto ellipse = [] { return wb::twoPoint<WhiteboardCircle>({ 10, 10 }, { 30, 20 }); };
    // Lines and arrows must not have their corners sorted, since that would swap this rising
    // diagonal for the falling one and lose an arrow's direction. Handle 0 therefore means start
    // and handle 3 means end, wherever they lie, and handles 1 and 2 do nothing.
    const auto line = [] { return wb::twoPoint<WhiteboardLine>({ 0, 10 }, { 10, 0 }); };
    const auto arrow = [] { return wb::twoPoint<WhiteboardArrow>({ 0, 10 }, { 10, 0 }); };
    // Handles outside 0 to 3, such as 7 on the ellipse and -1 on the arrow, leave the points as
    // they were.
    const TwoPointCase cases[] = {
        { "rectangle drawn backwards, handle 3 by nothing", backwards, 3, { 0, 0 }, { 10, 10 }, { 30, 20 } },
        { "rectangle, handle 0", backwards, 0, { 5, -5 }, { 15, 5 }, { 30, 20 } },
        { "rectangle, handle 1", backwards, 1, { 5, 5 }, { 10, 15 }, { 35, 20 } },
        { "rectangle, handle 2", backwards, 2, { 5, 5 }, { 15, 10 }, { 30, 25 } },
        { "rectangle, edge past the opposite one", backwards, 3, { -30, 0 }, { 10, 10 }, { 0, 20 } },
        { "ellipse, handle 0", ellipse, 0, { -2, 3 }, { 8, 13 }, { 30, 20 } },
        { "ellipse, handle 7", ellipse, 7, { 5, 5 }, { 10, 10 }, { 30, 20 } },
        { "line, handle 2", line, 2, { 5, 5 }, { 0, 10 }, { 10, 0 } },
        { "line, handle 1", line, 1, { 5, 5 }, { 0, 10 }, { 10, 0 } },
        { "line, handle 0 moves start wherever it lies", line, 0, { 5, 5 }, { 5, 15 }, { 10, 0 } },
        { "line, handle 3 moves end", line, 3, { 5, 5 }, { 0, 10 }, { 15, 5 } },
        { "arrow, handle 0", arrow, 0, { 1, 1 }, { 1, 11 }, { 10, 0 } },
        { "arrow, handle -1", arrow, -1, { 1, 1 }, { 0, 10 }, { 10, 0 } },
    };
    for (const TwoPointCase &c : cases) {
        auto object = c.make();
        object->resizeByHandle(c.handle, c.delta);
        EXPECT_EQ(object->start, c.start) << c.name;
        EXPECT_EQ(object->end, c.end) << c.name;
    }

    // Text: a quarter of dx + dy, kept within 8 to 120, whichever handle.
    struct TextCase
    {
        double size;
        int handle;
        WhiteboardPoint delta;
        double expected;
    };
    // 119 + 8 / 4 = 121 is held to 120, and 9 - 20 / 4 = 4 is raised to 8. Handles 7 and -1 change
    // nothing, where a real corner would have added 80 / 4 = 20. Quarters are exact in binary, so
    // the sizes can be compared without slack.
    const TextCase textCases[] = {
        { 119, 1, { 8, 0 }, 120 },
        { 9, 0, { -20, 0 }, 8 },
        { 16, 2, { 4, 4 }, 18 },
        { 16, 3, { 1, 0 }, 16.25 },
        { 16, 7, { 40, 40 }, 16 },
        { 16, -1, { 40, 40 }, 16 },
    };
    for (const TextCase &c : textCases) {
        auto text = wb::text(QStringLiteral("x"), { 3, 4 }, c.size);
        text->resizeByHandle(c.handle, c.delta);
        EXPECT_EQ(text->fontSize, c.expected) << c.size << " handle " << c.handle;
        EXPECT_EQ(text->position, WhiteboardPoint(3, 4));
    }
}

// Each axis is scaled by its new extent over its old one. Handle 3 by (2, 4) makes 10 by 20 into
// 12 by 24, a factor of 1.2 about (0, 0), so (5, 10) becomes (6, 12). Handle 0 by the same drag
// gives 0.8 about (10, 20) and the same middle, so the end points are what tell the handles apart.
// Dragging handle 3 by (-20, -40) gives a factor of -1, the mirror image.
TEST_F(WhiteboardTest, AFreehandScalesAboutTheCornerOppositeTheHandle)
{
    struct Case
    {
        int handle;
        WhiteboardPoint delta;
        QList<WhiteboardPoint> points;
    };
    // Bounds (0, 0, 10, 20); the middle point shows the scaling.
    const Case cases[] = {
        { 0, { 2, 4 }, { { 2, 4 }, { 6, 12 }, { 10, 20 } } },
        { 1, { 2, 4 }, { { 0, 4 }, { 6, 12 }, { 12, 20 } } },
        { 2, { 2, 4 }, { { 2, 0 }, { 6, 12 }, { 10, 24 } } },
        { 3, { 2, 4 }, { { 0, 0 }, { 6, 12 }, { 12, 24 } } },
        // Dragged past the opposite corner: mirrored about the anchor.
        { 3, { -20, -40 }, { { 0, 0 }, { -5, -10 }, { -10, -20 } } },
        { 0, { 20, 40 }, { { 20, 40 }, { 15, 30 }, { 10, 20 } } },
        { 7, { 2, 4 }, { { 0, 0 }, { 5, 10 }, { 10, 20 } } },
    };
    for (const Case &c : cases) {
        auto freehand = wb::freehand({ { 0, 0 }, { 5, 10 }, { 10, 20 } });
        freehand->resizeByHandle(c.handle, c.delta);
        EXPECT_EQ(freehand->points, c.points) << "handle " << c.handle << " by " << c.delta.x();
    }

    // Flattened onto the anchor, a stroke has no width left to scale.
    auto flattened = wb::freehand({ { 0, 0 }, { 10, 20 } });
    // Handle 0 moves the left edge from 0 to 10, onto the right one, so the x factor is 0 and both
    // points end at x = 10.
    flattened->resizeByHandle(0, { 10, 0 });
    EXPECT_EQ(flattened->points, QList<WhiteboardPoint>({ { 10, 0 }, { 10, 20 } }));
    // The old width is now 0 and dividing by it would give infinity or NaN. The whole resize is
    // skipped instead, including the y axis, whose height of 20 could still be scaled.
    flattened->resizeByHandle(3, { 5, 5 });
    EXPECT_EQ(flattened->points, QList<WhiteboardPoint>({ { 10, 0 }, { 10, 20 } }));

    // A stroke that starts out flat obeys the same rule: zero height blocks scaling in x as well,
    // for each of the four handles. It can still be moved, as the translate below shows.
    auto horizontal = wb::freehand({ { 0, 5 }, { 10, 5 }, { 20, 5 } });
    for (int handle = 0; handle < 4; ++handle)
        horizontal->resizeByHandle(handle, { 7, 7 });
    EXPECT_EQ(horizontal->points, QList<WhiteboardPoint>({ { 0, 5 }, { 10, 5 }, { 20, 5 } }));
    horizontal->translate({ 1, 1 });
    EXPECT_EQ(horizontal->points, QList<WhiteboardPoint>({ { 1, 6 }, { 11, 6 }, { 21, 6 } }));
}
