/*
 * Measures and paints the list's rows and keeps what that costs in caches. A size request goes
 * from the cached row height, stored by position, to geometry(), and from there to the bubble's
 * height, stored by message id: exact once measured, estimated before. The model's signals keep
 * the caches in step: position caches are spliced or dropped, and id caches lose changed or
 * removed messages. Painting measures a row if needed, draws its decorations and then its bubble,
 * and asks for further frames while something fades or animates.
 */
#include "conversation/ui/message_list_delegate.h"

#include "conversation/chat_provider.h"
#include "conversation/message_list_model.h"
#include "conversation/message_list_view.h"
#include "conversation/ui/bubbles/message_bubble.h"
#include "conversation/ui/message_list_bubbles.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"

#include <QPainter>
#include <QTimer>

#include <QPainterPath>
#include <cmath>

namespace {

BubbleStatus bubbleStatus(StatusIcon icon)
{
    switch (icon) {
    case StatusIcon::pending:
        return BubbleStatus::pending;
    case StatusIcon::read:
        return BubbleStatus::read;
    case StatusIcon::delivered:
        return BubbleStatus::delivered;
    case StatusIcon::error:
        return BubbleStatus::error;
    case StatusIcon::sent:
        break;
    }
    return BubbleStatus::sent;
}

QFont labelFont(int pixelSize, bool bold = false)
{
    QFont font
        = AppTheme::current().font(TextStyle { double(pixelSize), bold ? QFont::DemiBold : QFont::Normal });
    return font;
}

} // namespace

MessageListDelegate::MessageListDelegate(AppContext &context, MessageListModel &model, MessageListView &view,
    ChatProvider &provider, QObject *parent)
    : QAbstractItemDelegate(parent)
    , m_services(context)
    , m_model(model)
    , m_view(view)
    , m_provider(provider)
{
    // Fade start times are readings of this clock, so it runs before the first rows can arrive.
    m_clock.start();
    m_frames = new QTimer(this);
    m_frames->setSingleShot(true);
    m_frames->setInterval(kBubbleFrameMs);
    connect(m_frames, &QTimer::timeout, this, [this] {
        // The set is emptied before the signals go out, because painting puts ids back into it. A
        // row that is no longer painted is not put back, so its frames end by themselves.
        const QSet<qint64> ids = std::exchange(m_animating, {});
        for (qint64 id : ids) {
            const int row = m_model.rowOfId(id);
            if (row >= 0)
                Q_EMIT rowRepaintNeeded(m_model.index(row));
        }
    });
    // A kept bubble holds a copy of its message, so a changed one is dropped and built anew at its
    // next use. Estimates go too, since they depend on the text, the reply and the reactions.
    connect(&model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &first, const QModelIndex &last) {
            for (int row = first.row(); row <= last.row(); ++row) {
                forgetRowHeight(row);
                m_bubbles.remove(m_model.row(row).id);
                m_heights.remove(m_model.row(row).id);
                m_estimates.remove(m_model.row(row).id);
            }
            // A changed message may change its height.
            Q_EMIT sizeHintChanged(first);
        });
    connect(
        &model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
            spliceRowHeights(first, last - first + 1);
            // m_filled turns true at the first update that leaves rows in the model, so rows
            // inserted before that appear without a fade.
            if (!m_filled || m_fadeInMs <= 0)
                return;
            for (int row = first; row <= last; ++row)
                m_fadingSince.insert(m_model.row(row).id, m_clock.elapsed());
        });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        spliceRowHeights(first, -(last - first + 1));
        forgetRemoved();
    });
    // After a reset or a move a position may belong to another message. Heights stored by id still
    // hold and are kept.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { forgetRowHeights(); });
    connect(&model, &QAbstractItemModel::rowsMoved, this, [this] { forgetRowHeights(); });
    connect(
        &model, &MessageListModel::updated, this, [this] { m_filled = m_filled || m_model.rowCount() > 0; });
}

MessageListDelegate::~MessageListDelegate() = default;

// Dragging the window's edge passes through many widths; bubbles and heights are thrown away only
// when the bubble limit or the wide layout changes.
void MessageListDelegate::setWindowWidth(double width)
{
    if (MessageListView::maxBubbleWidth(width) == MessageListView::maxBubbleWidth(m_windowWidth)
        && MessageListView::isWide(width) == MessageListView::isWide(m_windowWidth)) {
        m_windowWidth = width;
        return;
    }
    m_windowWidth = width;
    restyle();
}

void MessageListDelegate::setBubbleAnimations(bool enabled)
{
    if (enabled == m_bubbleAnimations)
        return;
    // The setting is part of the inputs a bubble is built from, so existing bubbles have to be
    // rebuilt.
    m_bubbleAnimations = enabled;
    restyle();
}

void MessageListDelegate::setRowWidth(int width)
{
    width = std::max(0, width);
    // Bubbles stay, because they are given the width when they are measured and painted; only the
    // heights depend on the old one.
    if (width != m_rowWidth) {
        m_heights.clear();
        m_estimates.clear();
        forgetRowHeights();
    }
    m_rowWidth = width;
}

// Raises the inset to at least kTopInset and returns whether it changed, in which case the caller
// has to lay out the rows. The inset is part of row 0 alone, so one cached height is enough to
// forget.
bool MessageListDelegate::setTopInset(int inset)
{
    inset = std::max<int>(kTopInset, inset);
    if (inset == m_topInset)
        return false;
    m_topInset = inset;
    forgetRowHeight(0);
    return true;
}

// Rows out of range are ignored, so callers may pass first - 1 or a rowOfId() result of -1. The
// stored -1 tells sizeHint() to work the height out again.
void MessageListDelegate::forgetRowHeight(int row)
{
    if (row >= 0 && size_t(row) < m_rowHeights.size())
        m_rowHeights[size_t(row)] = -1;
}

void MessageListDelegate::spliceRowHeights(int first, int inserted)
{
    // A row's height is its own but for the insets of the list's first and
    // last rows: besides the new rows, only those next to the change and at
    // the ends are worked out again (a live message costs a few rows, not a
    // pass over the whole chat).
    const int rows = m_model.rowCount();
    // The model has already changed here, so rows - inserted is the former count: removing 2 of 10
    // gives rows = 8, inserted = -2 and an expected cache size of 10. A cache of another size
    // cannot be spliced and is dropped.
    if (m_rowHeights.size() != size_t(rows - inserted) || first < 0 || first > rows - std::max(0, inserted)) {
        forgetRowHeights();
        return;
    }
    if (inserted > 0)
        m_rowHeights.insert(m_rowHeights.begin() + first, size_t(inserted), -1);
    else
        m_rowHeights.erase(m_rowHeights.begin() + first, m_rowHeights.begin() + first - inserted);
    // Inserting 2 rows at 5 forgets the neighbours 4 and 7 besides the new ones. After a removal,
    // first is the row that moved up into the gap.
    forgetRowHeight(0);
    forgetRowHeight(first - 1);
    forgetRowHeight(first);
    forgetRowHeight(first + std::max(0, inserted));
    forgetRowHeight(rows - 1);
}

void MessageListDelegate::forgetHeights()
{
    m_heights.clear();
    m_estimates.clear();
    forgetRowHeights();
}

// The check box column narrows the line while selecting, which is why heights have to be forgotten
// when selection starts or ends.
int MessageListDelegate::lineWidth(int width) const
{
    const int left = kSideInset + (m_view.selectionMode() ? kCheckBoxWidth : 0);
    return std::max(0, width - left - kSideInset);
}

bool MessageListDelegate::isMeasured(int row) const
{
    return m_heights.contains(m_model.row(row).id);
}

// Replaces the estimate with the bubble's exact height and returns whether the two differ, which
// tells the caller that the layout is out of date. A row measured before returns false at once.
bool MessageListDelegate::measure(int row)
{
    const MessageRow &r = m_model.row(row);
    if (m_heights.contains(r.id))
        return false;
    const int width = lineWidth(m_rowWidth);
    // Read before the exact height is stored, or bubbleHeight() would return that one and no
    // difference would show.
    const int estimated = bubbleHeight(row, width);
    const int exact = bubble(row).heightForWidth(width);
    m_heights.insert(r.id, exact);
    forgetRowHeight(row);
    return exact != estimated;
}

// The estimate is kept as well, so a row has one steady height until it is measured, however often
// the list asks.
int MessageListDelegate::bubbleHeight(int row, int lineWidth) const
{
    const MessageRow &r = m_model.row(row);
    const auto it = m_heights.constFind(r.id);
    if (it != m_heights.constEnd())
        return *it;
    auto guess = m_estimates.constFind(r.id);
    if (guess == m_estimates.constEnd())
        guess = m_estimates.insert(r.id, estimate(r, lineWidth));
    return *guess;
}

int MessageListDelegate::estimate(const MessageRow &row, int lineWidth) const
{
    // Near enough that a row measured as it scrolls in moves the rows
    // below it little; rows above the viewport never move what it shows.
    const double fontSize = MessageListView::textSize(m_fontSizeDelta);
    const int width = std::min<int>(lineWidth, int(MessageListView::maxBubbleWidth(m_windowWidth)));
    switch (row.kind) {
    case BubbleKind::oneTime:
        return row.message.fileUrl().isEmpty() ? 56 : 180;
    case BubbleKind::poll:
        return 200;
    case BubbleKind::botUi:
        return 140;
    case BubbleKind::voiceNote:
        return 72;
    case BubbleKind::media:
        return 280;
    case BubbleKind::text:
        break;
    }
    // At width 320 and font size 16 a line holds 288 / 8.8, about 32.7 characters, so 100
    // characters take 4 lines and the height is 88 + 34 = 122. The floor of 1 keeps a very narrow
    // line from dividing by zero or a negative number.
    const double charsPerLine = std::max(1.0, (width - 32) / (fontSize * 0.55));
    const int lines = std::max(1, int(std::ceil(row.message.text().size() / charsPerLine)));
    int height = int(lines * fontSize * 1.38) + 34;
    if (row.message.replyToId())
        height += 52;
    if (!row.message.reactions().isEmpty())
        height += 30;
    return height;
}

void MessageListDelegate::setFontSizeDelta(int delta)
{
    if (delta == m_fontSizeDelta)
        return;
    m_fontSizeDelta = delta;
    restyle();
}

// Needed whenever something that goes into inputsFor() changes, since bubbles keep the values they
// were built with. One signal is enough because a Qt item view answers it with a new layout of all
// items; an empty model has no index to send.
void MessageListDelegate::restyle()
{
    m_bubbles.clear();
    m_heights.clear();
    m_estimates.clear();
    forgetRowHeights();
    if (m_model.rowCount() > 0)
        Q_EMIT sizeHintChanged(m_model.index(0));
}

// Collects the listed ids once, so that each cache is cleaned in a single pass instead of
// searching the model for every entry.
void MessageListDelegate::forgetRemoved()
{
    QSet<qint64> listed;
    listed.reserve(m_model.rowCount());
    for (const MessageRow &row : m_model.rows())
        listed.insert(row.id);
    for (auto it = m_bubbles.begin(); it != m_bubbles.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_bubbles.erase(it);
    for (auto it = m_heights.begin(); it != m_heights.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_heights.erase(it);
    for (auto it = m_estimates.begin(); it != m_estimates.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_estimates.erase(it);
    for (auto it = m_fadingSince.begin(); it != m_fadingSince.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_fadingSince.erase(it);
}

BubbleInputs MessageListDelegate::inputsFor(const MessageRow &row) const
{
    BubbleInputs in;
    in.message = row.message;
    in.isMe = row.isMine;
    in.tail = row.lastOfRun;
    in.firstOfRun = row.firstOfRun;
    in.timeText = row.timeText;
    // Messages from others carry no delivery mark, whatever status their row has.
    in.status = row.isMine ? bubbleStatus(row.status) : BubbleStatus::none;
    in.fontSize = MessageListView::textSize(m_fontSizeDelta);
    in.maxWidth = int(MessageListView::maxBubbleWidth(m_windowWidth));
    in.isWide = MessageListView::isWide(m_windowWidth);
    in.animations = m_bubbleAnimations;
    in.scheme = AppTheme::current().scheme();
    in.chat = &m_provider;
    MessageListView *view = &m_view;
    // The handlers keep their own copy of the message, because a reference into the model's rows
    // would not survive a change of the model.
    const ChatMessage message = row.message;
    in.onTap = [view, message] { view->onTap(message); };
    in.onLongPress = [view, message] { view->onLongPress(message); };
    in.onSecondaryTap = [view, message] { view->onSecondaryTap(message); };
    in.onReplyTap = [view](qint64 id) { view->onReplyTap(id); };
    // The model's rows hold every listed message unless a search filters
    // them: then the chat's own list is searched.
    const MessageListModel *model = &m_model;
    const ChatProvider *provider = &m_provider;
    in.findMessage = [model, provider](qint64 id) -> std::optional<ChatMessage> {
        const int found = model->rowOfId(id);
        if (found >= 0)
            return model->row(found).message;
        if (provider->searching()) {
            for (const ChatMessage &listed : provider->messageList()) {
                if (listed.id() == id)
                    return listed;
            }
        }
        return std::nullopt;
    };
    return in;
}

// The reference lasts only as long as something owns the bubble: a restyle, a changed message or a
// trim takes it out of the cache. Use sharedBubble() to hold on to one.
MessageBubble &MessageListDelegate::bubble(int row) const
{
    return *sharedBubble(row);
}

std::shared_ptr<MessageBubble> MessageListDelegate::sharedBubble(int row) const
{
    const MessageRow &r = m_model.row(row);
    auto it = m_bubbles.find(r.id);
    if (it == m_bubbles.end()) {
        // Trimming waits until twice kKeptBubbles are held and then goes down to that number, so
        // its cost is spread over many new bubbles.
        if (m_bubbles.size() >= 2 * kKeptBubbles)
            keepFewBubbles();
        // The callback carries the message's id and not its row, which may have shifted by the
        // time a picture arrives.
        it = m_bubbles.insert(r.id,
            KeptBubble {
                makeMessageBubble(r.kind, inputsFor(r), m_services,
                    [self = const_cast<MessageListDelegate *>(this), id = r.id] { self->bubbleChanged(id); }),
                0 });
    }
    // A counter that grows with each use gives every kept bubble a distinct value, on which the
    // trimming relies.
    it->lastUse = ++m_uses;
    return it->bubble;
}

void MessageListDelegate::bubbleChanged(qint64 id)
{
    // A picture or an animation arrived: the row is measured again.
    m_heights.remove(id);
    const int row = m_model.rowOfId(id);
    forgetRowHeight(row);
    if (row >= 0)
        Q_EMIT rowChanged(m_model.index(row));
    else
        Q_EMIT repaintNeeded();
}

void MessageListDelegate::keepFewBubbles() const
{
    // The most recently used stay: the rows on screen and around them.
    QList<quint64> uses;
    uses.reserve(m_bubbles.size());
    for (const KeptBubble &kept : std::as_const(m_bubbles))
        uses.append(kept.lastUse);
    // Finds the cut without a full sort. If 3 were to be kept out of uses 1 to 6, the element 3
    // before the end would be 4, and entries below 4 would go. The list must hold at least
    // kKeptBubbles entries, which the check in sharedBubble() ensures.
    std::nth_element(uses.begin(), uses.end() - kKeptBubbles, uses.end());
    const quint64 oldestKept = *(uses.end() - kKeptBubbles);
    m_bubbles.removeIf([oldestKept](const auto &entry) { return entry.value().lastUse < oldestKept; });
}

// Stacks a row from top to bottom: inset on the first row, day separator, unread divider, spacing,
// bubble line, spacing, bottom inset on the last row. Coordinates are relative to the row's own
// top left corner. paint() and dayChip() repeat the upper part of this order and must change along
// with it.
MessageListDelegate::Geometry MessageListDelegate::geometry(int row, int width) const
{
    const MessageRow &r = m_model.row(row);
    Geometry g;
    int y = row == 0 ? m_topInset : 0;
    if (r.showsDaySeparator())
        y += kSeparatorHeight;
    if (r.unreadDivider)
        y += kDividerHeight;
    y += r.spacingAbove();
    g.top = y;
    int left = kSideInset;
    if (m_view.selectionMode()) {
        g.checkBox = QRect(left, y, kCheckBoxWidth - 8, 28);
        left += kCheckBoxWidth;
    }
    const int line = lineWidth(width);
    const int height = bubbleHeight(row, line);
    g.line = QRect(left, y, line, height);
    // The box can be centred only now that the bubble's height is known: beside a 60 px bubble the
    // 28 px box moves down by 16. Beside a bubble lower than the box it stays at the top.
    if (!g.checkBox.isNull())
        g.checkBox.moveTop(y + std::max(0, (height - g.checkBox.height()) / 2));
    y += height + r.spacingBelow();
    if (row == m_model.rowCount() - 1)
        y += kBottomInset;
    g.height = y;
    return g;
}

QRect MessageListDelegate::dayChip(int row) const
{
    const MessageRow &r = m_model.row(row);
    if (!r.showsDaySeparator())
        return {};
    // The 24 px leave 12 on either side of the text, and the chip keeps 6 px free above and below
    // within the separator's band.
    const int w = QFontMetrics(labelFont(12, true)).horizontalAdvance(r.dayText) + 24;
    const int top = row == 0 ? m_topInset : 0;
    return { (m_rowWidth - w) / 2, top + 6, w, kSeparatorHeight - 12 };
}

QSize MessageListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option);
    const int row = index.row();
    const int rows = m_model.rowCount();
    if (row < 0 || row >= rows)
        return { m_rowWidth, 0 };
    // Heights are filled in lazily: after a size mismatch all entries start at -1, and each is
    // worked out when its row is first asked for.
    if (m_rowHeights.size() != size_t(rows))
        m_rowHeights.assign(size_t(rows), -1);
    int &height = m_rowHeights[size_t(row)];
    if (height < 0)
        height = geometry(row, m_rowWidth).height;
    return { m_rowWidth, height };
}

// Tells of fading rows only; bubbles that animate by themselves are tracked in m_animating.
bool MessageListDelegate::isAnimating() const
{
    for (qint64 since : m_fadingSince) {
        if (m_clock.elapsed() - since < m_fadeInMs)
            return true;
    }
    return false;
}

void MessageListDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row();
    const MessageRow &r = m_model.row(row);
    // The list measures rows before they show; a row painted otherwise (a
    // grab of the whole list) is measured now and laid out with the next pass.
    if (!isMeasured(row) && const_cast<MessageListDelegate *>(this)->measure(row))
        Q_EMIT const_cast<MessageListDelegate *>(this)->sizeHintChanged(index);
    const ColorScheme &scheme = AppTheme::current().scheme();
    const Geometry g = geometry(row, m_rowWidth);

    painter->save();
    painter->translate(option.rect.topLeft());
    if (const auto fading = m_fadingSince.constFind(r.id); fading != m_fadingSince.constEnd()) {
        // With a fade of 200 ms, a row 50 ms old has t = 0.25: a quarter opaque and still three
        // quarters of the slide too low. The floor of 1 avoids a division by zero when fades were
        // switched off after the row came in.
        const double t = std::min(1.0, double(m_clock.elapsed() - *fading) / std::max(1, m_fadeInMs));
        if (t < 1.0) {
            painter->setOpacity(t);
            painter->translate(0, (1.0 - t) * kFadeInSlidePx);
            // Each unfinished frame asks for the next one; at t = 1 nothing is asked for and the
            // repainting ends.
            const_cast<MessageListDelegate *>(this)->repaintNeeded();
        }
    }
    painter->setRenderHint(QPainter::Antialiasing);
    int y = row == 0 ? m_topInset : 0;
    if (r.showsDaySeparator()) {
        painter->setFont(labelFont(12, true));
        const QRectF pill = dayChip(row);
        painter->setPen(Qt::NoPen);
        QColor fill = scheme.surfaceContainerHigh;
        fill.setAlphaF(0.85);
        painter->setBrush(fill);
        painter->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter->setPen(scheme.onSurfaceVariant);
        painter->drawText(pill, Qt::AlignCenter, r.dayText);
        y += kSeparatorHeight;
    }
    if (r.unreadDivider) {
        const QString text = QStringLiteral("Непрочитанные сообщения");
        painter->setFont(labelFont(12, true));
        const QFontMetrics metrics(painter->font());
        const int w = metrics.horizontalAdvance(text) + 24;
        const int mid = y + kDividerHeight / 2;
        const int left = (m_rowWidth - w) / 2;
        painter->setPen(QPen(scheme.primary, 1));
        painter->drawLine(kSideInset, mid, left, mid);
        painter->drawLine(left + w, mid, m_rowWidth - kSideInset, mid);
        painter->drawText(QRect(left, y, w, kDividerHeight), Qt::AlignCenter, text);
    }
    if (!g.checkBox.isNull()) {
        // The same id that a click on the check box toggles, so the tick matches the selection.
        const bool ticked = m_view.selectedIds().contains(MessageListView::menuMessageId(r.message));
        const QRectF box = QRectF(g.checkBox).adjusted(2, 2, -2, -2);
        const double side = std::min(box.width(), box.height());
        const QRectF circle(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        painter->setPen(QPen(ticked ? scheme.primary : scheme.outline, 2));
        painter->setBrush(ticked ? scheme.primary : Qt::transparent);
        painter->drawEllipse(circle);
        if (ticked) {
            painter->setFont(AppTheme::iconFont(side - 6));
            painter->setPen(scheme.onPrimary);
            painter->drawText(circle, Qt::AlignCenter, QString(QChar(MaterialIcons::check)));
        }
    }
    // The bubble paints from its own origin, so the painter moves to the bubble line. This adds to
    // the row offset and the fade's slide set above, and restore() undoes them together.
    painter->translate(g.line.topLeft());
    MessageBubble &shown = bubble(row);
    shown.paint(*painter, g.line.width());
    painter->restore();
    if (shown.isAnimating()) {
        m_animating.insert(r.id);
        // A running timer is left alone: starting it again at each paint would push the frame back
        // while other rows keep painting.
        if (!m_frames->isActive())
            m_frames->start();
    }
    // Reported from painting, so the view hears of a message when its row is really drawn and not
    // when it is merely laid out.
    const_cast<MessageListView &>(m_view).noteShown(r.message);
}
