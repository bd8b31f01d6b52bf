#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// A card with a round icon, a title and a subtitle that lifts by 4 px and
// takes on its colour while the pointer is over it; a click runs its action.
class QuickActionCard : public QWidget
{
    Q_OBJECT
public:
    QuickActionCard(char16_t icon, const QColor &color, const QString &title, const QString &subtitle,
        std::function<void()> onTap, QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    double lift() const { return m_lift; }
    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setHovered(bool hovered);

    char16_t m_icon;
    QColor m_color;
    QString m_title;
    QString m_subtitle;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_pressed = false;
    double m_lift = 0; // 0 .. 4 px
    QVariantAnimation *m_animation;
};
