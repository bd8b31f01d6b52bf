/*
 * Shows a provider's tabs as a row of clickable chips and passes clicks back to it. The provider's
 * changed signal runs rebuild(), which reads the tabs and the selection, compares them with what
 * it last built and, on a difference, replaces the whole row through makeChip(). A click does not
 * alter the chips here: it queues select() or close() on the provider, and the row follows when
 * the provider reports the change. Each chip carries its tab's index, which the click handlers
 * send back.
 */
#include "conversation/ui/chat_tab_strip.h"

#include "conversation/chat_tabs_provider.h"
#include "conversation/ui/chat_header.h"
#include "core/app/app_context.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/scroll_row.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace {

constexpr int kAvatarSize = 22;

// The small close mark of a chip.
class CloseMark : public QAbstractButton
{
public:
    explicit CloseMark(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("closeTab"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = AppTheme::current().scheme().onSurfaceVariant;
        if (isDown() || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(color, 0.12));
            p.drawEllipse(QRectF(rect()));
        }
        paintIcon(p, QRectF(rect()), MaterialIcons::close, 14, color);
    }
};

// Joins key and title with a newline so that a shift of letters between them still shows: "a" with
// "bc" and "ab" with "c" give different signatures.
QString tabSignature(const ChatTab &tab)
{
    return tab.key + QLatin1Char('\n') + tab.title;
}

} // namespace

ChatTabStrip::ChatTabStrip(AppContext &context, ChatTabsProvider &holder, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_holder(&holder)
{
    setObjectName(QStringLiteral("chatTabStrip"));
    setFixedHeight(kHeight);
    m_row = addScrollRow(this, QMargins(8, 4, 8, 6), 6);
    connect(&holder, &ChatTabsProvider::changed, this, &ChatTabStrip::rebuild);
    // The signal reports only later changes, so the tabs the provider already holds need this
    // first call.
    rebuild();
}

ChatTabsProvider *ChatTabStrip::holder() const
{
    return m_holder;
}

QAbstractButton *ChatTabStrip::closeMark(QWidget *chip)
{
    return chip ? chip->findChild<QAbstractButton *>(QStringLiteral("closeTab")) : nullptr;
}

void ChatTabStrip::rebuild()
{
    // The QPointer is null once the provider is destroyed; the chips then stay as they were last
    // built.
    if (!m_holder)
        return;
    const QList<ChatTab> tabs = m_holder->tabs();
    const int selected = m_holder->selectedIndex();
    QStringList signature;
    for (const ChatTab &tab : tabs)
        signature.append(tabSignature(tab));
    // m_builtSelection starts at -2, so the first call gets past this test even with no tabs and a
    // selection of -1.
    if (signature == m_builtTabs && selected == m_builtSelection)
        return;
    // The old signatures are copied before they are overwritten, because the loop below needs them
    // to tell new tabs from known ones.
    const QStringList before = m_builtTabs;
    m_builtTabs = signature;
    m_builtSelection = selected;
    // The holder may report while one of the chips' own clicks runs: the
    // old chips go later.
    clearLayout(m_row);
    // An old chip may still receive events until it is deleted. Emptying the list now makes
    // eventFilter() ignore it, so its outdated index is not used.
    m_chips.clear();
    for (int i = 0; i < tabs.size(); ++i) {
        // A chip fades in when its key and title pair was not in the previous row, so a renamed
        // tab fades in too. After an empty row, as on the first build, nothing fades.
        const bool fresh = !before.isEmpty() && !before.contains(signature.at(i));
        QWidget *chip = makeChip(i, i == selected, fresh);
        m_row->addWidget(chip);
        m_chips.append(chip);
    }
    m_row->addStretch();
}

QWidget *ChatTabStrip::makeChip(int index, bool selected, bool fresh)
{
    const ChatTab tab = m_holder->tabs().at(index);
    const ColorScheme &colors = AppTheme::current().scheme();
    auto *chip = new QFrame;
    chip->setObjectName(QStringLiteral("tabChip"));
    chip->setProperty("tabIndex", index);
    chip->setProperty("selected", selected);
    chip->setCursor(Qt::PointingHandCursor);
    // QLabel is a QFrame too, so the #tabChip selector is what keeps this border and background
    // off the labels inside.
    chip->setStyleSheet(
        QStringLiteral("QFrame#tabChip { border-radius: 14px; background: %1; border: %2; }")
            .arg(selected ? colors.surface.name(QColor::HexArgb)
                          : withOpacity(colors.onSurface, 0.05).name(QColor::HexArgb),
                selected ? QStringLiteral("1px solid ") + colors.outlineVariant.name(QColor::HexArgb)
                         : QStringLiteral("none")));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(6);
    // The header's avatar at radius 11; the chip takes every click on it.
    QWidget *avatar = ChatHeader::buildAvatar(m_context, tab.avatarUrl, tab.isChannel, tab.isGroup,
        tab.title, kAvatarSize / 2, false, false, chip);
    avatar->setObjectName(QStringLiteral("tabAvatar"));
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget *part : avatar->findChildren<QWidget *>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar);
    auto *title = new QLabel(tab.title, chip);
    title->setObjectName(QStringLiteral("tabTitle"));
    QFont font = title->font();
    font.setBold(selected);
    title->setFont(font);
    // With the title and the avatar transparent to the mouse, clicks on them land on the chip
    // itself, where the event filter sees them. The close mark keeps its own clicks, so closing a
    // tab does not also select it.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(title);
    auto *close = new CloseMark(chip);
    row->addWidget(close);
    // The holder's answer may replace this whole screen: it runs once the
    // click has finished.
    connect(close, &QAbstractButton::clicked, this, [holder = m_holder, index] {
        // The guard covers a provider that is gone at the click. One destroyed later, before the
        // queued call runs, is covered by being the call's context object: Qt then drops the call.
        if (holder)
            QMetaObject::invokeMethod(
                holder, [holder, index] { holder->close(index); }, Qt::QueuedConnection);
    });
    chip->installEventFilter(this);
    if (fresh) {
        auto *effect = new QGraphicsOpacityEffect(chip);
        effect->setOpacity(0);
        chip->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", chip);
        fade->setDuration(kFadeInMs);
        fade->setEndValue(1.0);
        // Removing the effect deletes it and returns the chip to normal painting. The effect and
        // the animation are both children of the chip, so a rebuild in mid-fade takes them along.
        connect(fade, &QPropertyAnimation::finished, chip, [chip] { chip->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    return chip;
}

bool ChatTabStrip::eventFilter(QObject *watched, QEvent *event)
{
    auto *chip = qobject_cast<QWidget *>(watched);
    if (event->type() == QEvent::MouseButtonRelease && chip && m_chips.contains(chip)) {
        auto *release = static_cast<QMouseEvent *>(event);
        const int index = chip->property("tabIndex").toInt();
        // The pressed chip also receives a release that happens outside it, so the position test
        // lets the user cancel by dragging away. A click on the selected tab sends nothing.
        if (release->button() == Qt::LeftButton && chip->rect().contains(release->position().toPoint())
            && m_holder && index != m_holder->selectedIndex()) {
            QMetaObject::invokeMethod(
                m_holder, [holder = m_holder, index] { holder->select(index); }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}
