/*
 * Shows a group's pending join requests as rows with accept and reject buttons. The settings
 * page's view object owns the list and the loading state; the dialog listens to its changed
 * signal, and refresh picks the progress, empty or list page from it. A button only asks the view
 * to resolve its request, and the row goes away when the view reports a list without it. Avatars
 * paint themselves from the shared image cache and repaint when their picture arrives.
 */
#include "groups/ui/join_requests_dialog.h"

#include "core/async/detach.h"
#include "core/cache/network_image_cache.h"
#include "core/net/json_util.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/dialog_heading.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/progress_ring.h"
#include "core/ui/widgets/themed_label.h"
#include "groups/group_settings_screen_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kAvatarSize = 40;
const QColor kPurple(156, 39, 176);

// A requester's picture, loaded as it comes, or a person icon.
class RequestAvatar : public QWidget
{
public:
    RequestAvatar(NetworkImageCache &images, QString url, QWidget *parent)
        : QWidget(parent)
        , m_images(images)
        , m_url(std::move(url))
    {
        setFixedSize(kAvatarSize, kAvatarSize);
        connect(&m_images, &NetworkImageCache::imageLoaded, this, [this](const QString &loaded) {
            // The cache reports each picture it loads to every avatar, so the URL is compared and
            // only the matching ones repaint.
            if (loaded == m_url)
                update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &c = AppTheme::current().scheme();
        const QRectF circle(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(c.surfaceContainerHighest);
        p.drawEllipse(circle);
        const QImage image = m_url.isEmpty() ? QImage() : m_images.peek(m_url, size());
        if (image.isNull()) {
            // The request goes out from painting, so a picture is asked for once its row is drawn.
            // The icon stands in until imageLoaded triggers another paint, in which peek can find
            // the image. With an empty URL nothing is requested and the icon stays.
            if (!m_url.isEmpty())
                m_images.request(m_url, size());
            paintIcon(p, circle, MaterialIcons::person, 24, c.onSurfaceVariant);
            return;
        }
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setClipPath(clip);
        // Scales to cover the circle without distortion, then centres the result. A 200x100
        // picture becomes 80x40 and starts at x = 19 - 40 = -21, so its left and right edges fall
        // outside the circle and the clip cuts them off.
        const QSize scaled = image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRect(rect().center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled), image);
    }

private:
    NetworkImageCache &m_images;
    QString m_url;
};

} // namespace

JoinRequestsDialog::JoinRequestsDialog(GroupSettingsScreenView &view, NetworkImageCache &images, QWidget *parent)
    : QWidget(parent)
    , m_view(&view)
    , m_images(images)
{
    setObjectName(QStringLiteral("joinRequestsDialog"));
    setMinimumWidth(360);
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel *title = addDialogHeading(column, MaterialIcons::howToReg, kPurple, QStringLiteral("Заявки на вступление"), this);
    TextStyle titleStyle = theme.text().titleLarge;
    titleStyle.size = 18;
    titleStyle.weight = QFont::Bold;
    title->setFont(AppTheme::font(titleStyle));

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("joinRequestsBody"));
    // A fixed height keeps the dialog the same size when it moves between progress, list and empty
    // text; longer lists scroll inside it.
    body->setFixedHeight(kBodyHeight);
    m_body = new QStackedLayout(body);

    m_progress = new QWidget(body);
    m_progress->setObjectName(QStringLiteral("requestsProgress"));
    auto *progressLayout = new QVBoxLayout(m_progress);
    progressLayout->addWidget(new ProgressRing(32, m_progress), 0, Qt::AlignCenter);
    m_body->addWidget(m_progress);

    auto *scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("requestsList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *rows = new QWidget(scroll);
    rows->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    // Takes up the spare height so that a few rows stay at the top instead of spreading out.
    // refresh relies on it being the last item.
    m_rows->addStretch(1);
    scroll->setWidget(rows);
    m_list = scroll;
    m_body->addWidget(m_list);

    QLabel *empty = themedLabel(QStringLiteral("Нет активных заявок"), theme.text().bodyMedium, QColor(0x9E, 0x9E, 0x9E), body);
    empty->setObjectName(QStringLiteral("noRequestsText"));
    empty->setAlignment(Qt::AlignCenter);
    m_empty = empty;
    m_body->addWidget(m_empty);
    column->addWidget(body);

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *close = dialogButton(buttons, QStringLiteral("Закрыть"), QStringLiteral("closeRequests"),
        MaterialButton::Style::text, this);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this);
    });

    // Connected before the first refresh, which is needed because the view may already hold its
    // list and emit nothing further.
    connect(&view, &GroupSettingsScreenView::changed, this, &JoinRequestsDialog::refresh);
    refresh();
}

void JoinRequestsDialog::refresh()
{
    if (!m_view)
        return;
    const GroupSettingsScreenView &view = *m_view;
    // Loading is tested before emptiness, so a list that has not arrived yet is not announced as
    // having no requests. Both early returns leave the built rows and m_shown as they are.
    if (view.isRequestsLoading()) {
        m_body->setCurrentWidget(m_progress);
        return;
    }
    if (view.joinRequests().isEmpty()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    m_body->setCurrentWidget(m_list);
    // refresh isn't told what changed, and the view serves the whole settings page. If the
    // requests are the same as those on screen the rows are kept, which avoids rebuilding avatars
    // and buttons for an unrelated change.
    if (m_built && m_shown == view.joinRequests())
        return;
    m_built = true;
    m_shown = view.joinRequests();
    // The stretch at the end stays.
    while (m_rows->count() > 1) {
        // takeAt hands the layout item to the caller, so it is deleted below. Deleting the item
        // does not delete its widget, which is why the row needs its own call.
        QLayoutItem *item = m_rows->takeAt(0);
        // Deferred because this may run from a click on a button inside that very row; deleting it
        // at once would destroy the sender while its signal is still being handled.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    QWidget *holder = m_rows->parentWidget();
    int at = 0;
    for (const QJsonValue &value : std::as_const(m_shown)) {
        const QJsonObject request = value.toObject();
        auto *row = new QWidget(holder);
        row->setObjectName(QStringLiteral("joinRequestRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 6, 4, 6);
        layout->setSpacing(12);
        layout->addWidget(new RequestAvatar(m_images, json::toText(request.value(QLatin1String("avatar_url"))), row));
        TextStyle nameStyle = theme.text().bodyLarge;
        nameStyle.weight = QFont::Bold;
        QLabel *name = themedLabel(GroupSettingsScreenView::requestName(request), nameStyle, c.onSurface, row);
        name->setObjectName(QStringLiteral("requestName"));
        // Names are chosen by the requesters, so markup in one is shown as typed and not rendered.
        name->setTextFormat(Qt::PlainText);
        layout->addWidget(name, 1);
        // Builds the two buttons in order, accept and then reject; the flag picks the icon, name
        // and colour, and is also the answer sent to the view.
        for (const bool accept : { true, false }) {
            auto *button = new IconButton(accept ? MaterialIcons::checkCircle : MaterialIcons::close, row);
            button->setObjectName(accept ? QStringLiteral("acceptRequest") : QStringLiteral("rejectRequest"));
            button->setColor(accept ? QColor(0x4C, 0xAF, 0x50) : QColor(0xF4, 0x43, 0x36));
            // The request is captured by value, since m_shown can be replaced while the row waits
            // for deletion. The click then still names the person shown in that row and not
            // whoever now has the same index.
            connect(button, &QAbstractButton::clicked, this, [this, request, accept] {
                if (m_view)
                    detach(m_view->resolveRequest(request, accept), QStringLiteral("JoinRequestsDialog: resolve"));
            });
            layout->addWidget(button);
        }
        // Inserting by a rising index keeps the view's order and pushes the stretch down: two rows
        // take 0 and 1, and the stretch ends at 2.
        m_rows->insertWidget(at++, row);
    }
}
