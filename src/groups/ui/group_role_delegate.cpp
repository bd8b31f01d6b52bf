/*
 * Paints each role record of a list as a card and reports a click on its delete button through
 * deleteClicked. The button is only drawn, so paint and editorEvent both ask deleteRect for its
 * place and must go on doing so. The delegate keeps no state: the role is read from the model's
 * index for each paint and each click, and the deletion itself is left to whoever receives the
 * signal.
 */
#include "groups/ui/group_role_delegate.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"
#include "groups/group_roles_screen_view.h"
#include "groups/json_rows_model.h"
#include "groups/ui/group_sheet_style.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kCardMargin = 4;
constexpr int kPadding = 16;
constexpr int kAvatarSize = 40;
constexpr int kButtonSize = 40;

QRect cardOf(const QRect &row)
{
    // An 80 px row leaves a 72 px card, and two neighbouring cards stand 8 px apart.
    return row.adjusted(0, kCardMargin, 0, -kCardMargin);
}

} // namespace

GroupRoleDelegate::GroupRoleDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

QRect GroupRoleDelegate::deleteRect(const QRect &row)
{
    const QRect card = cardOf(row);
    // The + 1 makes up for QRect::right() being inclusive. In a 360 px row starting at 0 the
    // button covers 312 to 351, leaving 8 px to the card's edge.
    return QRect(card.right() - 8 - kButtonSize + 1, card.center().y() - kButtonSize / 2, kButtonSize, kButtonSize);
}

QSize GroupRoleDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width() > 0 ? option.rect.width() : 360, kRowHeight);
}

void GroupRoleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QJsonObject role = index.data(JsonRowsModel::RecordRole).toJsonObject();
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &scheme = theme.scheme();
    const QColor colour = GroupRolesScreenView::readColor(role.value(QLatin1String("color_hex")));
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Half a pixel inwards on each side keeps the 1 px border wholly inside the card and sharp.
    const QRectF card = QRectF(cardOf(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(scheme.surfaceContainerLow);
    p.setPen(QPen(withOpacity(colour, 0.5), 1));
    p.drawRoundedRect(card, 12, 12);

    const QRectF avatar(card.left() + kPadding, card.center().y() - kAvatarSize / 2.0, kAvatarSize, kAvatarSize);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(avatar);
    paintIcon(p, avatar, MaterialIcons::shield, 22, Qt::white);

    const QRect button = deleteRect(option.rect);
    const int textLeft = int(avatar.right()) + 16;
    // The text stops 8 px before the button. With the button at 312 and the text starting at 72
    // that leaves 232 px; a very narrow row gives 0, not a negative width.
    const int textWidth = qMax(0, button.left() - 8 - textLeft);
    QFont titleFont = AppTheme::font(theme.text().titleMedium);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(colour);
    // The name's box ends at the card's middle and the subtitle's starts 2 px below it, so the
    // pair stays centred if the row height changes.
    p.drawText(QRect(textLeft, int(card.center().y()) - 22, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(GroupRolesScreenView::nameOf(role), Qt::ElideRight, textWidth));
    const QFont subtitleFont = AppTheme::font(theme.text().bodySmall);
    p.setFont(subtitleFont);
    p.setPen(scheme.onSurfaceVariant);
    p.drawText(QRect(textLeft, int(card.center().y()) + 2, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(subtitleFont).elidedText(GroupRolesScreenView::subtitleOf(role), Qt::ElideRight, textWidth));

    paintIcon(p, button, MaterialIcons::deleteIcon, 22, GroupSheetStyle::red());
    p.restore();
}

bool GroupRoleDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // Returning false leaves a click on the rest of the card unhandled here.
    if (mouse->button() != Qt::LeftButton || !deleteRect(option.rect).contains(mouse->position().toPoint()))
        return false;
    Q_EMIT deleteClicked(index.data(JsonRowsModel::RecordRole).toJsonObject());
    return true;
}
