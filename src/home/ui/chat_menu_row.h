#pragma once

#include "core/ui/widgets/tap_row.h"

#include <QColor>
#include <QString>

class ProgressRing;

// One entry of a row menu or of the folder picker: an icon, a text (drawn
// as plain text, elided to the width) and an optional mark at the end. A
// disabled entry takes no tap; a loading one shows a small ring in place
// of its icon.
class ChatMenuRow : public TapRow
{
    Q_OBJECT
public:
    ChatMenuRow(char16_t icon, const QString &text, std::function<void()> onTap, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    void setIcon(char16_t icon);
    // An invalid colour draws in the theme's text colour.
    void setColor(const QColor &color);
    // The icon's colour alone, when it differs from the text's.
    void setIconColor(const QColor &color);
    void setBold(bool bold);
    // A mark at the end of the row (0: none).
    void setTrailing(char16_t icon, const QColor &color);
    char16_t trailing() const { return m_trailing; }
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    char16_t m_icon;
    QString m_text;
    QColor m_color;
    QColor m_iconColor;
    bool m_bold = false;
    char16_t m_trailing = 0;
    QColor m_trailingColor;
    bool m_loading = false;
    ProgressRing *m_ring = nullptr;
};
