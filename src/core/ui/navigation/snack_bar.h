#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

// A floating message at the bottom of the window.
class SnackBar : public QWidget
{
public:
    SnackBar(const QString &text, const QColor &background, const QColor &foreground, QWidget *parent);

    QString text() const { return m_text; }
    QColor background() const { return m_background; }

    void setOpacity(double opacity);
    // Centred at the foot of `area`, as wide as its text within the bounds.
    void place(const QRect &area);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    static constexpr int kPadX = 16;
    static constexpr int kPadY = 14;
    static constexpr int kShadow = 6;
    QString m_text;
    QColor m_background;
    QColor m_foreground;
    QFont m_font;
    double m_opacity = 0.0;
};
