/*
 * Declares a clickable icon whose glyph and colour can change after construction.
 */
#pragma once

#include <QAbstractButton>
#include <QColor>

// A round 40 x 40 button with one Material icon.
class IconButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit IconButton(char16_t codePoint, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    char16_t codePoint() const { return m_codePoint; }
    void setCodePoint(char16_t codePoint);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    char16_t m_codePoint;
    // Invalid until setColor() is called; an invalid colour means the theme's.
    QColor m_color;
    // Kept by the enter and leave events, for the hover tint.
    bool m_hovered = false;
};
