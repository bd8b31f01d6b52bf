/*
 * Draws a direct chat row with a fading hover tint and a pin button that appears under the mouse.
 * Viewport events feed hoverAt(), which keeps the hovered row by id and records in m_hover when
 * and from what value each fade began; paint() turns those records into opacity and scale.
 * DirectChatTile paints the row's content between the tint and the button. The event filter and
 * paint() share pinButtonIn(), so the clickable area is where the button is drawn.
 */
#include "home/ui/hover_chat_tile.h"

#include "core/app/app_context.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/haptics.h"
#include "home/chat_tile_values.h"
#include "home/tile_list_model.h"
#include "home/ui/chat_tile_painter.h"
#include "home/ui/direct_chat_tile.h"
#include "home/ui/tile_press_tracker.h"

#include <QAbstractItemView>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

HoverChatTile::HoverChatTile(AppContext &context, QAbstractItemView &view, QObject *parent)
    : QAbstractItemDelegate(parent)
    , m_view(view)
    , m_viewport(view.viewport())
    , m_painter(new ChatTilePainter(context, view))
    , m_row(new DirectChatTile(*m_painter, this))
{
    // Hovering depends on mouse moves that come with no button held.
    view.setMouseTracking(true);
    auto *presses = new TilePressTracker(view, context.clock(), [](const QModelIndex &index) {
        return !index.data(TileListModel::ValuesRole).value<DirectTileValues>().savedMessages;
    });
    connect(presses, &TilePressTracker::tapped, this, &HoverChatTile::tapped);
    connect(presses, &TilePressTracker::longPressed, this, &HoverChatTile::menuRequested);
    // Installed after the press tracker, so the pin button's press reaches
    // this filter first and never becomes a tap.
    view.viewport()->installEventFilter(this);
    // Rows moving under a still mouse change the hovered row.
    const auto recheck = [this] { hoverAt(m_mouse); };
    // The model is read once, so the view must have it before this delegate is made; a model set
    // later would not trigger the recheck.
    QAbstractItemModel *model = view.model();
    if (model) {
        connect(model, &QAbstractItemModel::rowsInserted, this, recheck);
        connect(model, &QAbstractItemModel::rowsRemoved, this, recheck);
        connect(model, &QAbstractItemModel::modelReset, this, recheck);
        connect(model, &QAbstractItemModel::layoutChanged, this, recheck);
    }
}

HoverChatTile::~HoverChatTile() = default;

void HoverChatTile::setAnimationsEnabled(bool enabled)
{
    m_painter->setAnimationsEnabled(enabled);
}

// QRect's right() and centre fall one short of the exclusive edge and the true middle of an even
// height, hence both + 1.
QRect HoverChatTile::pinButtonIn(const QRect &frame)
{
    const int right = frame.right() + 1 - kPinButtonRightGap;
    return { right - kPinButtonSize, frame.center().y() + 1 - kPinButtonSize / 2, kPinButtonSize,
        kPinButtonSize };
}

// Gives an empty rectangle for a row that is not hovered, so no position can hit a button that is
// not shown. The result is in viewport coordinates, like the mouse positions tested against it.
QRect HoverChatTile::pinButtonRect(const QModelIndex &index) const
{
    if (!index.isValid() || !m_hoveredId || index.data(TileListModel::IdRole).toLongLong() != *m_hoveredId)
        return {};
    const QRect row = m_view.visualRect(index);
    return pinButtonIn(row.adjusted(0, DirectChatTile::kOuterGap, 0, -DirectChatTile::kOuterGap));
}

// Keeps the position for later rechecks; no position means the mouse has left. Rows are compared
// by id, so a hovered row that moves in the model but stays under the mouse keeps its fade.
void HoverChatTile::hoverAt(std::optional<QPoint> position)
{
    m_mouse = position;
    std::optional<qint64> id;
    if (position) {
        const QModelIndex index = m_view.indexAt(*position);
        if (index.isValid())
            id = index.data(TileListModel::IdRole).toLongLong();
    }
    if (id == m_hoveredId)
        return;
    const qint64 now = m_painter->nowMs();
    // A null rectangle makes hoverValue() read the clock alone, without the painter's progress().
    QRect dummy;
    const auto set = [&](qint64 rowId, bool hovered) {
        // The new fade starts from the value reached so far: a row left at 0.4 fades from 0.4 and
        // does not jump to 1 first.
        const double current = hoverValue(rowId, dummy);
        m_hover.insert(rowId, HoverChatTileView { hovered, now, current });
    };
    if (m_hoveredId)
        set(*m_hoveredId, false);
    if (id)
        set(*id, true);
    m_hoveredId = id;
    m_viewport->update();
    // Frames that have faded out are forgotten.
    for (auto it = m_hover.begin(); it != m_hover.end();) {
        // The row just left has an age of 0 and stays until a later hover change finds its fade
        // over.
        if (!it->isHovered && now - it->changedAtMs > kHoverMs && it.key() != m_hoveredId)
            it = m_hover.erase(it);
        else
            ++it;
    }
}

// Moves from the stored start towards 1 or 0 along the easing curve; an unknown row is 0. Halfway
// through a fade from 0.4 to 0, the curve gives 0.5 and the result is 0.4 - 0.4 * 0.5 = 0.2.
double HoverChatTile::hoverValue(qint64 id, const QRect &row) const
{
    const auto it = m_hover.constFind(id);
    if (it == m_hover.constEnd())
        return 0;
    const double t = row.isNull()
        ? std::clamp(double(m_painter->nowMs() - it->changedAtMs) / kHoverMs, 0.0, 1.0)
        : m_painter->progress(it->changedAtMs, kHoverMs, row);
    const double target = it->isHovered ? 1.0 : 0.0;
    return it->from + (target - it->from) * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
}

bool HoverChatTile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
        hoverAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        hoverAt(std::nullopt);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint position = mouse->position().toPoint();
        // Updates the hover first, because pinButtonRect() knows only the hovered row and a press
        // can arrive without a move before it.
        hoverAt(position);
        const QModelIndex index = m_view.indexAt(position);
        if (!pinButtonRect(index).contains(position))
            break;
        // Only a left press toggles. In a double click the second press arrives as
        // MouseButtonDblClick, so the pin changes once.
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            detach(hapticTap(), QStringLiteral("HoverChatTile: haptic"));
            Q_EMIT togglePinRequested(index.data(TileListModel::EntryRole).toJsonObject());
        }
        // The whole click belongs to the button.
        return true;
    }
    default:
        break;
    }
    return false;
}

void HoverChatTile::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant data = index.data(TileListModel::ValuesRole);
    if (!data.canConvert<DirectTileValues>())
        return;
    const DirectTileValues v = data.value<DirectTileValues>();
    const ColorScheme &c = AppTheme::current().scheme();
    const QRect frame = option.rect.adjusted(0, DirectChatTile::kOuterGap, 0, -DirectChatTile::kOuterGap);
    const double hover = hoverValue(v.id, option.rect);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Selection wins over hover. The hover tint scales with the fade: at 0.5 its opacity is 0.15.
    QColor tint = Qt::transparent;
    if (v.marks.selected)
        tint = withOpacity(c.primaryContainer, 0.5);
    else if (hover > 0)
        tint = withOpacity(c.surfaceContainerHigh, 0.3 * hover);
    if (tint.alpha() > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(tint);
        painter->drawRoundedRect(QRectF(frame), kCornerRadius, kCornerRadius);
    }
    m_row->paintRow(*painter, frame, v);

    const auto it = m_hover.constFind(v.id);
    // The button goes as soon as the row is left, while the tint still fades out.
    if (it != m_hover.constEnd() && it->isHovered) {
        const double t = m_painter->progress(it->changedAtMs, kPinScaleMs, option.rect);
        // OutBack runs slightly past 1 before it settles, so the button briefly grows beyond its
        // final size.
        const double scale = QEasingCurve(QEasingCurve::OutBack).valueForProgress(t);
        const QRectF button = pinButtonIn(frame);
        // Scaling happens around the button's centre, which is why the box below is centred on the
        // origin.
        painter->translate(button.center());
        painter->scale(scale, scale);
        const QRectF box(-button.width() / 2, -button.height() / 2, button.width(), button.height());
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(c.shadow, 0.12));
        // The shadow is a circle one pixel larger on each side and one pixel lower, painted first
        // so that the button covers its middle.
        painter->drawEllipse(box.translated(0, 1).adjusted(-1, -1, 1, 1));
        painter->setBrush(withOpacity(c.surface, 0.95));
        painter->drawEllipse(box);
        // Material Icons has one pin: an unpinned row offers it faded.
        painter->setFont(AppTheme::iconFont(16));
        painter->setPen(withOpacity(c.primary, v.marks.pinned ? 1.0 : 0.55));
        painter->drawText(box, Qt::AlignCenter, QString(QChar(MaterialIcons::pushPin)));
    }
    painter->restore();
}

QSize HoverChatTile::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return { m_painter->rowWidth(), DirectChatTile::kRowHeight };
}
