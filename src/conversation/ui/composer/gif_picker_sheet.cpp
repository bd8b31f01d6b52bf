/*
 * Lets the user find a GIF and send it to the chat. The constructor stacks a search row over two
 * pages, the grid and a progress ring, then marks the sheet as loading and posts the trending
 * request; Enter in the field starts a search. Both requests are coroutines that wait for the
 * client and hand their answer to takeAnswer(), which updates m_gifUrls and m_gifsLoading.
 * showState() turns those two members into the current page and a new set of cells, so a change to
 * either must be followed by a call to it. Clicking a cell leads to pick().
 */
#include "conversation/ui/composer/gif_picker_sheet.h"

#include "conversation/chat_provider.h"
#include "conversation/gif_search_client.h"
#include "conversation/ui/composer/sheet_header.h"
#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/progress_ring.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr double kOpenHeight = 0.6;
constexpr int kRadius = 16;

// One GIF: its picture from the network, cropped to cover the cell.
class GifCell : public QAbstractButton
{
public:
    GifCell(NetworkImageCache &images, const QString &url, QWidget *parent)
        : QAbstractButton(parent)
        , m_images(&images)
        , m_url(url)
    {
        setObjectName(QStringLiteral("gifCell"));
        setAccessibleName(url);
        setFixedHeight(GifPickerSheet::kCellHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        // The signal covers the whole cache, so each cell repaints just for its own address. It is
        // connected before the request, so that an answer given during request() would not be
        // missed.
        connect(&images, &NetworkImageCache::imageLoaded, this, [this](const QString &loaded) {
            if (loaded == m_url)
                update();
        });
        images.request(url);
    }

    QString url() const { return m_url; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        p.setClipPath(clip);
        // The fill comes before the picture, so a cell whose picture is not there yet, or never
        // arrives, still shows as a rounded plate.
        p.fillRect(rect(), AppTheme::current().scheme().surfaceContainerHighest);
        const QImage picture = m_images ? m_images->peek(m_url) : QImage();
        if (picture.isNull())
            return;
        // Expanding keeps the proportions and lets one side overflow, and the clip cuts off the
        // excess. A 200x100 picture in a 150x120 cell scales by 1.2 to 240x120 and is drawn from x
        // = (150 - 240) / 2 = -45, which centres it.
        const QSize cover = picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(
            (width() - cover.width()) / 2, (height() - cover.height()) / 2, cover.width(), cover.height());
        p.drawImage(target, picture);
    }

private:
    // Becomes null if the cache is destroyed first; the cell then paints its plain background.
    QPointer<NetworkImageCache> m_images;
    QString m_url;
};

} // namespace

GifPickerSheet::GifPickerSheet(AppContext &context, ChatProvider &chat, int windowHeight, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_chat(&chat)
    , m_client(new GifSearchClient(GifServiceSettings::fromPreferences(context.preferences()), this))
{
    setObjectName(QStringLiteral("gifPickerSheet"));
    const AppTheme &theme = AppTheme::current();
    QVBoxLayout *column = makeSheetColumn(this, QString());
    // The product is cut down to whole pixels: a window 801 high gives 480.6, so 480. This is a
    // minimum, and a layout may make the sheet taller.
    setMinimumHeight(int(windowHeight * kOpenHeight));

    auto *searchBox = new QWidget(this);
    searchBox->setObjectName(QStringLiteral("gifSearchBox"));
    searchBox->setStyleSheet(QStringLiteral("#gifSearchBox { background: %1; border-radius: 20px; }")
                                 .arg(theme.scheme().surfaceContainerHighest.name()));
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(12, 4, 12, 4);
    auto *icon = new IconLabel(MaterialIcons::search, 20, searchBox);
    icon->setColor(theme.scheme().onSurfaceVariant);
    searchRow->addWidget(icon);
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("gifSearch"));
    m_search->setPlaceholderText(QStringLiteral("Поиск GIF..."));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("background: transparent;"));
    m_search->setMinimumHeight(32);
    connect(m_search, &QLineEdit::returnPressed, this,
        [this] { detach(searchGifs(m_search->text()), QStringLiteral("GifPickerSheet: search")); });
    searchRow->addWidget(m_search, 1);
    column->addWidget(searchBox);

    m_area = new QStackedWidget(this);
    auto *scroll = new QScrollArea(m_area);
    scroll->setObjectName(QStringLiteral("gifGrid"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_grid = new QWidget(scroll);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(8);
    m_gridLayout->setAlignment(Qt::AlignTop);
    scroll->setWidget(m_grid);
    m_area->addWidget(scroll);
    auto *loading = new QWidget(m_area);
    loading->setObjectName(QStringLiteral("gifLoading"));
    auto *centre = new QVBoxLayout(loading);
    auto *ring = new ProgressRing(32, loading);
    ring->setColor(theme.scheme().primary);
    centre->addWidget(ring, 0, Qt::AlignCenter);
    m_area->addWidget(loading);
    column->addWidget(m_area, 1);

    // The first load starts after this build, once per opening.
    if (m_gifUrls.isEmpty() && !m_gifsLoading && !m_trendingRequested) {
        // Set here and not in trendingGifs(), so that the showState() call below already opens on
        // the progress ring. With the sheet as the timer's context, the request is dropped if the
        // sheet is destroyed before the event loop runs it.
        m_gifsLoading = true;
        m_trendingRequested = true;
        QTimer::singleShot(
            0, this, [this] { detach(trendingGifs(), QStringLiteral("GifPickerSheet: trending")); });
    }
    showState();
}

GifPickerSheet::~GifPickerSheet() = default;

QList<QWidget *> GifPickerSheet::cells() const
{
    // Gives an empty list during loading, because showState() adds no cells then.
    QList<QWidget *> found;
    for (int i = 0; i < m_gridLayout->count(); ++i) {
        if (QWidget *w = m_gridLayout->itemAt(i)->widget())
            found.append(w);
    }
    return found;
}

QCoro::Task<void> GifPickerSheet::trendingGifs()
{
    // The guard is made before the wait, and no member may be touched after it until alive() has
    // been checked, since the sheet can be destroyed while the coroutine is suspended.
    const LifeGuard guard(this);
    const std::optional<QStringList> urls = co_await m_client->trending();
    // An answer after the sheet closed changes nothing.
    if (guard.alive())
        takeAnswer(urls);
}

// The text is taken by value, so the coroutine keeps its own copy across the wait. Trimming serves
// the blank check alone: the client gets the text as it was typed.
QCoro::Task<void> GifPickerSheet::searchGifs(QString text)
{
    if (text.trimmed().isEmpty())
        co_return;
    detach(hapticConfirm(), QStringLiteral("GifPickerSheet: pulse"));
    m_gifsLoading = true;
    showState();
    const LifeGuard guard(this);
    const std::optional<QStringList> urls = co_await m_client->search(text);
    if (guard.alive())
        takeAnswer(urls);
}

void GifPickerSheet::takeAnswer(const std::optional<QStringList> &urls)
{
    // No value means failure and leaves the previous list, which showState() then draws again. An
    // empty list is a real answer and clears the grid. Loading ends in both cases, otherwise the
    // ring would stay.
    if (urls)
        m_gifUrls = *urls;
    m_gifsLoading = false;
    showState();
}

void GifPickerSheet::showState()
{
    // The old cells go first, even when loading starts, so repeated calls do not pile up cells in
    // the same grid places.
    clearLayout(m_gridLayout);
    if (!m_gifsLoading) {
        NetworkImageCache &images = m_context.imageCache();
        for (int i = 0; i < m_gifUrls.size(); ++i) {
            const QString url = m_gifUrls.at(i);
            auto *cell = new GifCell(images, url, m_grid);
            connect(cell, &QAbstractButton::clicked, this, [this, url] { pick(url); });
            // Fills row by row: with two columns, index 3 lands in row 1, column 1.
            m_gridLayout->addWidget(cell, i / kColumns, i % kColumns);
        }
    }
    // The page numbers follow the order of the addWidget() calls in the constructor: 0 is the
    // grid, 1 the progress ring.
    m_area->setCurrentIndex(m_gifsLoading ? 1 : 0);
}

void GifPickerSheet::pick(const QString &url)
{
    // Copied to a local so that the code after closing the overlay does not go through a member of
    // this sheet. The pointer is tested again before sending, as the chat may be gone by then.
    QPointer<ChatProvider> chat = m_chat;
    closeComposerOverlay(this);
    detach(hapticConfirm(), QStringLiteral("GifPickerSheet: pulse"));
    if (chat)
        detach(chat->sendMediaMessage(QStringLiteral("GIF"), url, QStringLiteral("image")),
            QStringLiteral("GifPickerSheet: send"));
}
