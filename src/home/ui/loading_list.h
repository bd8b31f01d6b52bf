#pragma once

#include <QWidget>

class QVariantAnimation;

// The list pages while a load runs: eight placeholder rows (a 52-pixel
// circle beside a short and a full bar) under a shimmering highlight. It
// does not scroll.
class LoadingList : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingList(QWidget *parent = nullptr);

    static constexpr int kRows = 8;
    static constexpr int kRowHeight = 72;
    static constexpr int kShimmerMs = 1400;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_shimmer;
    double m_phase = 0;
};
