#pragma once

#include <QAbstractButton>
#include <QColor>

class ProgressRing;

// A Material 3 button: a pill with an optional leading icon. While busy it
// shows a small progress ring in place of the icon and takes no clicks.
class MaterialButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Style { filled, tonal, outlined, text };

    explicit MaterialButton(const QString &text, Style style = Style::filled, QWidget *parent = nullptr);

    Style style() const { return m_style; }
    void setIconGlyph(char16_t codePoint);
    // Another colour in place of the theme's primary one (for example the
    // error colour of a destructive action).
    void setAccentColor(const QColor &color);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QColor accent() const;

    Style m_style;
    char16_t m_icon = 0;
    QColor m_accent;
    bool m_busy = false;
    bool m_hovered = false;
    ProgressRing *m_ring = nullptr;
};
