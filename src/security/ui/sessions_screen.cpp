/*
 * Draws the list of signed-in devices from the state held by SessionsScreenView and throws the
 * drawn list away at each change. The view's changed() runs build(), which shows either a progress
 * ring or the info card with one tile per session. A tile's button starts endSession() on the
 * view, whose own changed() signals bring the ring and then the fresh list; the result arrives as
 * ended() or endFailed() and becomes a snack. The signals are connected before the first load
 * starts, so no change is missed.
 */
#include "security/ui/sessions_screen.h"

#include "core/async/detach.h"
#include "core/net/json_util.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/card.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/progress_ring.h"
#include "core/ui/widgets/scroll_column.h"
#include "core/ui/widgets/themed_label.h"
#include "core/ui/widgets/top_app_bar.h"
#include "security/security_routes.h"
#include "security/ui/sessions_screen_view.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 720;
constexpr int kCardRadius = 16;

// The device icon on a round tinted badge.
class Badge : public QWidget
{
public:
    // The icon is a child widget centred by the layout, while the disc behind it is drawn in
    // paintEvent(). The fixed square of 44 by 44 makes the ellipse over rect() a circle.
    explicit Badge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(44, 44);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *icon = new IconLabel(MaterialIcons::devices, 24, this);
        icon->setColor(AppTheme::current().scheme().primary);
        layout->addWidget(icon, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A copy of the theme's colour, so lowering its alpha to 0.12 leaves the scheme untouched
        // and the icon in full colour stands out on it.
        QColor tint = AppTheme::current().scheme().primary;
        tint.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(rect());
    }
};

} // namespace

SessionsScreen::SessionsScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_view(new SessionsScreenView(context, this))
{
    setObjectName(QString(SessionsRoute::name));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new TopAppBar(QStringLiteral("Активные сеансы"), this));
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("sessionsBody"));
    // A layout constructed with a widget installs itself there and is owned by it. build() fetches
    // it again through m_body->layout() and refills it, so it must exist before the first build.
    new QVBoxLayout(m_body);
    m_body->layout()->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body, 1);

    SessionsScreenView *view = m_view;
    connect(view, &SessionsScreenView::changed, this, &SessionsScreen::build);
    connect(view, &SessionsScreenView::ended, this,
        [this] { showSuccessSnack(this, QStringLiteral("Сеанс завершен")); });
    connect(view, &SessionsScreenView::endFailed, this,
        [this](const QString &message) { showSnack(this, message, true); });
    // The view starts in the loading state, so this first build shows the ring. loadSessions()
    // sends no changed() for a state that is already loading, which makes this call necessary.
    build();
    // The constructor cannot await, so the task is detached; its result comes back through
    // changed().
    detach(view->loadSessions(), QStringLiteral("SessionsScreen: loading"));
}

// Rebuilds the whole body from the view's present state. No pointer to a ring, label or tile is
// kept in the class, so nothing has to be reset between builds.
void SessionsScreen::build()
{
    QLayout *bodyLayout = m_body->layout();
    // Emptied first; otherwise the ring and the old list would stay in the layout beside the new
    // content.
    clearLayout(bodyLayout);
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();

    // The ring replaces the list entirely, so no end button is on offer while a request or a
    // reload is running.
    if (m_view->isLoading()) {
        auto *ring = new ProgressRing(36, m_body);
        ring->setObjectName(QStringLiteral("sessionsLoading"));
        bodyLayout->addWidget(ring);
        bodyLayout->setAlignment(ring, Qt::AlignCenter);
        return;
    }

    auto *holder = new QWidget(m_body);
    bodyLayout->addWidget(holder);
    QWidget *column = addScrollColumn(holder, kColumnWidth, QMargins(16, 8, 16, 16));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // The fill is a changed copy of the primary colour; the icon below takes the original from the
    // scheme.
    QColor infoFill = c.primary;
    infoFill.setAlphaF(0.08);
    auto *info = new Card(infoFill, QColor(), kCardRadius, column);
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(16, 14, 16, 14);
    infoRow->setSpacing(12);
    auto *infoIcon = new IconLabel(MaterialIcons::shield, 24, info);
    infoIcon->setColor(c.primary);
    infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
    QLabel *infoText
        = themedLabel(QStringLiteral("Здесь отображаются все устройства, имеющие доступ к вашему "
                                     "аккаунту. Завершите сеанс, если заметили подозрительную "
                                     "активность."),
            theme.text().bodyMedium, c.onSurface, info);
    // Without wrapping, the label would ask for the width of the whole text on one line and force
    // the column wider.
    infoText->setWordWrap(true);
    infoRow->addWidget(infoText, 1);
    layout->addWidget(info);

    // TextStyle is copied by value, so the bold weight applies to this caption and not to the
    // theme's style.
    TextStyle captionStyle = theme.text().labelMedium;
    captionStyle.weight = QFont::Bold;
    QLabel *caption = themedLabel(QStringLiteral("УСТРОЙСТВА"), captionStyle, c.outline, column);
    caption->setObjectName(QStringLiteral("devicesCaption"));
    layout->addSpacing(4);
    layout->addWidget(caption);

    const QJsonArray &sessions = m_view->sessions();
    // An empty array gets a centred line of its own, and the loop below then adds no tile. With
    // two sessions the line is skipped and two tiles follow in the array's order.
    if (sessions.isEmpty()) {
        QLabel *empty = themedLabel(
            QStringLiteral("Нет активных сессий"), theme.text().bodyLarge, c.onSurfaceVariant, column);
        empty->setObjectName(QStringLiteral("sessionsEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        layout->addSpacing(24);
        layout->addWidget(empty);
    }
    for (const QJsonValue &session : sessions)
        layout->addWidget(sessionTile(session, column));
    // Takes up the height left under a short list, so the tiles stay together at the top.
    layout->addStretch(1);
}

// Builds one tile: badge, text lines, end button. The static helpers of the view turn the raw JSON
// into text, so missing fields are handled there and not here.
QWidget *SessionsScreen::sessionTile(const QJsonValue &session, QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *tile = new Card(c.surface, c.outlineVariant, kCardRadius, parent);
    tile->setObjectName(QStringLiteral("sessionTile"));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 12, 8, 12);
    row->setSpacing(14);
    row->addWidget(new Badge(tile), 0, Qt::AlignVCenter);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    TextStyle titleStyle = theme.text().titleMedium;
    titleStyle.weight = QFont::Bold;
    QLabel *title = themedLabel(SessionsScreenView::title(session), titleStyle, c.onSurface, tile);
    title->setObjectName(QStringLiteral("sessionTitle"));
    lines->addWidget(title);
    QLabel *address = themedLabel(
        SessionsScreenView::addressLine(session), theme.text().bodySmall, c.onSurfaceVariant, tile);
    address->setObjectName(QStringLiteral("sessionAddress"));
    lines->addWidget(address);
    // With no activity text the label is left out altogether, and the tile has two lines instead
    // of three.
    if (const std::optional<QString> activity = SessionsScreenView::activityLine(session)) {
        QLabel *active = themedLabel(*activity, theme.text().bodySmall, c.onSurfaceVariant, tile);
        active->setObjectName(QStringLiteral("sessionActivity"));
        lines->addWidget(active);
    }
    // The stretch of 1 gives the text column the spare width, which holds the button at the right
    // edge.
    row->addLayout(lines, 1);

    auto *end = new IconButton(MaterialIcons::exitToApp, tile);
    end->setObjectName(QStringLiteral("endSessionButton"));
    end->setToolTip(QStringLiteral("Завершить сеанс"));
    end->setAccessibleName(QStringLiteral("Завершить сеанс"));
    end->setColor(QColor::fromRgb(255, 82, 82));
    // A session without a usable integer id still gets its tile, but its button is disabled and
    // left unconnected, because there would be nothing to send to the server.
    const std::optional<qint64> id = json::toInt(session.toObject().value(QLatin1String("id")));
    end->setEnabled(id.has_value());
    if (id) {
        SessionsScreenView *view = m_view;
        // The handler holds the view and a copy of the id, not the tile or the button, since the
        // rebuild that endSession() sets off replaces both. With the view as context, the
        // connection ends when the view is destroyed.
        connect(end, &QAbstractButton::clicked, view, [view, id = *id] {
            detach(view->endSession(id), QStringLiteral("SessionsScreen: ending a session"));
        });
    }
    row->addWidget(end, 0, Qt::AlignVCenter);
    return tile;
}
