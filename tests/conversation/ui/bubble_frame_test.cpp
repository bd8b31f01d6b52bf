/*
 * Tests the painted outline and its margins first, then how MessageBubble answers clicks, changes
 * and questions about its size. The outline tests paint into an image and read pixels, or compare
 * plain geometry, without a widget. The host tests subclass MessageBubble with fixed layouts, so
 * that positions and the number of layouts built can be worked out by hand. The base class calls
 * back into the overridden layout, paintLayout and activate.
 */
#include "conversation/ui/bubbles/bubble_frame.h"
#include "conversation/ui/bubbles/bubble_painter.h"
#include "conversation/ui/bubbles/message_bubble.h"
#include "support/bubble_host_widget.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Clockwise from the top left; the results and the expected tables are filled by position, so the
// order of the fields must stay.
struct Corners
{
    bool topLeft, topRight, bottomRight, bottomLeft; // square (filled to the very corner)
};

Corners paintedCorners(bool isMe, bool tail)
{
    QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    BubbleStyle style;
    style.isMe = isMe;
    style.tail = tail;
    style.fill = Qt::red;
    {
        QPainter painter(&image);
        BubblePainter(style).paint(painter, QSizeF(120, 70));
    }
    // One pixel in from each corner of the outline: red only where the corner
    // is square; a corner rounded by 18 leaves it empty (or shadow-grey).
    const auto filled = [&](int x, int y) { return qRed(image.pixel(x, y)) > 200; };
    // The outline is 120 × 70, so its last column is 119 and its last row 69; one in from them is
    // 118 and 68. A corner rounded by 18 has its centre at (18, 18), and the middle of pixel (1,
    // 1) is about 23 away from it, well outside the arc.
    return { filled(1, 1), filled(118, 1), filled(118, 68), filled(1, 68) };
}

} // namespace

TEST(BubbleFrameTest, the_tail_squares_only_the_bottom_corner_on_the_senders_side)
{
    struct Case
    {
        bool isMe, tail;
        Corners expected;
    };
    const Case cases[] = {
        { true, false, { false, false, false, false } },
        { false, false, { false, false, false, false } },
        { true, true, { false, false, true, false } },
        { false, true, { false, false, false, true } },
    };
    for (const Case &c : cases) {
        const Corners got = paintedCorners(c.isMe, c.tail);
        SCOPED_TRACE(::testing::Message() << "isMe " << c.isMe << " tail " << c.tail);
        EXPECT_EQ(got.topLeft, c.expected.topLeft);
        EXPECT_EQ(got.topRight, c.expected.topRight);
        EXPECT_EQ(got.bottomRight, c.expected.bottomRight);
        EXPECT_EQ(got.bottomLeft, c.expected.bottomLeft);
    }
}

TEST(BubbleFrameTest, the_tail_adds_six_on_the_senders_side_only)
{
    struct Case
    {
        bool isMe, tail;
        QMargins base, expected;
    };
    // QMargins go left, top, right, bottom. The tail's six is added to the base: 14 becomes 20 on
    // the right for an own bubble, 10 becomes 16 on the left for another's.
    const Case cases[] = {
        { true, true, { 0, 0, 0, 0 }, { 0, 0, 6, 0 } },
        { false, true, { 0, 0, 0, 0 }, { 6, 0, 0, 0 } },
        { true, false, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
        { true, true, { 14, 10, 14, 10 }, { 14, 10, 20, 10 } },
        { false, true, { 10, 6, 10, 6 }, { 16, 6, 10, 6 } },
        { false, false, { 14, 10, 14, 10 }, { 14, 10, 14, 10 } },
    };
    for (const Case &c : cases) {
        BubbleStyle style;
        style.isMe = c.isMe;
        style.tail = c.tail;
        const BubbleFrame frame(style, c.base);
        EXPECT_EQ(frame.insets(), c.expected) << "isMe " << c.isMe << " tail " << c.tail;
        const QSize content(100, 40);
        // The two calls must undo each other: whatever outerSize adds around the 100 × 40 content,
        // contentRect has to take off again, whichever side the tail is on.
        EXPECT_EQ(frame.contentRect(QRect(QPoint(), frame.outerSize(content))).size(), content);
    }
    BubbleStyle tailed;
    tailed.tail = true;
    BubbleStyle plain;
    EXPECT_EQ(BubbleFrame(tailed, {}).outerSize({ 50, 20 }).width()
            - BubbleFrame(plain, {}).outerSize({ 50, 20 }).width(),
        6);
}

TEST(BubbleFrameTest, only_a_new_fill_or_tail_repaints_the_outline)
{
    BubbleStyle base;
    base.fill = Qt::blue;
    const BubblePainter old(base);

    BubbleStyle otherSide = base;
    otherSide.isMe = true;
    BubbleStyle gradient = base;
    gradient.gradient = QGradientStops { { 0, Qt::red }, { 1, Qt::green } };
    BubbleStyle fill = base;
    fill.fill = Qt::green;
    BubbleStyle tail = base;
    tail.tail = true;

    EXPECT_FALSE(BubblePainter(base).shouldRepaint(old));
    EXPECT_FALSE(BubblePainter(otherSide).shouldRepaint(old));
    EXPECT_FALSE(BubblePainter(gradient).shouldRepaint(old));
    EXPECT_TRUE(BubblePainter(fill).shouldRepaint(old));
    EXPECT_TRUE(BubblePainter(tail).shouldRepaint(old));
}

namespace {

// A bubble 200 × 100 with one control, a 40 × 20 box at (10, 10).
class BoxBubble : public MessageBubble
{
public:
    using MessageBubble::MessageBubble;
    QList<BubbleControl> activated;

protected:
    // The limit narrows the box but leaves its height alone: a limit of 150 gives 150 × 100. The
    // caller owns the result.
    std::unique_ptr<Layout> layout(int limit) const override
    {
        auto built = std::make_unique<Layout>();
        built->size = QSize(std::min(200, limit), 100);
        BubbleControl control;
        control.kind = BubbleControl::Kind::link;
        // In the bubble's own coordinates; the click test finds it 400 further right, where the
        // bubble starts in its row.
        control.rect = QRect(10, 10, 40, 20);
        control.target = QStringLiteral("https://example.org");
        built->controls.append(control);
        return built;
    }
    void paintLayout(QPainter &painter, const Layout &built) const override
    {
        painter.fillRect(QRect(QPoint(), built.size), Qt::gray);
    }
    void activate(const BubbleControl &control, BubbleHost &) override { activated.append(control); }
};

} // namespace

TEST(BubbleHostTest, a_click_acts_on_the_control_under_it_and_elsewhere_taps_the_bubble)
{
    int taps = 0, secondary = 0, longPresses = 0;
    BubbleInputs inputs;
    inputs.isMe = true;
    inputs.onTap = [&] { ++taps; };
    inputs.onSecondaryTap = [&] { ++secondary; };
    inputs.onLongPress = [&] { ++longPresses; };
    BoxBubble bubble(inputs);
    // The host gets only a pointer, so the bubble is declared first and outlives it.
    BubbleHostWidget host(&bubble, 600);
    host.show();

    // Own bubbles lie against the right edge of the row.
    EXPECT_EQ(bubble.bubbleRect(600), QRect(400, 0, 200, 100));
    EXPECT_EQ(host.height(), 100);

    const QPoint link = host.centreOf(BubbleControl::Kind::link);
    // The bubble starts at 400 and the control 10 further in, so QRect's rounded-down centre is
    // (429, 19). The clicks below aim at this point, so the test stops here if it is wrong.
    ASSERT_EQ(link, QRect(410, 10, 40, 20).center());
    QTest::mouseClick(&host, Qt::LeftButton, {}, link);
    ASSERT_EQ(bubble.activated.size(), 1);
    EXPECT_EQ(bubble.activated.first().target, QStringLiteral("https://example.org"));
    EXPECT_EQ(taps, 0) << "the inner control takes the tap";

    // Pressed on the link, released off it: nothing.
    QTest::mousePress(&host, Qt::LeftButton, {}, link);
    // (550, 80) is inside the bubble but off the control. The release must neither activate the
    // link pressed before nor pass for a tap.
    QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(550, 80));
    EXPECT_EQ(bubble.activated.size(), 1);
    EXPECT_EQ(taps, 0);

    QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(550, 80));
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(taps, 1) << "the empty side of the row is no part of the bubble";

    QTest::mouseClick(&host, Qt::RightButton, {}, QPoint(550, 80));
    EXPECT_EQ(secondary, 1);
    bubble.longPress(QPoint(550, 80), 600);
    bubble.longPress(QPoint(100, 50), 600);
    EXPECT_EQ(longPresses, 1);
}

namespace {

// A bubble 200 × 40 whose paint hears of a change half-way, as from a cache
// answering at once, and goes on reading its layout.
class ChangingBubble : public MessageBubble
{
public:
    using MessageBubble::changed;
    using MessageBubble::MessageBubble;
    std::function<void(ChangingBubble &)> midPaint;
    // True from before the hook until the last read of the layout, so that callbacks can be sorted
    // into during and after the paint.
    bool painting = false;

protected:
    // The label is read after the hook has run; a layout dropped by the hook would be gone by
    // then.
    struct Labelled : Layout
    {
        QString label;
    };
    std::unique_ptr<Layout> layout(int limit) const override
    {
        auto built = std::make_unique<Labelled>();
        built->size = QSize(std::min(200, limit), 40);
        built->label = QStringLiteral("laid out within %1").arg(limit);
        return built;
    }
    void paintLayout(QPainter &painter, const Layout &base) const override
    {
        // Holds because layout() builds nothing but Labelled.
        const auto &built = static_cast<const Labelled &>(base);
        // paintLayout is const, while the flag and the hook need to change the bubble; the test's
        // bubble is no const object, so the cast is allowed.
        auto &self = const_cast<ChangingBubble &>(*this);
        self.painting = true;
        if (midPaint)
            midPaint(self);
        painter.fillRect(QRect(QPoint(), built.size), Qt::gray);
        painter.drawText(QRect(QPoint(), built.size), Qt::AlignLeft | Qt::AlignTop, built.label);
        self.painting = false;
    }
    void activate(const BubbleControl &, BubbleHost &) override { }
};

} // namespace

TEST(BubbleHostTest, a_change_told_during_a_paint_waits_for_the_paints_end)
{
    BubbleInputs narrow;
    narrow.maxWidth = 120;
    const struct
    {
        const char *name;
        std::function<void(ChangingBubble &)> change;
        int widthAfter;
        bool hostTold;
        // Whether the next question about geometry builds a new layout; changed(false) is expected
        // to keep the old one.
        bool laidOutAgain;
    } cases[] = {
        { "new inputs", [narrow](ChangingBubble &b) { b.setInputs(narrow); }, 120, false, true },
        { "a picture that reshapes it", [](ChangingBubble &b) { b.changed(true); }, 200, true, true },
        { "an animation frame", [](ChangingBubble &b) { b.changed(false); }, 200, true, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChangingBubble bubble { BubbleInputs {} };
        int toldWhilePainting = 0, toldAfter = 0;
        bubble.setOnChanged([&] { ++(bubble.painting ? toldWhilePainting : toldAfter); });
        bubble.midPaint = c.change;
        QImage row(300, 60, QImage::Format_ARGB32_Premultiplied);
        row.fill(Qt::white);
        {
            QPainter painter(&row);
            bubble.paint(painter, 300);
        }
        // Near the far corner of 200 × 40 and clear of the label. For the new inputs, limited to
        // 120, this pixel would stay white if the paint had switched to the new layout.
        EXPECT_EQ(row.pixelColor(195, 35), QColor(Qt::gray)) << "the layout painted whole";
        EXPECT_EQ(toldWhilePainting, 0);
        EXPECT_EQ(toldAfter, c.hostTold ? 1 : 0);

        bubble.midPaint = nullptr;
        // Taken before bubbleRect(), as that call is what may build the layout.
        const int built = bubble.layoutsBuilt();
        EXPECT_EQ(bubble.bubbleRect(300).width(), c.widthAfter) << "applied once the paint was over";
        EXPECT_EQ(bubble.layoutsBuilt(), built + (c.laidOutAgain ? 1 : 0));
    }
}

TEST(BubbleHostTest, layouts_are_kept_per_width_until_the_inputs_change)
{
    BubbleInputs inputs;
    inputs.maxWidth = 150;
    BoxBubble bubble(inputs);
    EXPECT_EQ(bubble.bubbleRect(600).width(), 150) << "never wider than maxWidth";
    bubble.heightForWidth(600);
    bubble.controlAt({ 20, 20 }, 600);
    EXPECT_EQ(bubble.layoutsBuilt(), 1);
    bubble.heightForWidth(300);
    bubble.heightForWidth(600);
    EXPECT_EQ(bubble.layoutsBuilt(), 2);
    EXPECT_EQ(bubble.bubbleRect(100).width(), 100) << "a narrow row narrows the bubble";
    bubble.setInputs(inputs);
    bubble.heightForWidth(600);
    // Three were built, for 600, 300 and 100. Setting the very same inputs still discards the one
    // for 600, so the last question builds a fourth.
    EXPECT_EQ(bubble.layoutsBuilt(), 4);
}
