/*
 * Shows the current pinned message of a PinnedMessageBarView and sends the user's input back to
 * it. setPinned() and the arrows change the view, whose changed signal comes back to
 * onViewChanged(), which sets the height, the buttons and the accessible name and asks for a
 * repaint. Painting and the tap test share textArea(), so what is drawn as text is also what can
 * be tapped. The list button starts openSheet(), which waits for a choice in the sheet and then
 * unpins or opens that message through the view.
 */
#include "conversation/ui/pinned_message_bar.h"

#include "conversation/chat_provider.h"
#include "conversation/pinned_message_bar_view.h"
#include "conversation/ui/pinned_messages_sheet.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace {
constexpr int kStripeWidth = 3;
constexpr int kTextLeft = 16;
} // namespace

PinnedMessageBar::PinnedMessageBar(ChatProvider &provider, LocaleProvider &locale, QWidget *parent)
    : QWidget(parent)
    , m_provider(&provider)
    , m_locale(locale)
    , m_view(new PinnedMessageBarView(&provider, this))
{
    setObjectName(QStringLiteral("pinnedMessageBar"));
    const ColorScheme &c = AppTheme::current().scheme();
    m_previous = new IconButton(MaterialIcons::keyboardArrowUp, this);
    m_previous->setObjectName(QStringLiteral("previousPinned"));
    m_next = new IconButton(MaterialIcons::keyboardArrowDown, this);
    m_next->setObjectName(QStringLiteral("nextPinned"));
    m_list = new IconButton(MaterialIcons::viewList, this);
    m_list->setObjectName(QStringLiteral("allPinned"));
    for (IconButton *button : { m_previous, m_next, m_list })
        button->setColor(c.onSurfaceVariant);
    connect(m_previous, &QAbstractButton::clicked, m_view, &PinnedMessageBarView::previous);
    connect(m_next, &QAbstractButton::clicked, m_view, &PinnedMessageBarView::next);
    // A slot can't wait for a coroutine, so the task is detached and runs on by itself.
    connect(m_list, &QAbstractButton::clicked, this,
        [this] { detach(openSheet(), QStringLiteral("pinned sheet")); });
    connect(m_view, &PinnedMessageBarView::changed, this, &PinnedMessageBar::onViewChanged);
    setFixedHeight(0);
    // Brings size, visibility and buttons in line with the view before its first changed signal.
    onViewChanged();
}

PinnedMessageBar::~PinnedMessageBar() = default;

void PinnedMessageBar::setPinned(const QList<ChatMessage> &pinned)
{
    m_view->setPinned(pinned);
}

QString PinnedMessageBar::title() const
{
    return m_view->title(m_locale.translate(QStringLiteral("pinned_message_title")));
}

QSize PinnedMessageBar::sizeHint() const
{
    return { 400, m_view->count() > 0 ? kHeight : 0 };
}

QRect PinnedMessageBar::textArea() const
{
    // Three buttons when there are arrows, otherwise the list button alone, 40 px for each and 8
    // of margin. At a width of 400 that leaves 400 - 16 - 128 = 256 px for text with arrows and
    // 336 without; a very narrow bar gives 0, not a negative width.
    const int buttons = (m_view->count() >= 2 ? 3 : 1) * 40 + 8;
    return { kTextLeft, 0, std::max(0, width() - kTextLeft - buttons), height() };
}

void PinnedMessageBar::onViewChanged()
{
    const int n = m_view->count();
    // With nothing pinned the bar takes no room.
    setFixedHeight(n > 0 ? kHeight : 0);
    setVisible(n > 0);
    m_previous->setVisible(n >= 2);
    m_next->setVisible(n >= 2);
    placeButtons();
    setAccessibleName(n > 0 ? title() : QString());
    update();
}

void PinnedMessageBar::placeButtons()
{
    // Counts from kHeight and not height(), which is 0 while nothing is pinned; y is 10 either
    // way.
    const int y = (kHeight - 40) / 2;
    // Placed from the right edge inwards: at a width of 400 the list button is at 356, next at 316
    // and previous at 276, just past the text area's end at 272.
    int x = width() - 44;
    m_list->move(x, y);
    m_next->move(x -= 40, y);
    m_previous->move(x -= 40, y);
}

void PinnedMessageBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

QString PinnedMessageBar::twoLines(const QString &text, const QFont &font, int width)
{
    QString flat = text;
    // The line break put in below is then the one '\n' in the result.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return flat;
    }
    // The width has to be set before textLength() is read, as it decides how many characters the
    // line takes.
    first.setLineWidth(width);
    layout.endLayout();
    const int split = first.textLength();
    if (split >= flat.size())
        return flat;
    const QFontMetrics metrics(font);
    // Trimming drops the space at the break. With 50 characters and a split at 20, the first 20
    // make the upper line and the other 30 are elided to the same width.
    return flat.left(split).trimmed() + QLatin1Char('\n')
        + metrics.elidedText(flat.mid(split).trimmed(), Qt::ElideRight, width);
}

void PinnedMessageBar::paintEvent(QPaintEvent *)
{
    if (m_view->count() == 0)
        return;
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    QPainter painter(this);
    painter.fillRect(rect(), c.surfaceContainerLow);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.primary);
    painter.drawRoundedRect(QRectF(6, 8, kStripeWidth, height() - 16), 1.5, 1.5);
    const QRect area = textArea();
    const QFont titleFont = AppTheme::font(TextStyle { 13, QFont::DemiBold });
    const QFont textFont = AppTheme::font(TextStyle { 13 });
    painter.setFont(titleFont);
    painter.setPen(c.primary);
    const int titleHeight = QFontMetrics(titleFont).height();
    painter.drawText(QRect(area.left(), 6, area.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(title(), Qt::ElideRight, area.width()));
    painter.setFont(textFont);
    painter.setPen(c.onSurface);
    // The text starts under the title and ends 2 px above the bar's bottom: 6 + titleHeight + (60
    // - 8 - titleHeight) = 58.
    painter.drawText(QRect(area.left(), 6 + titleHeight, area.width(), height() - 8 - titleHeight),
        Qt::AlignLeft | Qt::AlignTop, twoLines(m_view->currentText(), textFont, area.width()));
}

void PinnedMessageBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && textArea().contains(event->position().toPoint()))
        m_view->open();
}

QCoro::Task<void> PinnedMessageBar::openSheet()
{
    // The bar may be destroyed while the sheet is open, so the guard is set up before the first
    // wait.
    const LifeGuard g(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_provider)
        co_return;
    // A copy of the list, so the choice is looked up among the messages the sheet showed even if
    // setPinned() replaces them meanwhile.
    const QList<ChatMessage> pinned = m_view->pinned();
    auto *sheet = new PinnedMessagesSheet(
        m_locale.translate(QStringLiteral("pinned_messages")), pinned, m_provider->myId());
    const QVariantList choice = (co_await navigator->showBottomSheet(sheet)).toList();
    // The guard is tested before any member is used again. A result that is no pair, such as an
    // empty one, changes nothing.
    if (!g.alive() || choice.size() != 2)
        co_return;
    const qint64 id = choice.at(1).toLongLong();
    for (const ChatMessage &message : pinned) {
        // A message without an id equals no number, so it is passed over here.
        if (message.id() != id)
            continue;
        if (choice.at(0).toString() == QLatin1String(PinnedMessagesSheet::kUnpin))
            co_await m_view->unpin(message);
        else
            m_view->open(message);
        // Nothing of the bar is touched after the unpin wait, during which it may have gone.
        break;
    }
}
