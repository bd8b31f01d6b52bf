#pragma once

#include "core/ui/widgets/tap_row.h"

#include <QColor>
#include <QFrame>

#include <functional>

class QHBoxLayout;

// One row of a settings card: a tinted icon tile, a title with an optional
// subtitle, and a trailing control (a chevron, a switch …). A click anywhere
// on the row acts.
class SettingsRow : public TapRow
{
    Q_OBJECT
public:
    SettingsRow(char16_t icon, const QString &title, const QString &subtitle, QWidget *trailing,
        std::function<void()> onClick, QWidget *parent);

    // The trailing control of an entry that opens a page.
    static QWidget *chevron(QWidget *parent);
    // The icon and its tile in another colour than the theme's primary one.
    void setAccentColor(const QColor &color);
    // A small part (a badge, a pill) after the subtitle, on its line; only
    // for a row with a subtitle.
    void addSubtitlePart(QWidget *part);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_tile = nullptr;
    QHBoxLayout *m_subtitleLine = nullptr;
    QColor m_accent;
};

// The card around settings rows: rounded (radius 24), with a thin outline.
class SettingsCard : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;

    // A thin line between two rows.
    static QWidget *divider(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};
