#pragma once

#include <QPointer>
#include <QWidget>

class FormatToggleButton;
class QVariantAnimation;
class RichTextController;

// The compact bar the composer shows over a selected range: bold, italic,
// underline, font, colour, link and, after a separator, "Очистить". It pops
// in with a slight overshoot; nothing in it takes the keyboard focus.
class QuickFormatBar : public QWidget
{
    Q_OBJECT
public:
    explicit QuickFormatBar(RichTextController &controller, QWidget *parent = nullptr);

    QList<FormatToggleButton *> controls() const { return m_controls; }
    void refresh();

    static constexpr int kPopInMs = 150;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<RichTextController> m_controller;
    QList<FormatToggleButton *> m_controls;
    QList<QString> m_activeKeys;
    QVariantAnimation *m_popIn;
    double m_scale = 1.0;
};
