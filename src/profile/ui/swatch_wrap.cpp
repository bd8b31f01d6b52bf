/*
 * Places its children in a grid whose cell is the size hint of the first child, so the children
 * are expected to be of one size. The height reported to the parent layout and the placement in
 * resizeEvent() both rest on perLine(), which keeps them in step.
 */
#include "profile/ui/swatch_wrap.h"

#include <algorithm>

SwatchWrap::SwatchWrap(int spacing, QWidget *parent)
    : QWidget(parent)
    , m_spacing(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SwatchWrap::add(QWidget *child)
{
    child->setParent(this);
    m_children.append(child);
    updateGeometry();
}

QSize SwatchWrap::cell() const
{
    return m_children.isEmpty() ? QSize() : m_children.first()->sizeHint();
}

int SwatchWrap::perLine(int width) const
{
    const int w = cell().width();
    if (w <= 0)
        return 1;
    // The last child of a line needs no gap after it, hence the spacing added to the width. With
    // width 100, cells of 30 and spacing 5, 105 / 35 gives 3.
    return std::max(1, (width + m_spacing) / (w + m_spacing));
}

int SwatchWrap::lineCount() const
{
    const int count = int(m_children.size());
    const int each = perLine(width());
    // Rounds up: 7 children at 3 per line make 9 / 3 = 3 lines.
    return (count + each - 1) / each;
}

int SwatchWrap::heightForWidth(int width) const
{
    const int count = int(m_children.size());
    if (count == 0)
        return 0;
    const int each = perLine(width);
    const int lines = (count + each - 1) / each;
    return lines * cell().height() + (lines - 1) * m_spacing;
}

QSize SwatchWrap::sizeHint() const
{
    const int count = int(m_children.size());
    const int w = count * cell().width() + std::max(0, count - 1) * m_spacing;
    return { w, heightForWidth(w) };
}

QSize SwatchWrap::minimumSizeHint() const
{
    return { cell().width(), heightForWidth(cell().width()) };
}

void SwatchWrap::resizeEvent(QResizeEvent *)
{
    const int each = perLine(width());
    const QSize size = cell();
    for (int i = 0; i < m_children.size(); ++i) {
        const int line = i / each;
        const int column = i % each;
        m_children[i]->setGeometry(
            column * (size.width() + m_spacing), line * (size.height() + m_spacing), size.width(), size.height());
    }
}
