/*
 * Builds a start pane with a mark, a greeting, a hint and three action cards, centred in a scroll
 * area over two background circles. The first show starts two animations: one counts milliseconds,
 * which applyIntro() turns into overlapping steps for the mark, the texts and the cards, and the
 * other grows one circle. A button for bringing back the chat list floats above the layout and
 * slides in when the list is collapsed. The actions are supplied by the owner and may be empty, so
 * each is checked before it is called.
 */
#include "home/ui/desktop_empty_pane.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/quick_action_card.h"
#include "core/ui/widgets/themed_label.h"
#include "home/ui/desktop_side_panel.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>

namespace {

const QColor kAmber(0xFF, 0xA0, 0x00);
const QColor kPurple(0x9C, 0x27, 0xB0);
constexpr int kMarkSize = 72;

// The mark on its gradient circle, drawn at the intro's scale.
class MarkView : public QWidget
{
public:
    MarkView(const QPixmap &picture, const double &scale, QWidget *parent)
        : QWidget(parent)
        , m_picture(picture)
        , m_scale(scale)
    {
        setObjectName(QStringLiteral("paneMark"));
        setFixedSize(kMarkSize + 24, kMarkSize + 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the centre before scaling, so the mark grows from its middle. At
        // scale 1 the circle fills the widget's 96 pixels (72 + 24) and the mark takes the inner
        // 72.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(m_scale, m_scale);
        const QRectF circle(-kMarkSize / 2.0 - 12, -kMarkSize / 2.0 - 12, kMarkSize + 24, kMarkSize + 24);
        QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
        gradient.setColorAt(0, withOpacity(c.primary, 0.18));
        gradient.setColorAt(1, withOpacity(kPurple, 0.14));
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(circle);
        paintAppMark(p, QRectF(-kMarkSize / 2.0, -kMarkSize / 2.0, kMarkSize, kMarkSize), m_picture, 56);
    }

private:
    // References to the pane's own members, not copies: applyIntro() changes the scale and calls
    // update(), and the next paint sees it. Both must stay alive for as long as this widget
    // paints.
    const QPixmap &m_picture;
    const double &m_scale;
};

// The unfold button at the pane's top left.
class ShowListButton : public QAbstractButton
{
public:
    explicit ShowListButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("showListButton"));
        setText(QStringLiteral("Показать список чатов"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button when the pointer enters or leaves, which the underMouse()
        // test in the paint depends on.
        setAttribute(Qt::WA_Hover);
        const QFont font = AppTheme::font({ 13, QFont::Bold });
        // No layout manages this button, so it sizes itself: left margin, icon, gap, text and
        // right margin. A text of 150 pixels gives 212. The font must match the one used for
        // painting.
        resize(16 + 20 + 8 + QFontMetrics(font).horizontalAdvance(text()) + 18, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(c.primary, 0.3), 1));
        p.setBrush(underMouse() ? c.primaryContainer.darker(104) : c.primaryContainer);
        // Inset by half a pixel so that the one pixel outline, centred on the path, falls on whole
        // pixels and stays inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QRectF icon(16, height() / 2.0 - 10, 20, 20);
        paintIcon(p, icon, MaterialIcons::viewList, 20, c.onPrimaryContainer);
        p.setFont(AppTheme::font({ 13, QFont::Bold }));
        p.setPen(c.onPrimaryContainer);
        p.drawText(QRectF(icon.right() + 8, 0, width() - icon.right() - 8, height()),
            Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

void setOpacity(QWidget *widget, double opacity)
{
    // A widget without an opacity effect is left as it is; the constructor installs effects on the
    // greeting, the hint and the cards.
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect()))
        effect->setOpacity(opacity);
}

} // namespace

DesktopEmptyPane::DesktopEmptyPane(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_mark(appMarkPicture())
    , m_intro(new QVariantAnimation(this))
    , m_circles(new QVariantAnimation(this))
    , m_showListIn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("emptyPane"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(32, 32, 32, 32);
    pageColumn->addStretch(1);
    m_center = new QWidget(page);
    // The 64 stands for the page's two side margins of 32, so content and margins together take at
    // most 620.
    m_center->setMaximumWidth(620 - 64);
    pageColumn->addWidget(m_center, 0, Qt::AlignHCenter);
    pageColumn->addStretch(1);
    scroll->setWidget(page);
    // The circles behind show through (setWidget turns the filling on).
    page->setAutoFillBackground(false);

    auto *column = new QVBoxLayout(m_center);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_markArea = new MarkView(m_mark, m_markScale, m_center);
    column->addWidget(m_markArea, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    m_greeting = themedLabel(QString(), { 28, QFont::ExtraBold, -0.6 }, c.onSurface, m_center);
    m_greeting->setObjectName(QStringLiteral("greeting"));
    m_greeting->setTextFormat(Qt::PlainText);
    m_greeting->setWordWrap(true);
    m_greeting->setAlignment(Qt::AlignCenter);
    column->addWidget(m_greeting);
    column->addSpacing(8);
    m_hint = themedLabel(QStringLiteral("Выберите диалог из списка слева или воспользуйтесь быстрыми действиями"),
        { 14, QFont::Normal, 0, 1.5 }, c.onSurfaceVariant, m_center);
    m_hint->setObjectName(QStringLiteral("paneHint"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);
    column->addWidget(m_hint);
    column->addSpacing(44);
    m_cards = new QWidget(m_center);
    m_cards->setObjectName(QStringLiteral("quickActions"));
    auto *row = new QHBoxLayout(m_cards);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The returned lambda holds its own copy of the action, so it does not depend on the local
    // card array below. An empty action makes the tap do nothing, where calling an empty
    // std::function would throw.
    const auto tap = [](const std::function<void()> &action) {
        return [action] {
            if (action)
                action();
        };
    };
    struct Card
    {
        const char *name;
        char16_t icon;
        QColor color;
        QString title;
        QString subtitle;
        std::function<void()> action;
    };
    const Card cards[] = {
        { "qrCardAction", MaterialIcons::qrCode, c.primary, QStringLiteral("QR-визитка"),
            QStringLiteral("Поделиться контактом"), m_actions.onQrCard },
        { "savedMessagesAction", MaterialIcons::bookmark, kAmber, QStringLiteral("Избранное"),
            QStringLiteral("Личные заметки"), m_actions.onSavedMessages },
        { "assistantAction", MaterialIcons::smartToy, kPurple, QStringLiteral("ИИ Ассистент"),
            QStringLiteral("Задать вопрос ИИ"), m_actions.onAssistant },
    };
    for (const Card &card : cards) {
        auto *widget = new QuickActionCard(card.icon, card.color, card.title, card.subtitle, tap(card.action), m_cards);
        widget->setObjectName(QLatin1String(card.name));
        row->addWidget(widget, 1);
    }
    column->addWidget(m_cards);
    // These three start fully transparent and stay so until applyIntro() raises their opacity. The
    // casts give the braced list a single element type.
    for (QWidget *w : { static_cast<QWidget *>(m_greeting), static_cast<QWidget *>(m_hint), m_cards }) {
        auto *effect = new QGraphicsOpacityEffect(w);
        effect->setOpacity(0);
        w->setGraphicsEffect(effect);
    }

    m_showList = new ShowListButton(this);
    m_showList->hide();
    connect(m_showList, &QAbstractButton::clicked, this, [this] {
        // The pane may be rebuilt by what the action changes.
        if (m_actions.onExpandChatList)
            QMetaObject::invokeMethod(this, m_actions.onExpandChatList, Qt::QueuedConnection);
    });

    m_intro->setDuration(kIntroMs);
    m_intro->setStartValue(0.0);
    // The value is the elapsed time itself, without easing, so that applyIntro() can give each
    // part its own start and length in milliseconds.
    m_intro->setEndValue(double(kIntroMs));
    connect(m_intro, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyIntro(v.toDouble()); });
    m_circles->setDuration(kCirclesMs);
    m_circles->setStartValue(0.0);
    m_circles->setEndValue(1.0);
    m_circles->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_circles, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_circleScale = v.toDouble();
        update();
    });
    m_showListIn->setDuration(250);
    m_showListIn->setStartValue(-24.0);
    m_showListIn->setEndValue(0.0);
    m_showListIn->setEasingCurve(QEasingCurve::OutCubic);
    // Moves the button from x = -8 to its resting place at 16.
    connect(m_showListIn, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &v) { m_showList->move(16 + int(v.toDouble()), 16); });
}

// Sets every part for one moment of the intro: the mark takes 0 to 600 ms, the greeting 150 to
// 550, the hint 250 to 650 and the cards 350 to 750. At 450 ms the greeting is at 0.75, the hint
// at 0.5 and the cards at 0.25 with a top margin of 9, which shrinks to 0 and so lifts them into
// place. The total length must reach 750, or the cards would stop short of full opacity.
void DesktopEmptyPane::applyIntro(double ms)
{
    static const QEasingCurve overshoot(QEasingCurve::OutBack);
    m_markScale = overshoot.valueForProgress(clamp01(ms / 600.0));
    m_markArea->update();
    setOpacity(m_greeting, clamp01((ms - 150) / 400.0));
    setOpacity(m_hint, clamp01((ms - 250) / 400.0));
    const double cards = clamp01((ms - 350) / 400.0);
    setOpacity(m_cards, cards);
    m_cards->setContentsMargins(0, int((1 - cards) * 12), 0, 0);
}

void DesktopEmptyPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_introDone)
        return;
    // The intro plays once per pane; hiding and showing it again keeps the finished state.
    m_introDone = true;
    // Puts the parts in their starting state before the first paint, so nothing flashes up at full
    // size.
    applyIntro(0);
    m_circleScale = 0;
    m_intro->start();
    m_circles->start();
}

void DesktopEmptyPane::setGreeting(const QString &greeting)
{
    if (m_greeting->text() != greeting)
        m_greeting->setText(greeting);
}

QString DesktopEmptyPane::greeting() const
{
    return m_greeting->text();
}

void DesktopEmptyPane::setChatListCollapsed(bool collapsed)
{
    // Asks for the button's own hidden flag, because isVisible() would also be false while the
    // pane itself is not shown. An unchanged state returns here, so a repeated call does not
    // replay the slide.
    if (collapsed == !m_showList->isHidden())
        return;
    m_showList->setVisible(collapsed);
    if (!collapsed)
        return;
    m_showList->raise();
    // Starting an animation that is already running has no effect, so it is stopped first to slide
    // in from the beginning.
    m_showListIn->stop();
    m_showListIn->start();
}

void DesktopEmptyPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeShowList();
}

void DesktopEmptyPane::placeShowList()
{
    // While the slide runs, the animation decides the position; moving the button here would make
    // it jump.
    if (m_showListIn->state() != QAbstractAnimation::Running)
        m_showList->move(16, 16);
    m_showList->raise();
}

void DesktopEmptyPane::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), AppTheme::current().pageBackground());
    p.setPen(Qt::NoPen);
    // 350 wide, 100 past the top right corner; 300 wide, 50 past the bottom left.
    const double big = 350 * m_circleScale;
    // The centre stays put while the radius grows to 175: in a pane 800 wide it is (725, 75).
    const QPointF bigCentre(width() + 100 - 175, -100 + 175);
    p.setBrush(withOpacity(c.primary, 0.08));
    p.drawEllipse(bigCentre, big / 2, big / 2);
    // This circle does not follow m_circleScale and has its full size from the first paint.
    p.setBrush(withOpacity(kPurple, 0.06));
    p.drawEllipse(QPointF(-50 + 150, height() + 50 - 150), 150.0, 150.0);
}
