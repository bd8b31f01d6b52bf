/*
 * Shows a card for one web address: the bare address at first, then the page's title, description
 * and picture once they are known. setUrl() starts a timer for an address not yet looked up,
 * onSettled() lets one fetch run at a time, and ask() awaits it. The results are not handed along:
 * setUrl(), the services' signals and a finished fetch all call showCurrent(), which reads the
 * caches and redraws the card.
 */
#include "conversation/ui/composer/composer_link_preview.h"

#include "conversation/ui/composer/message_composer_view.h"
#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/cache/link_preview_service.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kPicture = 56;

// Returns at most the given number of lines, joined by newlines. Each round counts the characters
// that fit and cuts at the last space among them. If 10 characters fit, "hello big world" in two
// lines fits up to index 10, is cut at the space at 9 and becomes "hello big" and "world".
QString elided(const QString &text, int lines, const QFontMetrics &metrics, int width)
{
    // Word-wrapped labels cannot cut themselves: cut by hand to the lines.
    QString kept;
    // Folds every run of whitespace into one space, so line breaks in the source text cannot add
    // lines of their own.
    QString rest = text.simplified();
    for (int line = 0; line < lines && !rest.isEmpty(); ++line) {
        int fit = 0;
        while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width)
            ++fit;
        // Only the last allowed line gets an ellipsis, and only if text is left over.
        if (line == lines - 1 && fit < rest.size()) {
            kept += metrics.elidedText(rest, Qt::ElideRight, width);
            return kept;
        }
        const qsizetype space = fit < rest.size() ? rest.left(fit).lastIndexOf(QLatin1Char(' ')) : -1;
        // A word too long for the line is cut where it stops fitting. Taking at least one
        // character keeps the loop moving when not even one fits.
        const qsizetype cut = space > 0 ? space : std::max(1, fit);
        kept += rest.left(cut);
        rest = rest.mid(cut).trimmed();
        if (!rest.isEmpty())
            kept += QLatin1Char('\n');
    }
    return kept;
}

} // namespace

ComposerLinkPreview::ComposerLinkPreview(Clock &clock, LinkPreviewService &previews,
    NetworkImageCache &images, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_previews(previews)
    , m_images(images)
    , m_settle(clock.createTimer(this))
    , m_close(new IconButton(MaterialIcons::close, this))
    , m_picture(new QLabel(this))
    , m_title(new QLabel(this))
    , m_description(new QLabel(this))
    , m_address(new QLabel(this))
{
    setObjectName(QStringLiteral("linkPreviewCard"));
    m_close->setObjectName(QStringLiteral("closeLinkPreview"));
    m_close->setFocusPolicy(Qt::NoFocus);
    m_title->setObjectName(QStringLiteral("linkPreviewTitle"));
    m_address->setObjectName(QStringLiteral("linkPreviewAddress"));
    connect(m_close, &IconButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });

    const ColorScheme &scheme = AppTheme::current().scheme();
    auto *icon = new QLabel(QString(QChar(MaterialIcons::link)), this);
    icon->setFont(AppTheme::iconFont(18));
    icon->setStyleSheet(QStringLiteral("color: %1").arg(scheme.primary.name()));
    auto *heading = new QLabel(QStringLiteral("Предпросмотр ссылки"), this);
    heading->setFont(AppTheme::font(AppTheme::current().text().labelMedium));
    heading->setStyleSheet(QStringLiteral("color: %1").arg(scheme.primary.name()));
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(icon);
    head->addWidget(heading, 1);
    head->addWidget(m_close);

    m_picture->setFixedSize(kPicture, kPicture);
    m_picture->setScaledContents(false);
    m_title->setFont(AppTheme::font(AppTheme::current().text().titleSmall));
    // Page titles are outside text; with QLabel's automatic format, tags in them could be rendered
    // as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setFont(AppTheme::font(AppTheme::current().text().bodySmall));
    m_address->setTextFormat(Qt::PlainText);
    m_address->setWordWrap(true);
    QFont underlined = m_address->font();
    underlined.setUnderline(true);
    m_address->setFont(underlined);
    m_address->setMaximumHeight(m_address->fontMetrics().lineSpacing() * 2 + 2);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    texts->addWidget(m_address);
    texts->addStretch(1);
    auto *body = new QHBoxLayout;
    body->setSpacing(10);
    body->addWidget(m_picture, 0, Qt::AlignTop);
    body->addLayout(texts, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 8, 8);
    column->setSpacing(4);
    column->addLayout(head);
    column->addLayout(body);

    m_settle->setSingleShot(true);
    connect(m_settle, &ClockTimer::timeout, this, &ComposerLinkPreview::onSettled);
    // Another part (a bubble) may fetch the same page.
    connect(&m_previews, &LinkPreviewService::previewReady, this, [this](const QString &url) {
        // The service reports each page it fetches, so answers for other addresses are passed
        // over.
        if (url == m_url)
            showCurrent();
    });
    connect(&m_previews, &LinkPreviewService::previewFailed, this, [this](const QString &url) {
        if (url == m_url)
            showCurrent();
    });
    connect(&m_images, &NetworkImageCache::imageLoaded, this, [this](const QString &url) {
        if (url == m_imageUrl)
            showCurrent();
    });
}

void ComposerLinkPreview::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    // A waiting follow-up belonged to the previous address; the new one has to settle before it
    // may ask.
    m_askNext = false;
    // An address already known as ready or failed needs no fetch, so the timer is stopped. For
    // others the timer restarts with each change, and typing an address does not ask for every
    // half-written form.
    const LinkPreviewService::State known = m_previews.state(url, MessageComposerView::kLinkPreviewMaxAge);
    if (url.isEmpty() || known == LinkPreviewService::State::Ready
        || known == LinkPreviewService::State::Failed)
        m_settle->stop();
    else
        m_settle->start(kAskAfterMs);
    showCurrent();
}

void ComposerLinkPreview::onSettled()
{
    if (m_url.isEmpty())
        return;
    // With a fetch for one address still running, a second that settles only leaves a mark; ask()
    // sees it when the first fetch ends and then asks for the second.
    if (m_asking) {
        m_askNext = true;
        return;
    }
    detach(ask(m_url), QStringLiteral("ComposerLinkPreview: preview"));
}

QCoro::Task<void> ComposerLinkPreview::ask(QString url)
{
    // The card may be destroyed during the fetch, so no member may be touched after the await
    // until the guard has been asked.
    const LifeGuard g(this);
    m_asking = true;
    // The answer lands in the service's cache, where showCurrent() reads it.
    co_await m_previews.fetch(url, MessageComposerView::kLinkPreviewMaxAge);
    if (!g.alive())
        co_return;
    m_asking = false;
    if (url == m_url) {
        showCurrent();
        co_return;
    }
    // The mark is cleared before the next fetch starts. If it was not set, the newer address is
    // still settling and its timer will call onSettled().
    if (std::exchange(m_askNext, false))
        onSettled();
}

bool ComposerLinkPreview::showsPreview() const
{
    // Tells whether the title would show if the card did, so the answer also holds while the card
    // itself is hidden; isVisible() would then say no.
    return m_title->isVisibleTo(this);
}

void ComposerLinkPreview::showCurrent()
{
    const std::optional<LinkPreview> preview
        = m_previews.cached(m_url, MessageComposerView::kLinkPreviewMaxAge);
    m_address->setText(m_url);
    // The address and the title take turns: exactly one of them is shown.
    m_address->setVisible(!preview);
    m_title->setVisible(preview.has_value());
    m_description->setVisible(preview && !preview->description.isEmpty());
    m_picture->setVisible(preview && !preview->imageUrl.isEmpty());
    if (!preview)
        return;
    // Leaves room for the picture and the spacing: a card 400 wide gives the text 400 - 56 - 60 =
    // 284. The floor of 120 serves a card that is narrow or not yet laid out.
    const int width = std::max(120, this->width() - kPicture - 60);
    m_title->setText(m_title->fontMetrics().elidedText(preview->title, Qt::ElideRight, width));
    m_description->setText(elided(preview->description, 3, m_description->fontMetrics(), width));
    // Stored before the request below, so that the imageLoaded handler recognises the answer and
    // calls this method again.
    m_imageUrl = preview->imageUrl;
    if (!m_imageUrl.isEmpty()) {
        const QSize box(kPicture, kPicture);
        const QImage image = m_images.peek(m_imageUrl, box);
        // An image not yet in memory is requested and drawn on a later call. One at hand is scaled
        // to cover the box without distortion: 200 by 100 becomes 112 by 56, and the label shows
        // only a 56 pixel wide part.
        if (image.isNull())
            m_images.request(m_imageUrl, box);
        else
            m_picture->setPixmap(QPixmap::fromImage(image).scaled(
                box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }
}
