#pragma once

#include <QStringList>
#include <QWidget>

class MaterialButton;
class QVariantAnimation;

// Two (or more) halves side by side; the selected one lies on a pill of the
// primary colour that slides to a new choice over 200 ms. A click selects its
// half and reports it through selected().
class SegmentedSwitch : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSlideMs = 200;

    // Each half's button is named by `names` (for tests and accessibility).
    SegmentedSwitch(const QStringList &texts, const QStringList &names, QWidget *parent = nullptr);

    int current() const { return m_current; }
    // Moves the pill; no selected() signal.
    void setCurrent(int index);
    void setText(int index, const QString &text);
    MaterialButton *button(int index) const { return m_buttons.at(index); }

Q_SIGNALS:
    void selected(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QList<MaterialButton *> m_buttons;
    QVariantAnimation *m_slide;
    int m_current = 0;
    double m_pillAt = 0;
};
