/*
 * Compares a scroll bar drawn through CachedGrooveStyle with one in the default style, pixel by
 * pixel, and checks that the style keeps a groove of the bar's full size.
 */
#include "conversation/ui/cached_groove_style.h"

#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

TEST(CachedGrooveStyleTest, a_scroll_bar_with_its_groove_copied_looks_as_the_styles_own)
{
    struct Case
    {
        Qt::Orientation orientation;
        QSize size;
        int value;
    };
    const Case cases[] = {
        { Qt::Vertical, { 14, 720 }, 0 },
        { Qt::Vertical, { 14, 720 }, 6100 },
        { Qt::Vertical, { 14, 97 }, 9999 },
        { Qt::Horizontal, { 500, 14 }, 300 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.width() << " x " << c.size.height() << " at " << c.value);
        QScrollBar plain(c.orientation);
        QScrollBar copied(c.orientation);
        CachedGrooveStyle style;
        copied.setStyle(&style);
        // Both bars get the same range, page and size, so the style is all that may differ.
        for (QScrollBar *bar : { &plain, &copied }) {
            bar->setRange(0, 9999);
            bar->setPageStep(720);
            bar->resize(c.size);
        }
        // The second value is painted over a groove drawn for the first.
        for (const int value : { c.value, 9999 - c.value }) {
            // Values 6100 and 3899 make one pair, so the handle moves between the two pictures and
            // must leave no trace of its old place.
            plain.setValue(value);
            copied.setValue(value);
            const QImage expected = plain.grab().toImage();
            EXPECT_EQ(copied.grab().toImage(), expected);
            EXPECT_EQ(expected.size(), c.size);
            // The groove was copied, not drawn again.
            EXPECT_EQ(style.keptGroove().size(), c.size);
        }
    }
}
