#pragma once

#include <QAbstractButton>

#include <functional>

class QVariantAnimation;

// The icon button the formatting bars are made of. Active, it is tinted with
// the primary colour (a light fill, a thin border, a primary icon); inactive,
// it has no fill and a muted icon; the change is animated over 150 ms.
//
// It never takes the keyboard focus, so the composer's editor keeps its
// focus and selection while the button is used. A tap gives the confirming
// pulse and then runs the action.
class FormatToggleButton : public QAbstractButton
{
    Q_OBJECT
public:
    FormatToggleButton(char16_t icon, const QString &tooltip, std::function<void()> action, bool active,
        QWidget *parent = nullptr);

    char16_t icon() const { return m_icon; }
    bool isActive() const { return m_active; }
    void setActive(bool active);

    QSize sizeHint() const override;

    static constexpr int kAnimationMs = 150;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    char16_t m_icon;
    std::function<void()> m_action;
    bool m_active;
    double m_tint; // 0 inactive .. 1 active
    bool m_hovered = false;
    QVariantAnimation *m_animation;
};
