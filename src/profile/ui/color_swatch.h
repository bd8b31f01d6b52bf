#pragma once

#include <QAbstractButton>
#include <QColor>

// A round colour swatch, 36 across, filled with its colour. The chosen one
// carries a check mark in its mark colour; the ring around it (width and
// colour) tells chosen from not chosen the way its card wants.
class ColorSwatch : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kDiameter = 36;

    ColorSwatch(const QColor &color, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    bool isMarked() const { return m_marked; }
    QColor markColor() const { return m_markColor; }
    int ringWidth() const { return m_ringWidth; }
    QColor ringColor() const { return m_ringColor; }

    void setMark(bool marked, const QColor &markColor);
    void setRing(int width, const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    bool m_marked = false;
    QColor m_markColor;
    int m_ringWidth = 0;
    QColor m_ringColor;
};
