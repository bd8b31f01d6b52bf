/*
 * Draws the rows of members offered for a mention and reports the one tapped. setCandidates()
 * rebuilds the column and sizes the widget to fit; each row keeps its member's JSON object, paints
 * itself from it and calls back with the username. Avatars come through the shared image cache: a
 * row requests its picture once, shows a glyph meanwhile and repaints when the cache announces
 * that address. The cache is held by reference, so it must outlive the list and its rows.
 */
#include "conversation/ui/composer/mention_list.h"

#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/tap_row.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kAvatar = 36;

// A tappable row painted by hand, without child widgets. The hover wash, the avatar and the text
// are drawn in that order, so the wash stays behind the rest.
class MentionRow final : public TapRow
{
public:
    MentionRow(NetworkImageCache &images, QJsonObject member, std::function<void()> onTap, QWidget *parent)
        : TapRow(std::move(onTap), parent)
        , m_images(images)
        , m_member(std::move(member))
    {
        setObjectName(QStringLiteral("mentionRow"));
        setFixedHeight(MentionList::kRowHeight);
        setCursor(Qt::PointingHandCursor);
        // Read through the accessor, because the member parameter has already been moved into
        // m_member.
        setAccessibleName(username());
        const QString avatar = avatarUrl();
        if (!avatar.isEmpty()) {
            m_images.request(avatar, avatarSize());
            connect(&m_images, &NetworkImageCache::imageLoaded, this, [this](const QString &url) {
                if (url == avatarUrl())
                    update();
            });
        }
    }

    // A missing or non-string field reads as an empty string in all three accessors: no handle
    // gives a single centred line, and no avatar address gives the glyph without a request.
    QString username() const { return m_member.value(QLatin1String("username")).toString(); }
    QString handle() const { return m_member.value(QLatin1String("handle")).toString(); }
    QString avatarUrl() const { return m_member.value(QLatin1String("avatar_url")).toString(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &scheme = AppTheme::current().scheme();
        const TextTheme &text = AppTheme::current().text();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (hovered()) {
            QColor wash = scheme.onSurface;
            wash.setAlphaF(0.08);
            painter.fillRect(rect(), wash);
        }
        const QRectF avatarBox(12, (height() - kAvatar) / 2.0, kAvatar, kAvatar);
        // Must ask for the same size that the constructor requested.
        const QImage picture = avatarUrl().isEmpty() ? QImage() : m_images.peek(avatarUrl(), avatarSize());
        if (!picture.isNull()) {
            QPainterPath circle;
            circle.addEllipse(avatarBox);
            // The round clip holds for the picture alone; without the restore it would also cut
            // away the text drawn later.
            painter.save();
            painter.setClipPath(circle);
            painter.drawImage(avatarBox, picture);
            painter.restore();
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(scheme.primaryContainer);
            painter.drawEllipse(avatarBox);
            painter.setPen(scheme.onPrimaryContainer);
            painter.setFont(AppTheme::iconFont(22));
            painter.drawText(avatarBox, Qt::AlignCenter, QString(QChar(MaterialIcons::person)));
        }
        const int left = 12 + kAvatar + 12;
        const QRect textBox(left, 0, width() - left - 12, height());
        painter.setPen(scheme.onSurface);
        painter.setFont(AppTheme::font(text.bodyLarge));
        if (handle().isEmpty()) {
            painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, username());
            return;
        }
        // The two lines meet a little below the middle. In a row 52 high the name's box ends at 52
        // - 24 = 28, aligned to its bottom, and the handle's box starts at 26 + 2 = 28, aligned to
        // its top.
        painter.drawText(
            textBox.adjusted(0, 0, 0, -height() / 2 + 2), Qt::AlignBottom | Qt::AlignLeft, username());
        painter.setPen(scheme.onSurfaceVariant);
        painter.setFont(AppTheme::font(text.bodySmall));
        painter.drawText(textBox.adjusted(0, height() / 2 + 2, 0, 0), Qt::AlignTop | Qt::AlignLeft,
            QLatin1Char('@') + handle());
    }

private:
    QSize avatarSize() const
    {
        // Device pixels, so that avatars stay sharp on scaled screens: a ratio of 1.5 asks for
        // 54x54.
        const int side = qRound(kAvatar * devicePixelRatioF());
        return { side, side };
    }

    NetworkImageCache &m_images;
    QJsonObject m_member;
};

} // namespace

MentionList::MentionList(
    NetworkImageCache &images, std::function<void(const QString &username)> onPick, QWidget *parent)
    : QWidget(parent)
    , m_images(images)
    , m_onPick(std::move(onPick))
{
    setObjectName(QStringLiteral("mentionList"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    m_rows = new QWidget(scroll);
    m_column = new QVBoxLayout(m_rows);
    m_column->setContentsMargins(0, 4, 0, 4);
    m_column->setSpacing(0);
    scroll->setWidget(m_rows);
    outer->addWidget(scroll);
}

void MentionList::setCandidates(const QList<QJsonObject> &candidates)
{
    // The same list again keeps the existing rows. The count matters for a first call with an
    // empty list, which equals the initial m_candidates but still has to set the height;
    // afterwards the stretch keeps the count above zero.
    if (candidates == m_candidates && m_column->count() > 0)
        return;
    m_candidates = candidates;
    clearLayout(m_column);
    for (const QJsonObject &member : candidates) {
        const QString username = member.value(QLatin1String("username")).toString();
        m_column->addWidget(new MentionRow(
            m_images, member,
            [this, username] {
                detach(hapticConfirm(), QStringLiteral("MentionList: haptic"));
                if (m_onPick)
                    m_onPick(username);
            },
            m_rows));
    }
    m_column->addStretch(1);
    // The 8 is the column's top and bottom margins, 4 each. Two members give 2 * 52 + 8 = 112;
    // four would give 216, so the cap of 180 applies and the rows scroll.
    setFixedHeight(std::min<int>(kMaxHeight, int(candidates.size()) * kRowHeight + 8));
}
