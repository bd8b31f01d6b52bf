#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// One glyph of the Material Icons font, in the given colour or, when none is
// set, the palette's text colour.
class IconLabel : public QWidget
{
    Q_OBJECT
public:
    IconLabel(char16_t codePoint, double size, QWidget *parent = nullptr);

    char16_t codePoint() const { return m_codePoint; }
    void setCodePoint(char16_t codePoint);
    void setColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t m_codePoint;
    double m_size;
    QColor m_color;
};

// Draws a glyph of the Material Icons font centred in rect.
void paintIcon(QPainter &painter, const QRectF &rect, char16_t codePoint, double size, const QColor &color);
