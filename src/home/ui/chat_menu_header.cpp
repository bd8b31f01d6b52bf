/*
 * Paints the head of a row menu in a single paintEvent, with no child widgets: avatar on the left,
 * name and subtitle beside it, a divider on the bottom row of pixels. The texts are fixed at
 * construction; what changes later is the picture, whose arrival or failure in the shared image
 * cache triggers a repaint.
 */
#include "home/ui/chat_menu_header.h"

#include "core/app/app_context.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/letter_avatar.h"
#include "home/ui/network_avatar.h"

#include <QPainter>

namespace {

// With these sizes the header is 6 + 44 + 14 = 64 pixels high.
constexpr int kAvatar = 44;
constexpr int kRowTop = 6;
constexpr int kPadding = 20;

// A name on one line: a line break in it would draw over the subtitle.
QString oneLine(QString text)
{
    // Each break becomes one space, so the length stays the same and "\r\n" turns into two spaces.
    for (QChar &ch : text) {
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QChar::LineSeparator
            || ch == QChar::ParagraphSeparator)
            ch = QLatin1Char(' ');
    }
    return text;
}

} // namespace

ChatMenuHeader::ChatMenuHeader(AppContext &context, const QString &name, const QString &avatarUrl,
    const QString &subtitle, char16_t fallbackIcon, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_name(oneLine(name))
    , m_avatarUrl(avatarUrl)
    , m_subtitle(oneLine(subtitle))
    , m_fallbackIcon(fallbackIcon)
{
    setObjectName(QStringLiteral("menuHeader"));
    setAccessibleName(m_name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    // The cache announces images for everyone, so other addresses are ignored. Failure repaints as
    // well, letting the fallback be drawn. Passing this as the receiver ends the connections with
    // the widget.
    const auto repaint = [this](const QString &url) {
        if (url == m_avatarUrl)
            update();
    };
    connect(&context.imageCache(), &NetworkImageCache::imageLoaded, this, repaint);
    connect(&context.imageCache(), &NetworkImageCache::imageFailed, this, repaint);
}

QSize ChatMenuHeader::sizeHint() const
{
    return { 280, kRowTop + kAvatar + 14 };
}

void ChatMenuHeader::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF avatar(kPadding, kRowTop, kAvatar, kAvatar);
    paintNetworkAvatar(p, m_context, avatar, m_avatarUrl, [&] {
        if (m_fallbackIcon == 0) {
            paintLetterAvatar(p, avatar, m_name);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(c.primaryContainer);
        p.drawEllipse(avatar);
        paintIcon(p, avatar, m_fallbackIcon, 24, c.onPrimaryContainer);
    });

    const int left = kPadding + kAvatar + 14;
    // Text starts at 20 + 44 + 14 = 78, so a width of 280 leaves 182. The max keeps a very narrow
    // widget from giving a negative width.
    const int textWidth = std::max(0, width() - left - kPadding);
    TextStyle nameStyle = theme.text().titleMedium;
    nameStyle.weight = QFont::Bold;
    const QFont nameFont = AppTheme::font(nameStyle);
    const QFont subtitleFont = AppTheme::font(theme.text().bodySmall);
    p.setFont(nameFont);
    p.setPen(c.onSurface);
    // The name sits at the bottom of its box and the subtitle at the top of the next; both boxes
    // meet at y = 30, which keeps the lines together whatever the font heights.
    p.drawText(QRect(left, kRowTop, textWidth, kAvatar / 2 + 2), Qt::AlignLeft | Qt::AlignBottom,
        QFontMetrics(nameFont).elidedText(m_name, Qt::ElideRight, textWidth));
    p.setFont(subtitleFont);
    p.setPen(c.onSurfaceVariant);
    p.drawText(QRect(left, kRowTop + kAvatar / 2 + 2, textWidth, kAvatar / 2), Qt::AlignLeft | Qt::AlignTop,
        QFontMetrics(subtitleFont).elidedText(m_subtitle, Qt::ElideRight, textWidth));

    p.fillRect(QRectF(0, height() - 1, width(), 1), c.outlineVariant);
}
