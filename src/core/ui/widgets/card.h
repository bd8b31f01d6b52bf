#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

// A rounded card with a one-pixel border. Without colours of its own it
// paints the theme's low surface inside its outline-variant border, read at
// every paint so that it follows a change of theme.
class Card : public QWidget
{
public:
    static constexpr int kRadius = 20;

    explicit Card(QWidget *parent = nullptr);
    // Fixed colours; an invalid border draws none.
    Card(QColor fill, QColor border, int radius, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<QColor> m_fill;
    std::optional<QColor> m_border;
    int m_radius = kRadius;
};
