/*
 * Fills a scrolling row with a chip for the general chat, one for each topic and, for
 * administrators, one that creates a topic. The topics and the selection live in the shared
 * ChatScreenView; rebuild() compares them and the role with what it last built and leaves the
 * chips alone when nothing differs. A tap goes to select(), which updates the screen and then the
 * provider. Administrators' topic chips also pass their mouse events through eventFilter(), whose
 * timer leads to held() and the delete dialog.
 */
#include "conversation/ui/topic_bar.h"

#include "conversation/chat_provider.h"
#include "conversation/ui/chat_screen_view.h"
#include "conversation/ui/topic_create_dialog.h"
#include "conversation/ui/topic_delete_dialog.h"
#include "core/app/haptics.h"
#include "core/app/locale_provider.h"
#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/scroll_row.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleHints>

TopicBar::TopicBar(
    ChatScreenView &screen, ChatProvider &chat, LocaleProvider &locale, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_screen(screen)
    , m_chat(chat)
    , m_locale(locale)
    , m_holdTimer(clock.createTimer(this))
{
    setObjectName(QStringLiteral("topicBar"));
    setFixedHeight(kHeight);
    connect(m_holdTimer, &ClockTimer::timeout, this, &TopicBar::held);
    m_row = addScrollRow(this, QMargins(12, 10, 12, 10), 8, Qt::ScrollBarAsNeeded);
    // Needs m_row, which it clears and fills.
    rebuild();
}

QString TopicBar::chipText(const QJsonObject &topic)
{
    return QStringLiteral("# ") + topic.value(QLatin1String("title")).toString();
}

void TopicBar::rebuild()
{
    const bool admin = ChatScreenView::administers(m_chat.role());
    // m_built covers the first call, when the remembered values may happen to equal the screen's
    // and no chip exists yet. Later this check keeps a press or hold in progress from losing its
    // chip to a needless rebuild.
    if (m_built && m_builtTopics == m_screen.topics && m_builtSelection == m_screen.selectedTopicId
        && m_builtAdmin == admin)
        return;
    m_built = true;
    m_builtTopics = m_screen.topics;
    m_builtSelection = m_screen.selectedTopicId;
    m_builtAdmin = admin;
    // The hold refers to a chip that is about to be removed, so it is dropped before the row is
    // cleared.
    m_holdTimer->stop();
    m_pressed.clear();
    clearLayout(m_row);
    m_chips.clear();
    const ColorScheme &colors = AppTheme::current().scheme();
    const auto chip = [&](const QString &text, bool highlighted) {
        auto *button = new QPushButton(text);
        button->setObjectName(QStringLiteral("topicChip"));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 6px 14px; "
                                             "border: 1px solid %1; background: %2; color: %3; }")
                                  .arg(colors.outline.name(QColor::HexArgb),
                                      highlighted ? colors.primary.name(QColor::HexArgb)
                                                  : colors.surfaceContainer.name(QColor::HexArgb),
                                      highlighted ? colors.onPrimary.name(QColor::HexArgb)
                                                  : colors.onSurface.name(QColor::HexArgb)));
        button->setProperty("highlighted", highlighted);
        m_row->addWidget(button);
        m_chips.append(button);
        return button;
    };
    // The general chat is the absence of a selected topic, which is why its chip is highlighted
    // without one and selects nullopt.
    QPushButton *general
        = chip(m_locale.translate(QStringLiteral("general_chat")), !m_screen.selectedTopicId.has_value());
    connect(general, &QPushButton::clicked, this, [this] { select(std::nullopt); });
    for (const QJsonObject &topic : std::as_const(m_screen.topics)) {
        const qint64 id = topic.value(QLatin1String("id")).toInteger();
        // An empty selection equals no id, so no topic chip is highlighted beside the general one.
        QPushButton *button = chip(chipText(topic), m_screen.selectedTopicId == id);
        button->setProperty("topicId", id);
        connect(button, &QPushButton::clicked, this, [this, id] { select(id); });
        // Members hold a chip to no effect: their press stays a tap.
        if (admin)
            button->installEventFilter(this);
    }
    if (admin) {
        QPushButton *create
            = chip(QStringLiteral("+ ") + m_locale.translate(QStringLiteral("create_topic")), false);
        // Replaces the name the helper gave it, setting it apart from the topic chips. It gets no
        // event filter, so holding it does nothing special.
        create->setObjectName(QStringLiteral("createTopicChip"));
        connect(create, &QPushButton::clicked, this,
            [this] { detach(openCreateDialog(), QStringLiteral("TopicBar: create dialog")); });
    }
    // Takes up the spare width and keeps the chips together at the start of the row.
    m_row->addStretch();
}

// Watches a chip's mouse events to time a hold, but consumes none of them: each is passed on, so
// the button keeps its normal pressed look and click.
bool TopicBar::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton) {
            m_pressed = button;
            // Kept in global coordinates, so the distance stays right even if the chip itself
            // moves under the pointer.
            m_pressPos = press->globalPosition().toPoint();
            m_holdTimer->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        }
        break;
    }
    case QEvent::MouseMove: {
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        // Moving away ends the hold for this press; coming back doesn't start it again. The
        // distance is the sum of both axes, so a move of 3 by 4 px counts as 7.
        if (m_pressed == button && (at - m_pressPos).manhattanLength() > kSlopPx)
            m_holdTimer->stop();
        break;
    }
    case QEvent::MouseButtonRelease:
        // Released before the interval ran out: this is a plain tap, left to the button's clicked
        // signal.
        if (m_pressed == button)
            m_holdTimer->stop();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TopicBar::held()
{
    QAbstractButton *button = m_pressed;
    m_pressed.clear();
    // The chip may have gone, or may no longer be down because the pointer left it; neither opens
    // a dialog.
    if (!button || !button->isDown())
        return;
    // The release that follows is no tap.
    button->setDown(false);
    const qint64 id = button->property("topicId").toLongLong();
    // The topic is looked up by id in the current list, so one removed since the chip was built
    // opens nothing.
    for (const QJsonObject &topic : std::as_const(m_screen.topics)) {
        if (topic.value(QLatin1String("id")).toInteger() == id) {
            detach(openDeleteDialog(topic), QStringLiteral("TopicBar: delete dialog"));
            return;
        }
    }
}

void TopicBar::select(std::optional<qint64> topicId)
{
    // Set before the signal, since listeners read the selection from the screen. The provider's
    // task is not waited for, so the choice shows at once.
    m_screen.selectedTopicId = topicId;
    Q_EMIT m_screen.changed();
    detach(m_chat.selectTopic(topicId), QStringLiteral("TopicBar: choosing a topic"));
}

QCoro::Task<void> TopicBar::openCreateDialog()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // Nothing of the bar is used after this wait, so no guard is needed here.
    co_await navigator->showDialog(new TopicCreateDialog(m_screen, m_locale));
}

// Takes the topic by value: the coroutine keeps its own copy across the waits, while the list it
// came from may change.
QCoro::Task<void> TopicBar::openDeleteDialog(QJsonObject topic)
{
    // Asked again, as the role may have changed since the chips were built.
    if (!ChatScreenView::administers(m_chat.role()))
        co_return;
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    const LifeGuard g(this);
    co_await hapticConfirm();
    // During the haptic wait the bar may be destroyed or leave its navigator, so the guard is
    // tested first and the navigator is looked up afresh instead of reusing the earlier pointer.
    if (!g.alive() || !Navigator::of(this))
        co_return;
    co_await Navigator::of(this)->showDialog(new TopicDeleteDialog(m_screen, m_chat, m_locale, topic));
}
