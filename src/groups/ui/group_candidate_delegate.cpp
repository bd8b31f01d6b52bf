/*
 * Draws contacts as tick rows and turns clicks and keys into changes of the model's check state.
 * paint() fixes the avatar at the left and the tick box at the right, then gives the name what is
 * left between them. The tick is read from the model at each paint and written back by
 * editorEvent(), so the delegate holds no copy of it.
 */
#include "groups/ui/group_candidate_delegate.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/letter_avatar.h"
#include "groups/create_group_dialog_view.h"

#include <QKeyEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kPadding = 12;
constexpr int kAvatar = 40;
constexpr int kTick = 22;

} // namespace

QSize GroupCandidateDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return { option.rect.width() > 0 ? option.rect.width() : 360, kRowHeight };
}

void GroupCandidateDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ColorScheme &c = AppTheme::current().scheme();
    const QRect row = option.rect;
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const QString name = index.data(Qt::DisplayRole).toString();
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Hover and keyboard focus share one highlight, which shows the row that Space would toggle.
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(c.onSurface, 0.05));
        p.drawRoundedRect(QRectF(row).adjusted(2, 1, -2, -1), 8, 8);
    }

    const QRectF avatar(row.left() + kPadding, row.center().y() - kAvatar / 2.0 + 0.5, kAvatar, kAvatar);
    p.setPen(Qt::NoPen);
    p.setBrush(ticked ? c.primary : c.surfaceContainerHighest);
    p.drawEllipse(avatar);
    p.setFont(AppTheme::font({ 16, QFont::Bold }));
    p.setPen(ticked ? c.onPrimary : c.onSurfaceVariant);
    p.drawText(avatar, Qt::AlignCenter, letterAvatarText(name));

    const QRectF tick(row.right() - kPadding - kTick, row.center().y() - kTick / 2.0, kTick, kTick);
    paintIcon(p, tick, ticked ? MaterialIcons::checkBox : MaterialIcons::checkBoxOutlineBlank, kTick,
        ticked ? c.primary : c.onSurfaceVariant);

    // Names come from the server: drawn as plain text, cut where the room ends.
    const QFont nameFont = AppTheme::font(AppTheme::current().text().bodyLarge);
    const QFont badgeFont = AppTheme::font({ 10, QFont::Bold, 0.5 });
    const bool bot = index.data(GroupCandidateModel::BotRole).toBool();
    const QString badge = QStringLiteral("BOT");
    // The 12 px are the badge's side padding, 6 on each side of the centred text.
    const int badgeWidth = bot ? QFontMetrics(badgeFont).horizontalAdvance(badge) + 12 : 0;
    const int textLeft = int(avatar.right()) + 16;
    // In a row 360 wide starting at 0 the text begins at 68 and the tick box at 325, so a name has
    // 325 - 12 - 68 = 245 px. A badge 34 wide takes 42 with its gap and leaves 203. A row too
    // narrow for both gives 0, not a negative width.
    const int room = qMax(0, int(tick.left()) - 12 - textLeft - (bot ? badgeWidth + 8 : 0));
    const QFontMetrics metrics(nameFont);
    const QString shown = metrics.elidedText(name, Qt::ElideRight, room);
    p.setFont(nameFont);
    p.setPen(c.onSurface);
    const QRect textRect(textLeft, row.top(), room, row.height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    if (bot) {
        // Placed after the text as drawn, not after the full name: it follows a short name
        // closely, and a cut one still leaves it clear of the tick box.
        const QRectF chip(textLeft + metrics.horizontalAdvance(shown) + 8, row.center().y() - 9, badgeWidth, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(c.primary, 0.15));
        p.drawRoundedRect(chip, 4, 4);
        p.setFont(badgeFont);
        p.setPen(c.primary);
        p.drawText(chip, Qt::AlignCenter, badge);
    }
    p.restore();
}

bool GroupCandidateDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    bool toggle = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A release outside the row, or of another button, does not toggle.
        toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
    }
    // Other events keep the base class's handling. A toggling one must not reach it as well, or a
    // checkable row could be switched back at once.
    if (!toggle)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The model's answer is returned, so a change it refuses is reported as an event not handled.
    return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
