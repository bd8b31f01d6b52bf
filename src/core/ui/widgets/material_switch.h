#pragma once

#include <QAbstractButton>

class QVariantAnimation;

// The Material 3 switch: a 52 x 32 track whose thumb grows and slides to the
// end when on.
class MaterialSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit MaterialSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void animateTo(bool on);

    double m_position = 0; // 0 off .. 1 on
    bool m_hovered = false;
    QVariantAnimation *m_animation;
};
