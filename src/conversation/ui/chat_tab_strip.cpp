#include "conversation/ui/chat_tab_strip.h"

#include "conversation/chat_provider.h"
#include "conversation/chat_tabs_provider.h"
#include "core/app/app_context.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/icon_view.h"
#include "core/ui/widgets/letter_avatar.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>

namespace {

constexpr int kAvatarSize = 22;

// The tab's avatar, a circle of radius 11: its picture through the image
// cache (a thin ring while it loads), else, and when it fails, the name's
// gradient under the icon of the chat's kind.
class TabAvatar : public QWidget
{
public:
    TabAvatar(NetworkImageCache &images, const ChatTab &tab, QWidget *parent)
        : QWidget(parent)
        , m_images(images)
        , m_url(tab.avatarUrl)
        , m_name(tab.title)
        , m_kind(tab.isChannel ? MaterialIcons::campaign
                               : (tab.isGroup ? MaterialIcons::group : MaterialIcons::person))
    {
        setObjectName(QStringLiteral("tabAvatar"));
        setFixedSize(kAvatarSize, kAvatarSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (m_url.isEmpty())
            return;
        const auto repaint = [this](const QString &url) {
            if (url == m_url)
                update();
        };
        connect(&m_images, &NetworkImageCache::imageLoaded, this, repaint);
        connect(&m_images, &NetworkImageCache::imageFailed, this, repaint);
        m_images.request(m_url, displaySize());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        if (!m_url.isEmpty() && !m_images.hasFailed(m_url)) {
            const QImage picture = m_images.peek(m_url, displaySize());
            if (!picture.isNull()) {
                QPainterPath circle;
                circle.addEllipse(box);
                p.setClipPath(circle);
                const QSizeF covered
                    = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
                p.drawImage(
                    QRectF(box.center() - QPointF(covered.width(), covered.height()) / 2, covered), picture);
                return;
            }
            if (m_images.isLoading(m_url)) {
                const ColorScheme &colors = AppTheme::current().scheme();
                p.setPen(Qt::NoPen);
                p.setBrush(colors.surfaceContainerHigh);
                p.drawEllipse(box);
                p.setPen(QPen(colors.primary, 1.5, Qt::SolidLine, Qt::RoundCap));
                p.drawArc(box.adjusted(4, 4, -4, -4), 90 * 16, -270 * 16);
                return;
            }
        }
        const AvatarGradient gradient = avatarGradientFor(m_name);
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, gradient.first);
        fill.setColorAt(1, gradient.second);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(box);
        paintIcon(p, box, m_kind, kAvatarSize / 2.0, Qt::white);
    }

private:
    QSize displaySize() const { return QSize(kAvatarSize, kAvatarSize) * devicePixelRatioF(); }

    NetworkImageCache &m_images;
    QString m_url;
    QString m_name;
    char16_t m_kind;
};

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

QString tabSignature(const ChatTab &tab)
{
    return tab.key + QLatin1Char('\n') + tab.title;
}

} // namespace

ChatTabStrip::ChatTabStrip(ChatProvider &holder, QWidget *parent)
    : QWidget(parent)
    , m_holder(&holder)
{
    setObjectName(QStringLiteral("chatTabStrip"));
    setFixedHeight(kHeight);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget(scroll);
    strip->setAutoFillBackground(false);
    m_row = new QHBoxLayout(strip);
    m_row->setContentsMargins(8, 4, 8, 6);
    m_row->setSpacing(6);
    scroll->setWidget(strip);
    outer->addWidget(scroll);
    connect(&holder, &ChatProvider::changed, this, &ChatTabStrip::rebuild);
    connect(&holder.tabs(), &ChatTabsProvider::changed, this, &ChatTabStrip::rebuild);
    rebuild();
}

ChatProvider *ChatTabStrip::holder() const
{
    return m_holder;
}

QAbstractButton *ChatTabStrip::closeMark(QWidget *chip)
{
    return chip ? chip->findChild<QAbstractButton *>(QStringLiteral("closeTab")) : nullptr;
}

void ChatTabStrip::rebuild()
{
    if (!m_holder)
        return;
    const QList<ChatTab> tabs = m_holder->openTabs();
    const int selected = m_holder->selectedTabIndex();
    QStringList signature;
    for (const ChatTab &tab : tabs)
        signature.append(tabSignature(tab));
    if (signature == m_builtTabs && selected == m_builtSelection)
        return;
    const QStringList before = m_builtTabs;
    m_builtTabs = signature;
    m_builtSelection = selected;
    // The holder may report while one of the chips' own clicks runs: the
    // old chips go later.
    clearLayout(m_row);
    m_chips.clear();
    for (int i = 0; i < tabs.size(); ++i) {
        const bool fresh = !before.isEmpty() && !before.contains(signature.at(i));
        QWidget *chip = makeChip(i, i == selected, fresh);
        m_row->addWidget(chip);
        m_chips.append(chip);
    }
    m_row->addStretch();
}

QWidget *ChatTabStrip::makeChip(int index, bool selected, bool fresh)
{
    const ChatTab tab = m_holder->openTabs().at(index);
    const ColorScheme &colors = AppTheme::current().scheme();
    auto *chip = new QFrame;
    chip->setObjectName(QStringLiteral("tabChip"));
    chip->setProperty("tabIndex", index);
    chip->setProperty("selected", selected);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(
        QStringLiteral("QFrame#tabChip { border-radius: 14px; background: %1; border: %2; }")
            .arg(selected ? colors.surface.name(QColor::HexArgb)
                          : withOpacity(colors.onSurface, 0.05).name(QColor::HexArgb),
                selected ? QStringLiteral("1px solid ") + colors.outlineVariant.name(QColor::HexArgb)
                         : QStringLiteral("none")));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(6);
    row->addWidget(new TabAvatar(m_holder->context().imageCache(), tab, chip));
    auto *title = new QLabel(tab.title, chip);
    title->setObjectName(QStringLiteral("tabTitle"));
    QFont font = title->font();
    font.setBold(selected);
    title->setFont(font);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(title);
    auto *close = new CloseMark(chip);
    row->addWidget(close);
    // The holder's answer may replace this whole screen: it runs once the
    // click has finished.
    connect(close, &QAbstractButton::clicked, this, [holder = m_holder, index] {
        if (holder)
            QMetaObject::invokeMethod(
                holder, [holder, index] { holder->closeTab(index); }, Qt::QueuedConnection);
    });
    chip->installEventFilter(this);
    if (fresh) {
        auto *effect = new QGraphicsOpacityEffect(chip);
        effect->setOpacity(0);
        chip->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", chip);
        fade->setDuration(kFadeInMs);
        fade->setEndValue(1.0);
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
        if (release->button() == Qt::LeftButton && chip->rect().contains(release->position().toPoint())
            && m_holder && index != m_holder->selectedTabIndex()) {
            QMetaObject::invokeMethod(
                m_holder, [holder = m_holder, index] { holder->switchToTab(index); }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}
