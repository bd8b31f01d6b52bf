#pragma once

#include <QWidget>

class QVariantAnimation;

// A list page while a load runs: placeholder rows (eight unless asked) (a 52-pixel
// circle beside a short and a full bar) under a shimmering highlight. It
// does not scroll.
class LoadingList : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingList(QWidget *parent = nullptr, int rows = kRows);

    int rows() const { return m_rows; }

    static constexpr int kRows = 8;
    static constexpr int kRowHeight = 72;
    static constexpr int kShimmerMs = 1400;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_rows;
    QVariantAnimation *m_shimmer;
    double m_phase = 0;
};
