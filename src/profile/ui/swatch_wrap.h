#pragma once

#include <QWidget>

// Lays its fixed-size children out left to right, wrapping onto as many
// lines as its width needs; its height follows its width.
class SwatchWrap : public QWidget
{
public:
    explicit SwatchWrap(int spacing, QWidget *parent = nullptr);

    void add(QWidget *child);
    int lineCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Children per line at this width (at least one).
    int perLine(int width) const;
    QSize cell() const;

    int m_spacing;
    QList<QWidget *> m_children;
};
