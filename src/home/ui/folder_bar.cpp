/*
 * Draws and runs a row of hand-painted chips and buttons in a strip that scrolls sideways.
 * setFolders() clears the row and builds it anew, and clicks go out through the three callbacks.
 * The bar is the event filter of the viewport and of each button, so wheel and drag work on the
 * chips as well as between them, and a drag can swallow the release that would have been a click.
 * The first show plays a short fade and slide, after which the effect is dropped.
 */
#include "home/ui/folder_bar.h"

#include "core/async/detach.h"
#include "core/net/json_util.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/haptics.h"
#include "core/ui/widgets/scroll_row.h"
#include "home/chat_folder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace {

// A button of the strip, drawn again as the pointer comes and goes.
class StripButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    // The paint methods of the subclasses read underMouse(), so a repaint is needed both here and
    // on leaving, or the hover tint would lag behind the pointer.
    void enterEvent(QEnterEvent *event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

// One flat chip: an optional leading icon, the label and an optional pill
// with a count. A selected chip is tinted.
class FolderChip : public StripButton
{
public:
    // In pixels, measured in the font the label is drawn with. That font is bold on a selected
    // chip, so m_selected has to be set before the constructor shortens the text.
    static constexpr int kMaxLabelWidth = 220;

    FolderChip(char16_t icon, const QString &label, qint64 unread, bool selected, QWidget *parent)
        : StripButton(parent)
        , m_icon(icon)
        , m_unread(unread)
        , m_selected(selected)
    {
        // A name of any length keeps the chip to a chip's size.
        setText(QFontMetrics(labelFont()).elidedText(label, Qt::ElideRight, kMaxLabelWidth));
        setCursor(Qt::PointingHandCursor);
        // The whole name, since text() may hold a shortened one.
        setAccessibleName(label);
        // What the chip draws, for accessibility tools and tests.
        setProperty("glyph", int(icon));
        setProperty("unread", unread);
        setProperty("selected", selected);
    }

    qint64 unread() const { return m_unread; }
    bool isSelected() const { return m_selected; }

    // The pill grows from nothing to its size.
    void popPill()
    {
        // The curve overshoots, so the pill gets a little larger than its size before it settles.
        // Just the drawing scales: sizeHint() counts the full pill from the start, and the
        // neighbouring chips do not move. The chip owns the animation, so a rebuild in the middle
        // of it is no problem.
        auto *pop = new QVariantAnimation(this);
        pop->setDuration(FolderBar::kPillMs);
        pop->setStartValue(0.0);
        pop->setEndValue(1.0);
        pop->setEasingCurve(QEasingCurve::OutBack);
        connect(pop, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_pillScale = v.toDouble();
            update();
        });
        pop->start(QAbstractAnimation::DeleteWhenStopped);
    }

    QSize sizeHint() const override
    {
        // Has to add up the same steps as paintEvent(): 12 on both sides, 15 + 6 for an icon, 6
        // and the pill for a count. A label of 60 px with an icon and a pill of 16 gives 24 + 60 +
        // 21 + 22 = 127.
        int width = 24 + QFontMetrics(labelFont()).horizontalAdvance(text());
        if (m_icon)
            width += 15 + 6;
        if (m_unread > 0)
            width += 6 + pillWidth();
        return { width, 32 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (m_selected || underMouse()) {
            p.setBrush(m_selected ? withOpacity(c.primary, 0.14) : withOpacity(c.onSurface, 0.06));
            p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        }
        double x = 12;
        if (m_icon) {
            p.setFont(AppTheme::iconFont(15));
            p.setPen(m_selected ? c.primary : c.onSurfaceVariant);
            p.drawText(QRectF(x, 0, 15, height()), Qt::AlignCenter, QString(QChar(m_icon)));
            x += 15 + 6;
        }
        const QFont font = labelFont();
        p.setFont(font);
        p.setPen(m_selected ? c.primary : c.onSurface);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text());
        p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += textWidth;
        if (m_unread <= 0)
            return;
        x += 6;
        const QRectF pill(x, (height() - 16) / 2.0, pillWidth(), 16);
        // Scales about the pill's own centre: move the origin there, scale, move it back. Without
        // the two moves the pill would slide in from the chip's top left corner. The number is
        // drawn under the same transform and grows along.
        p.translate(pill.center());
        p.scale(m_pillScale, m_pillScale);
        p.translate(-pill.center());
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? c.primary : c.primaryContainer);
        p.drawRoundedRect(pill, 8, 8);
        p.setFont(pillFont());
        p.setPen(m_selected ? QColor(Qt::white) : c.onPrimaryContainer);
        p.drawText(pill, Qt::AlignCenter, QString::number(m_unread));
    }

private:
    QFont labelFont() const { return AppTheme::font({ 13, m_selected ? QFont::Bold : QFont::DemiBold }); }
    static QFont pillFont() { return AppTheme::font({ 10, QFont::Bold }); }
    int pillWidth() const
    {
        // At least as wide as it is high, so a single digit sits in a circle; digits 24 px wide
        // make it 34.
        return std::max(16, QFontMetrics(pillFont()).horizontalAdvance(QString::number(m_unread)) + 10);
    }

    char16_t m_icon;
    qint64 m_unread;
    bool m_selected;
    double m_pillScale = 1.0;
};

// "Новая папка" and "Управление": an icon and a label inside a thin border.
class BarButton : public StripButton
{
public:
    BarButton(char16_t icon, const QString &label, bool primary, QWidget *parent)
        : StripButton(parent)
        , m_icon(icon)
        , m_primary(primary)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        // The same 12, icon, 6 and label as in paintEvent(), with 14 left free after the label.
        return { 12 + iconSize() + 6 + QFontMetrics(labelFont()).horizontalAdvance(text()) + 14, 32 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().scheme();
        const QColor ink = m_primary ? c.primary : c.onSurfaceVariant;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_primary ? withOpacity(c.primary, 0.3) : c.outline, 1));
        p.setBrush(underMouse() ? withOpacity(ink, 0.06) : QColor(Qt::transparent));
        // Half a pixel inwards, so that the border of 1 px lies wholly inside the widget and on
        // whole pixels.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(ink);
        p.setFont(AppTheme::iconFont(iconSize()));
        p.drawText(QRectF(12, 0, iconSize(), height()), Qt::AlignCenter, QString(QChar(m_icon)));
        p.setFont(labelFont());
        p.drawText(QRectF(12 + iconSize() + 6, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
private:
    int iconSize() const { return m_primary ? 16 : 15; }
    QFont labelFont() const { return AppTheme::font({ 12.5, m_primary ? QFont::Bold : QFont::DemiBold }); }

    char16_t m_icon;
    bool m_primary;
};

} // namespace

FolderBar::FolderBar(SelectAction onSelect, Action onCreate, Action onManage, QWidget *parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
    , m_onCreate(std::move(onCreate))
    , m_onManage(std::move(onManage))
{
    setObjectName(QStringLiteral("folderBar"));
    setFixedHeight(kHeight);
    m_chips = addScrollRow(this, QMargins(16, 8, 16, 8), 8);
    m_strip = m_chips->parentWidget();
    // The scroll area is made inside addScrollRow(), so it is looked up among the children. It
    // must be known before watch(), as eventFilter() uses it for every event.
    m_scroll = findChild<QScrollArea *>();
    watch(m_scroll->viewport());
    m_appear = new QVariantAnimation(this);
    m_appear->setDuration(kAppearMs);
    m_appear->setStartValue(0.0);
    m_appear->setEndValue(1.0);
    m_appear->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_appear, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &v) { setAppearance(v.toDouble()); });
    connect(m_appear, &QVariantAnimation::finished, this, [this] {
        // Drawing through the effect costs on every paint; it has done its part.
        m_scroll->setGraphicsEffect(nullptr);
        // Taking the effect off the widget deletes it, so the pointer has to be cleared too;
        // setAppearance() tests it.
        m_fade = nullptr;
    });
}

void FolderBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The entrance plays once; hiding the bar and showing it again does not repeat it.
    if (m_appeared)
        return;
    m_appeared = true;
    // Made only now: a bar that is never shown (the other tab's) keeps no
    // half-faded effect.
    m_fade = new QGraphicsOpacityEffect(m_scroll);
    m_fade->setOpacity(0);
    m_scroll->setGraphicsEffect(m_fade);
    // Puts the strip at its starting place before the animation runs, so that it is not seen in
    // its final place first.
    setAppearance(0);
    m_appear->start();
}

void FolderBar::setAppearance(double progress)
{
    if (m_fade)
        m_fade->setOpacity(progress);
    // From a little to the left into place.
    const int slide = int((1.0 - progress) * 12);
    // What the left margin loses the right one gains, so the strip's width and its scroll range
    // stay the same: 4 and 28 at the start, 10 and 22 at half way, 16 and 16 at the end.
    m_chips->setContentsMargins(16 - slide, 8, 16 + slide, 8);
}

void FolderBar::watch(QWidget *widget)
{
    widget->installEventFilter(this);
}

void FolderBar::setFolders(const QJsonArray &folders, std::optional<qint64> selectedFolderId,
    const QJsonArray &users, const QJsonArray &groups)
{
    clearLayout(m_chips);
    const auto add = [this](QAbstractButton *button) {
        // A mouse press on a chip goes to the chip and not to the viewport, so each button has to
        // be watched itself for a drag to begin on it.
        watch(button);
        m_chips->addWidget(button);
    };
    const auto select = [this](QAbstractButton *button, std::optional<qint64> id) {
        // The id is captured by value, as the folder it came from is gone after the loop. A click
        // just reports it: the tint follows when the home calls setFolders() with the new
        // selection.
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            detach(hapticTap(), QStringLiteral("FolderBar: haptic"));
            if (m_onSelect)
                m_onSelect(id);
        });
    };
    // No id stands for all chats, both as the selection that tints this chip and as what its click
    // reports.
    auto *all = new FolderChip(0, QStringLiteral("Все чаты"), 0, !selectedFolderId, m_strip);
    all->setObjectName(QStringLiteral("allChatsChip"));
    select(all, std::nullopt);
    add(all);
    QHash<qint64, qint64> shown;
    for (const QJsonValue &value : folders) {
        const QJsonObject folder = value.toObject();
        const qint64 id = json::toInt(folder.value(QLatin1String("id"))).value_or(0);
        const qint64 unread = folderUnreadSum(folder, users, groups);
        // An empty selectedFolderId equals no id, so without a selection none of the folder chips
        // is tinted.
        auto *chip = new FolderChip(folderIconFor(folder.value(QLatin1String("icon"))),
            json::toText(folder.value(QLatin1String("name"))), unread, selectedFolderId == id, m_strip);
        chip->setObjectName(QStringLiteral("folderChip_%1").arg(id));
        // An id missing from the last build counts as 0. Going from 0 to 3 pops the pill, from 3
        // to 5 just changes the number, and after a build with 0 the next unread message pops it
        // again. On the first build each pill pops.
        if (unread > 0 && m_shownUnread.value(id) <= 0)
            chip->popPill();
        shown.insert(id, unread);
        select(chip, id);
        add(chip);
    }
    // Replaced as a whole, so ids of removed folders do not pile up.
    m_shownUnread = shown;
    auto *create = new BarButton(MaterialIcons::createNewFolder, QStringLiteral("Новая папка"), true, m_strip);
    create->setObjectName(QStringLiteral("newFolderButton"));
    connect(create, &QAbstractButton::clicked, this, [this] {
        detach(hapticConfirm(), QStringLiteral("FolderBar: haptic"));
        if (m_onCreate)
            m_onCreate();
    });
    add(create);
    auto *manage = new BarButton(MaterialIcons::tune, QStringLiteral("Управление"), false, m_strip);
    manage->setObjectName(QStringLiteral("manageFoldersButton"));
    connect(manage, &QAbstractButton::clicked, this, [this] {
        detach(hapticConfirm(), QStringLiteral("FolderBar: haptic"));
        if (m_onManage)
            m_onManage();
    });
    add(manage);
    m_chips->addStretch(1);
}

bool FolderBar::eventFilter(QObject *watched, QEvent *event)
{
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    switch (event->type()) {
    case QEvent::Wheel: {
        // Either wheel moves the strip sideways: it has no other direction.
        const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
        // The axis with the larger movement wins, the vertical one on a tie. A wheel step of -120
        // moves the strip 120 further to the right.
        const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        // With nothing to scroll the event is passed on, so that a scrolling parent can still use
        // it.
        if (step == 0 || bar->maximum() == 0)
            return false;
        bar->setValue(bar->value() - step);
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Each press starts afresh, whatever the last one left behind. The press itself is let
        // through, because the button needs it to make a click of it later.
        m_dragging = false;
        m_dragFrom.reset();
        if (mouse->button() == Qt::LeftButton) {
            m_dragFrom = mouse->globalPosition().toPoint();
            m_dragScrollFrom = bar->value();
        }
        return false;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_dragFrom || !(mouse->buttons() & Qt::LeftButton))
            return false;
        // Measured in global coordinates: the chips move under the pointer while the strip
        // scrolls, so positions relative to them would shift with every step.
        const int moved = mouse->globalPosition().toPoint().x() - m_dragFrom->x();
        // Holds back small movements so that a slightly shaky tap stays a tap. Once the drag has
        // begun the distance no longer matters, and the strip can be pulled back to where it was.
        if (!m_dragging && std::abs(moved) < QApplication::startDragDistance())
            return false;
        m_dragging = true;
        // Counted from the value at the press and not from the last move, so nothing adds up
        // wrongly at the ends, where the bar limits its value. From 100, a pull of 30 to the left
        // gives 130.
        bar->setValue(m_dragScrollFrom - moved);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        m_dragFrom.reset();
        if (!m_dragging)
            return false;
        // A drag is no tap: the chip under the pointer is let go unclicked.
        m_dragging = false;
        // The button has seen the press but will not see this release, so it would stay pressed.
        // setDown(false) frees it without a clicked signal.
        if (auto *button = qobject_cast<QAbstractButton *>(watched))
            button->setDown(false);
        return true;
    }
    default:
        return false;
    }
}
