#pragma once

#include <QWidget>

class ChatProvider;
class QVariantAnimation;
class ScrollDownButtonView;

// The jump control in the list's corner: a round button with the unread
// count on a red badge. Hidden it is transparent, moved down by one and a
// half times its height, and takes no clicks; it slides and fades between
// the two over 250 ms with an overshooting ease-out.
class ScrollDownButton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kButtonSize = 48;
    static constexpr int kShowMs = 250;

    explicit ScrollDownButton(ChatProvider *provider, QWidget *parent = nullptr);
    ~ScrollDownButton() override;

    ScrollDownButtonView &view() const { return *m_view; }
    void setProvider(ChatProvider *provider);
    // Off for tests and pictures: changes show at once.
    void setAnimationsEnabled(bool enabled);
    // 0 hidden, 1 shown (overshoots while animating).
    double shown() const { return m_shown; }
    QString badgeText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void onViewChanged();
    QRectF buttonRect() const;

    ScrollDownButtonView *m_view = nullptr;
    QVariantAnimation *m_animation = nullptr;
    double m_shown = 0;
    bool m_animate = true;
};
