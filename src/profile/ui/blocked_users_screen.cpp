/*
 * Shows the blocked list by rebuilding the content area from the view object each time that object
 * emits changed(). Typing, loading and unblocking therefore all take one path: the view updates
 * its lists and flags, emits, and build() replaces the old widgets with new ones. The search box
 * stands outside that area and is only shown or hidden. Two members remember what the previous
 * build displayed, so that a rebuild does not animate everything again. Network work runs in
 * detached coroutines, which check that their owner still exists after each wait before they touch
 * it.
 */
#include "profile/ui/blocked_users_screen.h"

#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/letter_avatar.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/outlined_field.h"
#include "core/ui/widgets/progress_ring.h"
#include "core/ui/widgets/scroll_column.h"
#include "core/ui/widgets/themed_label.h"
#include "core/ui/widgets/top_app_bar.h"
#include "profile/ui/blocked_users_screen_view.h"
#include "profile/ui/fade_in.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int kColumnWidth = 720;
constexpr int kAvatarRadius = 20;
constexpr int kRowFadeMs = 200;
constexpr int kEmptyFadeMs = 350;

// A blocked user's picture, or the first letter of their name on primary at
// 10 %; a click opens their profile.
class BlockedAvatar : public QWidget
{
public:
    BlockedAvatar(AppContext &context, const QString &name, const QString &url, std::function<void()> onClick,
        QWidget *parent)
        : QWidget(parent)
        , m_letter(letterAvatarText(name))
        , m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("avatar"));
        setFixedSize(2 * kAvatarRadius, 2 * kAvatarRadius);
        setCursor(Qt::PointingHandCursor);
        // With no URL nothing is requested and the letter stays as the final look.
        if (!url.isEmpty())
            detach(loadPicture(context.imageCache(), url), QStringLiteral("BlockedUsersScreen: avatar"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        if (!m_picture.isNull()) {
            // The picture is rectangular, so the clip is what makes it round. The early return
            // keeps the tint and the letter from being drawn over it.
            p.setClipPath(circle);
            p.drawImage(QRectF(rect()), m_picture);
            return;
        }
        QColor tint = c.primary;
        tint.setAlphaF(0.1);
        p.fillPath(circle, tint);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(16);
        p.setFont(font);
        p.setPen(c.primary);
        p.drawText(rect(), Qt::AlignCenter, m_letter);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must still be inside the avatar, so pressing it and dragging away before
        // letting go cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    // The URL is taken by value because the coroutine outlives the constructor's reference. A
    // rebuild can destroy this avatar while the load is pending, hence the guard before any member
    // is written. A null picture leaves the letter in place.
    QCoro::Task<void> loadPicture(NetworkImageCache &cache, QString url)
    {
        const LifeGuard guard(this);
        // Asks for physical pixels: the 40 by 40 widget at a device pixel ratio of 2 requests 80
        // by 80, so the picture stays sharp on dense screens.
        const QImage picture = co_await cache.load(url, size() * devicePixelRatioF());
        if (!guard.alive() || picture.isNull())
            co_return;
        m_picture = picture;
        update();
    }

    QString m_letter;
    std::function<void()> m_onClick;
    QImage m_picture;
};

} // namespace

BlockedUsersScreen::BlockedUsersScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_view(new BlockedUsersScreenView(context, this))
    , m_searchBox(new QWidget(this))
    , m_search(new QLineEdit)
    , m_clear(new IconButton(MaterialIcons::close))
    , m_content(new QWidget(this))
{
    setObjectName(QStringLiteral("blockedUsers"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new TopAppBar(QStringLiteral("Заблокированные контакты"), this));

    // The search box lives across rebuilds, so typing is never interrupted.
    auto *searchRow = new QHBoxLayout(m_searchBox);
    searchRow->setContentsMargins(16, 8, 16, 8);
    auto *inner = new QWidget;
    auto *innerRow = new QHBoxLayout(inner);
    innerRow->setContentsMargins(12, 0, 4, 0);
    auto *glass = new IconLabel(MaterialIcons::search, 20, inner);
    glass->setColor(AppTheme::current().scheme().onSurfaceVariant);
    innerRow->addWidget(glass);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("Поиск в черном списке..."));
    m_search->setFrame(false);
    innerRow->addWidget(m_search, 1);
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_clear->setVisible(false);
    innerRow->addWidget(m_clear);
    searchRow->addWidget(new OutlinedField(inner, m_searchBox));
    outer->addWidget(m_searchBox);
    // search() emits changed() before it returns, so the content is already rebuilt for the new
    // text when this handler ends.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        m_view->search(text);
    });
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        // Clearing the text fires textChanged, which hides this button and brings back the full
        // list; no separate reset is needed.
        m_search->clear();
        m_search->clearFocus();
    });

    // build() casts this layout to QVBoxLayout without a check, so it must exist before the first
    // build and keep this type.
    new QVBoxLayout(m_content);
    m_content->layout()->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_content, 1);

    // These connections have to come before load(), which emits changed() synchronously before its
    // first wait.
    connect(m_view, &BlockedUsersScreenView::changed, this, &BlockedUsersScreen::build);
    connect(m_view, &BlockedUsersScreenView::snack, this, [this](const QString &message, bool isError) {
        if (isError)
            showSnack(this, message, true);
        else
            showSuccessSnack(this, message);
    });
    build();
    detach(m_view->load(), QStringLiteral("BlockedUsersScreen: load"));
}

// Discards the content widgets and creates them again for one of three states: loading, nothing to
// show, or rows. Pointers to widgets inside the content area must not be kept across a call.
void BlockedUsersScreen::build()
{
    clearLayout(m_content->layout());
    auto *layout = static_cast<QVBoxLayout *>(m_content->layout());
    // The test uses the unfiltered list, so a search without matches keeps the box and the user
    // can still edit the query. With nobody blocked there is nothing to search and the box goes
    // away.
    m_searchBox->setVisible(!m_view->loading() && !m_view->allRows().isEmpty());
    const bool emptyWasShown = std::exchange(m_emptyShown, false);
    // Both records are taken and reset before any return, so a loading pass leaves them empty and
    // the rows fade in again after a reload. Example: if a search narrows rows 1, 2, 3 to 2 and is
    // then cleared, row 2 appears at once while 1 and 3 fade in.
    QSet<qint64> rowsWereShown = std::exchange(m_shownRows, {});
    if (m_view->loading()) {
        auto *ring = new ProgressRing(32, m_content);
        ring->setObjectName(QStringLiteral("loadingIndicator"));
        layout->addWidget(ring, 0, Qt::AlignCenter);
        return;
    }
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *holder = new QWidget(m_content);
    layout->addWidget(holder);
    QWidget *column = addScrollColumn(holder, kColumnWidth, QMargins(16, 8, 16, 24));
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);

    // This covers both an empty block list and a search that matches nobody.
    if (m_view->filteredRows().isEmpty()) {
        auto *empty = new QWidget(column);
        empty->setObjectName(QStringLiteral("emptyState"));
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setSpacing(12);
        auto *icon = new IconLabel(MaterialIcons::block, 48, empty);
        icon->setColor(c.primary);
        emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
        TextStyle titleStyle = theme.text().titleLarge;
        titleStyle.weight = QFont::Bold;
        QLabel *title = themedLabel(QStringLiteral("Черный список пуст"), titleStyle, c.onSurface, empty);
        title->setObjectName(QStringLiteral("emptyTitle"));
        title->setAlignment(Qt::AlignHCenter);
        emptyColumn->addWidget(title);
        QLabel *text
            = themedLabel(QStringLiteral("Вы можете заблокировать нежелательного собеседника "
                                         "непосредственно через контекстное меню чата или его профиль."),
                theme.text().bodyMedium, c.onSurfaceVariant, empty);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter);
        emptyColumn->addWidget(text);
        // The stretches of 1 above and 2 below put the message over the middle: of 300 spare
        // pixels, 100 go above it and 200 below.
        rows->addStretch(1);
        rows->addWidget(empty);
        rows->addStretch(2);
        if (!emptyWasShown)
            fadeIn(empty, kEmptyFadeMs);
        m_emptyShown = true;
        return;
    }
    for (const BlockedUserEntry &entry : m_view->filteredRows()) {
        QWidget *row = makeRow(entry, column);
        rows->addWidget(row);
        if (!rowsWereShown.contains(entry.id))
            fadeIn(row, kRowFadeMs);
        m_shownRows.insert(entry.id);
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading over the page.
    rows->addStretch(1);
}

QWidget *BlockedUsersScreen::makeRow(const BlockedUserEntry &entry, QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("blockedRow_%1").arg(entry.id));
    card->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    // The id and name are copied because the handlers below run later, when the entry, a reference
    // into the view's filtered list, may have been replaced.
    const qint64 id = entry.id;
    const QString name = entry.name();
    row->addWidget(new BlockedAvatar(
        m_context, name.trimmed(), entry.avatarUrl,
        [this, id] { detach(openProfile(id), QStringLiteral("BlockedUsersScreen: profile")); }, card));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    TextStyle nameStyle = theme.text().titleMedium;
    nameStyle.weight = QFont::Bold;
    QLabel *nameLabel = themedLabel(name, nameStyle, c.onSurface, card);
    nameLabel->setObjectName(QStringLiteral("name"));
    // The name comes from the server, so it is shown as plain text; otherwise QLabel could read
    // tags in it as formatting.
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setMinimumWidth(0);
    // The Ignored policy keeps a long name from widening the card: the label takes whatever width
    // the row leaves over, and the button keeps its place.
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(nameLabel);
    const QString handle = entry.handle.value_or(QString());
    if (!handle.isEmpty()) {
        QLabel *handleLabel
            = themedLabel(QStringLiteral("@") + handle, theme.text().bodySmall, c.primary, card);
        handleLabel->setObjectName(QStringLiteral("handle"));
        handleLabel->setTextFormat(Qt::PlainText);
        handleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(handleLabel);
    }
    row->addLayout(texts, 1);

    // The busy state lives in the view and not in the row, so a row rebuilt by a search in the
    // middle of a request still gets its spinner.
    if (m_view->isBusy(id)) {
        auto *spinner = new ProgressRing(20, card);
        spinner->setObjectName(QStringLiteral("unblockSpinner"));
        row->addWidget(spinner);
    } else {
        auto *button
            = new MaterialButton(QStringLiteral("Разблокировать"), MaterialButton::Style::outlined, card);
        button->setObjectName(QStringLiteral("unblockButton"));
        BlockedUsersScreenView *view = m_view;
        // The view is the context object, and the lambda holds only copies and the view pointer.
        // unblock() emits changed() straight away, which rebuilds the rows, this button's
        // included, while the click is still being handled.
        connect(button, &QAbstractButton::clicked, view, [view, id, name] {
            detach(view->unblock(id, name), QStringLiteral("BlockedUsersScreen: unblock"));
        });
        row->addWidget(button);
    }
    return card;
}

// Does nothing without a navigator or a signed-in id, the latter as load() last read it from the
// session. After the profile page returns, the list is fetched anew, because the block may have
// been changed meanwhile; the guard covers this screen being destroyed during the wait.
QCoro::Task<void> BlockedUsersScreen::openProfile(qint64 userId)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_view->myId())
        co_return;
    const LifeGuard guard(this);
    co_await navigator->pushForResult(
        m_context.screens().create<UserProfileRoute>(UserProfileScreenArguments { userId }));
    if (guard.alive())
        co_await m_view->load();
}

void BlockedUsersScreen::changeEvent(QEvent *event)
{
    // Colours are read from the theme while widgets are built, so a palette change needs a full
    // rebuild. It is queued so that child widgets are not replaced while the change is still being
    // delivered to them.
    if (event->type() == QEvent::PaletteChange)
        QMetaObject::invokeMethod(
            this, [this] { build(); }, Qt::QueuedConnection);
    QWidget::changeEvent(event);
}

void BlockedUsersScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current().pageBackground());
}
