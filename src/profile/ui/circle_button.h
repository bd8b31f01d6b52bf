#pragma once

#include <QAbstractButton>
#include <QColor>

// A small round button: one icon on a filled circle, for controls that lie
// over pictures (the camera, a banner) where a plain icon would not read.
class CircleButton : public QAbstractButton
{
public:
    CircleButton(char16_t glyph, int side, QWidget *parent);

    void setLook(char16_t glyph, const QColor &fill, const QColor &icon);
    char16_t glyph() const { return m_glyph; }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t m_glyph;
    QColor m_fill;
    QColor m_icon = Qt::white;
};
