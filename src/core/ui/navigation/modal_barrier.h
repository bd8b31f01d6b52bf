#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class Navigator;
class OverlayFrame;

// The scrim of a modal overlay with its frame. It takes all input above the
// pages and keeps keyboard focus inside itself.
class ModalBarrier : public QWidget
{
public:
    // A full-height sheet opens at four fifths of the host's height whatever
    // its content asks (the content scrolls), and its handle drags it between
    // half and nineteen twentieths of it.
    static constexpr double kSheetOpenFraction = 0.8;
    static constexpr double kSheetMinFraction = 0.5;
    static constexpr double kSheetMaxFraction = 0.95;

    ModalBarrier(Navigator *navigator, QWidget *content, bool sheet, bool dismissible, QWidget *host,
        bool fullHeight = false);

    QWidget *content() const { return m_content; }
    bool dismissible() const { return m_dismissible; }

    void open();

    // The share of the host's height a full-height sheet takes.
    double sheetFraction() const { return m_fraction; }
    // Clamped to the drag's bounds.
    void setSheetFraction(double fraction);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Tab moves around the overlay's own controls only.
    bool focusNextPrevChild(bool next) override;

private:
    void layoutFrame();

    Navigator *m_navigator;
    QPointer<QWidget> m_content;
    OverlayFrame *m_frame;
    bool m_sheet;
    bool m_dismissible;
    bool m_fullHeight;
    double m_progress = 0.0;
    double m_fraction = kSheetOpenFraction;
    double m_dragStartFraction = kSheetOpenFraction;
    QVariantAnimation m_animation;
};
