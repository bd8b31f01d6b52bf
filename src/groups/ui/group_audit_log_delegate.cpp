/*
 * Paints an audit record as a rounded card. paint() reads the record from the row, lets
 * GroupAuditLogScreenView turn it into an icon, title runs and an optional time, and places these
 * around the card's centre line; paintRuns() sets the title in mixed fonts on one line. The
 * delegate keeps no state between rows.
 */
#include "groups/ui/group_audit_log_delegate.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/icon_label.h"
#include "groups/group_audit_log_screen_view.h"
#include "groups/json_rows_model.h"
#include "groups/ui/group_sheet_style.h"

#include <QPainter>

namespace {

constexpr int kCardMargin = 4;
constexpr int kPadding = 12;
constexpr int kBadgeSize = 36;
constexpr double kTitlePixels = 13;

// Draws the runs left to right on one line; the run that reaches the end is
// cut with an ellipsis and the rest is left out.
void paintRuns(QPainter &p, const QRect &box, const QList<GroupAuditLogScreenView::TitleRun> &runs,
    const QColor &text, const QColor &action)
{
    using Style = GroupAuditLogScreenView::TitleRun::Style;
    QFont plain = AppTheme::font(AppTheme::current().text().bodyMedium);
    plain.setPixelSize(int(kTitlePixels));
    QFont bold = plain;
    bold.setBold(true);
    int x = box.left();
    for (const GroupAuditLogScreenView::TitleRun &run : runs) {
        const QFont &font = run.style == Style::plain ? plain : bold;
        const QFontMetrics metrics(font);
        // QRect::right() is the last pixel inside, hence the + 1. In a box 200 wide starting at
        // 60, the first run has 200 px; after a run of 120, x is 180 and 80 px remain.
        const int room = box.right() + 1 - x;
        if (room <= 0)
            break;
        const QString shown = metrics.elidedText(run.text, Qt::ElideRight, room);
        p.setFont(font);
        p.setPen(run.style == Style::action ? action : text);
        p.drawText(QRect(x, box.top(), room, box.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            shown);
        // A changed text means the run was cut, so the line is full and later runs would land on
        // top of the ellipsis.
        if (shown != run.text)
            break;
        x += metrics.horizontalAdvance(run.text);
    }
}

} // namespace

GroupAuditLogDelegate::GroupAuditLogDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

QSize GroupAuditLogDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The rectangle may have no width yet when the view asks for a size; 360 stands in then.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 360, kRowHeight);
}

void GroupAuditLogDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QJsonObject entry = index.data(JsonRowsModel::RecordRole).toJsonObject();
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &scheme = theme.scheme();
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Trimming 4 px above and below leaves a 64 px card in a 72 px row.
    const QRectF card = QRectF(option.rect.adjusted(0, kCardMargin, 0, -kCardMargin));
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.surfaceContainer);
    p.drawRoundedRect(card, 12, 12);

    const QRectF badge(card.left() + kPadding, card.center().y() - kBadgeSize / 2.0, kBadgeSize, kBadgeSize);
    p.setBrush(withOpacity(scheme.primary, 0.12));
    p.drawEllipse(badge);
    paintIcon(p, badge, GroupAuditLogScreenView::iconFor(GroupAuditLogScreenView::actionTypeOf(entry)), 20,
        scheme.primary);

    const int textLeft = int(badge.right()) + 12;
    // In a row 360 wide starting at 0 the badge ends at 48, the text starts at 60 and gets 360 -
    // 12 - 60 = 288 px. A very narrow row would give a negative width, so it stops at 0.
    const int textWidth = qMax(0, int(card.right()) - kPadding - textLeft);
    const std::optional<QString> time = GroupAuditLogScreenView::timeText(entry);
    // With a time, the title takes the 20 px above the centre and the time ends 20 px below it;
    // without one, the title alone is centred.
    const int titleTop = time ? int(card.center().y()) - 20 : int(card.center().y()) - 10;
    paintRuns(p, QRect(textLeft, titleTop, textWidth, 20), GroupAuditLogScreenView::titleRuns(entry),
        scheme.onSurface, scheme.primary);
    if (time) {
        const QFont small = AppTheme::font(theme.text().bodySmall);
        p.setFont(small);
        p.setPen(GroupSheetStyle::grey());
        p.drawText(QRect(textLeft, int(card.center().y()) + 2, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(small).elidedText(*time, Qt::ElideRight, textWidth));
    }
    p.restore();
}
