#pragma once

#include <QWidget>

// The surface a dialog or a bottom sheet sits on.
class OverlayFrame : public QWidget
{
public:
    OverlayFrame(QWidget *content, bool sheet, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_sheet;
};
