#pragma once

#include "core/ui/theme/app_theme.h"

#include <QWidget>

class QTimer;

// One line of text that, when it does not fit, scrolls sideways in a loop
// (24 px a second). It measures after every layout and ticks only while the
// text overflows.
class MarqueeText : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 25;
    static constexpr double kStep = 0.6;
    static constexpr double kGap = 50;

    MarqueeText(const QString &text, const TextStyle &style, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const QColor &color);

    bool isOverflowing() const { return m_overflowing; }
    bool isTicking() const;
    double offset() const { return m_offset; }
    double textWidth() const { return m_textWidth; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void check();
    void tick();

    QString m_text;
    QFont m_font;
    QColor m_color;
    QTimer *m_timer = nullptr;
    bool m_overflowing = false;
    double m_textWidth = 0;
    double m_offset = 0;
};
