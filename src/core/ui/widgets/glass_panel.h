#pragma once

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QWidget>

#include <optional>

// A frosted panel: what lies behind it, blurred, under the theme's surface
// colour and the glass gradient, with a rounded border and a soft shadow.
// The look comes from the theme's GlassStyle.
class GlassPanel : public QWidget
{
    Q_OBJECT
public:
    struct Border
    {
        QColor color;
        double width = 1.0;
    };

    GlassPanel(QWidget *child, double cornerRadius = 24, const QMargins &padding = { 16, 16, 16, 16 },
        std::optional<Border> border = std::nullopt, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // Takes a new picture of what lies behind (done by itself when shown,
    // moved or resized).
    void refreshBackdrop();
    const QImage &backdrop() const { return m_backdrop; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void scheduleBackdrop();
    void applyShadow();

    QWidget *m_child;
    double m_radius;
    std::optional<Border> m_border;
    QImage m_backdrop;
    bool m_backdropPending = false;
};
