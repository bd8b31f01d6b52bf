#pragma once

#include <QAbstractButton>
#include <QColor>

// A chip of the search page: a rounded pill with a label and, when given, a
// leading icon. Selected, it shows its accent: label in bold, a light tint
// and an outline of the accent colour.
class SearchChip : public QAbstractButton
{
    Q_OBJECT
public:
    SearchChip(const QString &text, const QColor &accent, char16_t icon = 0, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setIcon(char16_t icon);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    QColor m_accent;
    char16_t m_icon;
    bool m_selected = false;
};
