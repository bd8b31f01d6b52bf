// One frame of the board painted into images, probed pixel by pixel.
#include "rooms/whiteboard_fixture.h"

#include <cmath>
#include <numbers>

using wb::isWhite;
using wb::withoutGrid;

namespace {

using Objects = std::vector<std::unique_ptr<WhiteboardObject>>;

// Floors to the pixel whose square holds p, so the probe (112.2, 55.5) reads column 112, row 55.
bool inkedAt(const QImage &image, QPointF p)
{
    return !isWhite(image, int(std::floor(p.x())), int(std::floor(p.y())));
}

// Scans columns from the right edge inwards, so the first ink found ends the search. A blank image
// gives -1, which is below any real column.
int rightmostInkedColumn(const QImage &image)
{
    for (int x = image.width() - 1; x >= 0; --x) {
        for (int y = 0; y < image.height(); ++y) {
            if (!isWhite(image, x, y))
                return x;
        }
    }
    return -1;
}

} // namespace

TEST_F(WhiteboardTest, TheGridAppearsAtZoom0_2AndMovesWithThePan)
{
    // With no objects in the frame, whatever ink appears must come from the grid. A zoom of 0.19
    // is just under the first zoom that shows it.
    const Objects none;
    EXPECT_TRUE(wb::isAllWhite(wb::paintObjects(none, QSize(100, 60), 0.19, {}, wb::colors())));

    struct Case
    {
        double scale;
        QPointF offset;
        int firstX;
        int firstY;
        int spacing;
    };
    // The spacing is 40 times the zoom and the first line is the offset modulo that spacing. At
    // zoom 2 the spacing is 80, so an offset of -100 puts the first column at 60 and -30 the first
    // row at 50. At zoom 1 an offset of 70 wraps to 30.
    const Case cases[] = {
        { 0.2, { 0, 0 }, 0, 0, 8 },
        // The modulo is never negative: a line sits between 0 and one cell.
        { 1, { -25, 0 }, 15, 0, 40 },
        { 2, { -100, -30 }, 60, 50, 80 },
        { 1, { 30, 70 }, 30, 30, 40 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        const QImage image = wb::paintObjects(none, QSize(200, 160), c.scale, c.offset, wb::colors());
        // A 0.5 wide line at x touches the columns on both sides of x.
        const int row = c.firstY + c.spacing / 2;
        // The row runs halfway between two horizontal lines, so ink on it can only come from a
        // vertical line.
        for (int x = c.firstX; x < 200; x += c.spacing) {
            EXPECT_FALSE(isWhite(image, x, row)) << x;
            // A line at 0 has no column to its left inside the image to probe.
            if (x > 0) {
                EXPECT_FALSE(isWhite(image, x - 1, row)) << x;
            }
        }
        // Stays two pixels away from both lines and inside the image. In the narrowest cell, 8
        // wide, this still checks columns 2 to 5.
        for (int x = c.firstX + 2; x < std::min(200, c.firstX + c.spacing - 2); ++x)
            EXPECT_TRUE(isWhite(image, x, row)) << x;
        // The same idea for the horizontal lines: a column halfway between two vertical ones.
        const int column = c.firstX + c.spacing / 2;
        for (int y = c.firstY; y < 160; y += c.spacing)
            EXPECT_FALSE(isWhite(image, column, y)) << y;
        EXPECT_TRUE(isWhite(image, column, c.firstY + 3));
    }
}

TEST_F(WhiteboardTest, AnArrowHasTwoBarbsAt30DegreesMeetingAtItsEnd)
{
    // Width 4: barbs 4 × 1.5 + 12 = 18 long.
    auto arrow = wb::twoPoint<WhiteboardArrow>({ 20, 60 }, { 120, 60 });
    const QImage image = wb::paintOne(*arrow, QSize(140, 120));
    const QPointF end(120, 60);
    // Walks back from the tip: 0 degrees runs along the shaft towards the tail, and the sign of
    // the angle picks the side. For 30 degrees and 9 the point is about (112.2, 55.5).
    const auto along = [&](double degrees, double distance) {
        const double a = degrees * std::numbers::pi / 180;
        return end - QPointF(std::cos(a), std::sin(a)) * distance;
    };
    EXPECT_TRUE(inkedAt(image, end));
    for (const double side : { -30.0, 30.0 }) {
        SCOPED_TRACE(side);
        // At 9 back the probe is 4.5 off the shaft, whose half width is 2, so the ink must be the
        // barb's. The next probe, at 17, lies just inside the barb's length of 18.
        EXPECT_TRUE(inkedAt(image, along(side, 9)));
        EXPECT_TRUE(inkedAt(image, along(side, 17)));
        // Past the barb's round cap (2) by more than a pixel.
        EXPECT_FALSE(inkedAt(image, along(side, 23)));
        // 15° off the barb, 12 along: 3.1 from its centre line, beyond half the width.
        EXPECT_FALSE(inkedAt(image, along(side * 1.5, 12)));
        // Between shaft and barb, about 3.1 from the centre line of each. A head filled as a
        // triangle would fail here.
        EXPECT_FALSE(inkedAt(image, along(side * 0.5, 12)));
    }
}

TEST_F(WhiteboardTest, ARectangleIsFilledFirstAndThenOutlined)
{
    for (const bool filled : { true, false }) {
        // The corners are given from bottom right to top left, so the painter must cope with a
        // shape dragged backwards.
        auto rectangle = wb::twoPoint<WhiteboardRectangle>({ 80, 60 }, { 20, 20 });
        rectangle->color = qRgb(0, 0, 255);
        rectangle->fillColor = qRgb(255, 0, 0);
        rectangle->setFilled(filled);
        auto circle = wb::twoPoint<WhiteboardCircle>({ 100, 20 }, { 160, 60 });
        circle->color = qRgb(0, 0, 255);
        circle->fillColor = qRgb(255, 0, 0);
        circle->setFilled(filled);
        Objects objects;
        objects.push_back(std::move(rectangle));
        objects.push_back(std::move(circle));
        const QImage image = wb::paintObjects(objects, QSize(180, 80));
        // The fill colour stays red in both passes, so white in the second one shows that the
        // filled flag alone decides.
        const QRgb inside = filled ? qRgb(255, 0, 0) : qRgb(255, 255, 255);
        EXPECT_EQ(image.pixel(50, 40), inside) << filled;
        EXPECT_EQ(image.pixel(130, 40), inside) << filled;
        // The 4 wide outline over the fill's edge.
        EXPECT_EQ(image.pixel(19, 40), qRgb(0, 0, 255)) << filled;
        EXPECT_EQ(image.pixel(50, 20), qRgb(0, 0, 255)) << filled;
        // The circle's box starts at x 100, so its outline is centred on that column at mid
        // height.
        EXPECT_EQ(image.pixel(100, 40), qRgb(0, 0, 255)) << filled;
        EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255)) << filled;
    }
}

TEST_F(WhiteboardTest, LaterObjectsAreDrawnOnTopAndTheObjectInProgressLast)
{
    // Fill and outline share one colour and the squares share one place, so the centre pixel tells
    // which was painted last.
    const auto square = [](QRgb fill) {
        auto r = wb::twoPoint<WhiteboardRectangle>({ 10, 10 }, { 50, 50 }, 0);
        r->setFilled(true);
        r->fillColor = fill;
        r->color = fill;
        return r;
    };
    Objects objects;
    objects.push_back(square(qRgb(255, 0, 0)));
    objects.push_back(square(qRgb(0, 255, 0)));
    const auto inProgress = square(qRgb(0, 0, 255));
    EXPECT_EQ(wb::paintObjects(objects, QSize(60, 60)).pixel(30, 30), qRgb(0, 255, 0));
    // The painter gets a bare pointer to the object in progress, so the unique_ptr here must
    // outlive the painting.
    const WhiteboardPainter painter(objects, inProgress.get(), nullptr, 1, {}, {}, withoutGrid());
    EXPECT_EQ(wb::paintFrame(painter, QSize(60, 60)).pixel(30, 30), qRgb(0, 0, 255));
}

TEST_F(WhiteboardTest, TheSelectionKeepsItsScreenSizeAtEveryZoom)
{
    // An invisible object (transparent stroke), so that only the frame shows.
    Objects objects;
    objects.push_back(wb::twoPoint<WhiteboardRectangle>({ 20, 20 }, { 60, 50 }));
    objects.back()->color = 0;
    for (const double zoom : { 0.5, 1.0, 4.0 }) {
        SCOPED_TRACE(zoom);
        const WhiteboardPainter painter(objects, nullptr, objects.front().get(), zoom, { 10, 10 }, {},
            withoutGrid());
        const QImage image = wb::paintFrame(painter, QSize(300, 260));
        // Every handle: white inside its 6 pixel radius, ringed at 6, clear beyond.
        const double left = 10 + 20 * zoom;
        const double right = 10 + 60 * zoom;
        const double top = 10 + 20 * zoom;
        const double bottom = 10 + 50 * zoom;
        const QPointF corners[] = { { left, top }, { right, top }, { left, bottom }, { right, bottom } };
        const QPointF outward[] = { { -1, -1 }, { 1, -1 }, { -1, 1 }, { 1, 1 } };
        // Probes along the diagonal pointing away from the frame, so the frame's own lines are not
        // met. Dividing by the square root of 2 makes the distance true pixels.
        const auto probe = [&](int corner, double distance) {
            const QPointF p = corners[corner] + outward[corner] / std::sqrt(2.0) * distance;
            return image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y())));
        };
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(probe(i, 1), QColor(Qt::white)) << i;
            EXPECT_EQ(probe(i, 3.5), QColor(Qt::white)) << i;
            const QColor ring = probe(i, 6);
            EXPECT_NE(ring, QColor(Qt::white)) << i;
            EXPECT_GT(ring.blue(), ring.red()) << i;
            EXPECT_EQ(probe(i, 9), QColor(Qt::white)) << i;
        }
        // The frame: a 1.5 pixel line across the top edge's middle.
        const int column = int(10 + 40 * zoom);
        int inked = 0;
        // Six rows either way stay clear of the bottom edge even at zoom 0.5, where it lies 15
        // below the top one.
        for (int y = int(top) - 6; y <= int(top) + 6; ++y)
            inked += isWhite(image, column, y) ? 0 : 1;
        EXPECT_GE(inked, 1);
        EXPECT_LE(inked, 2);
    }
}

TEST_F(WhiteboardTest, RemoteCursorsAreDrawnInScreenPixelsAndClippedByTheBoard)
{
    const QColor red(255, 0, 0);
    // The same screen point at three zooms draws the same pixels.
    QImage first;
    for (const double zoom : { 1.0, 0.5, 4.0 }) {
        // Dividing by the zoom cancels the painter's scaling: at 0.5 the board point is (220, 20),
        // which lands on (110, 10) again.
        const RemoteCursor cursor { QStringLiteral("Ann"), WhiteboardPoint(110 / zoom, 10 / zoom), red, {} };
        const WhiteboardPainter painter({}, nullptr, nullptr, zoom, {}, { cursor }, withoutGrid());
        const QImage image = wb::paintFrame(painter, QSize(120, 80));
        if (first.isNull())
            first = image;
        EXPECT_EQ(image, first) << zoom;
    }
    // The pointer runs off the right edge; what lies inside is drawn up to it.
    EXPECT_EQ(first.pixelColor(113, 18), red);
    EXPECT_EQ(first.pixelColor(119, 19), red);
    // Left of the point at 110 nothing is drawn.
    EXPECT_TRUE(isWhite(first, 105, 15));

    // The name's label: a rounded rectangle in the cursor's colour below right
    // of the point, the name in white inside it.
    const RemoteCursor cursor { QStringLiteral("Ann"), WhiteboardPoint(20, 20), red, {} };
    const QImage image = wb::paintFrame(WhiteboardPainter({}, nullptr, nullptr, 1, {}, { cursor }, withoutGrid()),
        QSize(200, 100));
    EXPECT_EQ(image.pixelColor(34, 44), red);
    // The label's red has no green in it, so a high green value inside the label can only come
    // from the white letters.
    int white = 0;
    for (int y = 46; y < 56; ++y) {
        for (int x = 39; x < 55; ++x)
            white += image.pixelColor(x, y).green() > 200 ? 1 : 0;
    }
    EXPECT_GT(white, 5);
}

TEST_F(WhiteboardTest, TextIsDrawnBoldInItsOwnFamilyAndAnEmptyTextDrawsNothing)
{
    auto sans = wb::text(QStringLiteral("Whiteboard"), { 5, 5 });
    const QImage sansImage = wb::paintOne(*sans, QSize(160, 40));
    // Measured at regular weight, drawn bold: the ink reaches past the box.
    EXPECT_GT(rightmostInkedColumn(sansImage), int(sans->bounds().right));
    EXPECT_LT(rightmostInkedColumn(sansImage), int(sans->bounds().right) + 20);

    auto serif = wb::text(QStringLiteral("Whiteboard"), { 5, 5 });
    serif->fontFamily = QStringLiteral("DejaVu Serif");
    // The box ignores the family: the serif text has the same bounds, although its ink differs.
    EXPECT_EQ(serif->bounds(), sans->bounds());
    EXPECT_NE(wb::paintOne(*serif, QSize(160, 40)), sansImage);

    auto empty = wb::text(QString(), { 10, 10 });
    EXPECT_TRUE(wb::isAllWhite(wb::paintOne(*empty, QSize(40, 40))));
    // An empty text keeps a box with height and can still be hit at zero tolerance, though it
    // leaves no ink.
    EXPECT_GT(empty->bounds().height(), 10);
    EXPECT_TRUE(empty->hitTest({ 10, 15 }, 0));
}
