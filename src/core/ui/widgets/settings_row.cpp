/*
 * Lays out a settings row from child widgets and paints what lies behind them. The icon, title and
 * subtitle let mouse events through, so that clicks and hovering reach the TapRow base, which
 * receives the click callback. paintEvent() draws the hover tint and the tile's rounded background
 * under the icon, and the card draws the surface around its rows. Colours come from the current
 * theme, except for an accent set on the row.
 */
#include "core/ui/widgets/settings_row.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Clicks on the text belong to the row under it.
QLabel *label(const QString &content, const TextStyle &style, const QColor &color, QWidget *parent)
{
    QLabel *l = themedLabel(content, style, color, parent);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace

SettingsRow::SettingsRow(char16_t icon, const QString &title, const QString &subtitle, QWidget *trailing,
    std::function<void()> onClick, QWidget *parent)
    : TapRow(std::move(onClick), parent)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    setAccessibleName(title);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(16);
    auto *tile = new IconLabel(icon, 22, this);
    tile->setColor(c.primary);
    // With the 14 px margins above and below, the tile makes the row at least 72 px high.
    tile->setFixedSize(44, 44);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tile = tile;
    row->addWidget(tile, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    TextStyle titleStyle = theme.text().bodyLarge;
    titleStyle.weight = QFont::Medium;
    texts->addWidget(label(title, titleStyle, c.onSurface, this));
    if (!subtitle.isEmpty()) {
        // Stays null without a subtitle, which is how addSubtitlePart() knows that there is no
        // line to extend.
        m_subtitleLine = new QHBoxLayout;
        m_subtitleLine->setSpacing(8);
        m_subtitleLine->addWidget(label(subtitle, theme.text().bodySmall, c.onSurfaceVariant, this), 1);
        texts->addLayout(m_subtitleLine);
    }
    row->addLayout(texts, 1);
    // The trailing widget keeps its own mouse handling, so a control there can take its clicks
    // itself; chevron() makes its icon let them through.
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
}

void SettingsRow::setAccentColor(const QColor &color)
{
    m_accent = color;
    // The cast holds because the constructor stores an IconLabel here and nothing else assigns
    // m_tile.
    static_cast<IconLabel *>(m_tile)->setColor(color);
    // The icon has its own colour, but the tile behind it is painted by the row, which must be
    // redrawn too.
    update();
}

void SettingsRow::addSubtitlePart(QWidget *part)
{
    // The part is left untouched here, so it keeps its parent and is not shown in the row.
    if (!m_subtitleLine)
        return;
    part->setParent(this);
    // The subtitle gives up its stretch to what follows it.
    m_subtitleLine->setStretch(0, 0);
    m_subtitleLine->addWidget(part, 0, Qt::AlignVCenter);
    // Free width now collects behind the part, which keeps it right next to the subtitle text.
    m_subtitleLine->addStretch(1);
}

QWidget *SettingsRow::chevron(QWidget *parent)
{
    auto *icon = new IconLabel(MaterialIcons::chevronRight, 22, parent);
    icon->setColor(AppTheme::current().scheme().onSurfaceVariant);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

void SettingsRow::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered())
        p.fillRect(rect(), withOpacity(c.onSurface, 0.04));
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_accent.isValid() ? m_accent : c.primary, 0.12));
    // Painted by the row at the tile's current place; children are drawn after their parent, so
    // the icon ends up on top.
    p.drawRoundedRect(QRectF(m_tile->geometry()), 14, 14);
}

QWidget *SettingsCard::divider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    // With autoFillBackground on, a plain QWidget is filled with its palette's Window colour, so
    // this is the line's colour.
    pal.setColor(QPalette::Window, withOpacity(AppTheme::current().scheme().outlineVariant, 0.5));
    line->setPalette(pal);
    return line;
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(c.outline, 0.25), 1));
    p.setBrush(c.surfaceContainerLow);
    // Half a pixel of inset centres the 1 px pen within the outermost pixels; on the bare rect
    // half of the outline would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
}
