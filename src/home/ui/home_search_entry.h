#pragma once

#include <QAbstractButton>

// The search entry of the home's header: it looks like a field (a search
// icon and the hint, cut with an ellipsis) but takes no typing; a click opens
// the global search. In the split view a "Ctrl K" badge follows the hint.
class HomeSearchEntry : public QAbstractButton
{
    Q_OBJECT
public:
    HomeSearchEntry(const QString &hint, bool desktop, QWidget *parent = nullptr);

    bool showsShortcutBadge() const { return m_desktop; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kHeight = 42;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_desktop;
    bool m_hovered = false;
};
