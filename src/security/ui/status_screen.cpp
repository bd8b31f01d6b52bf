/*
 * Shows a full-page notice for a required update, maintenance or a ban, with an appeal form or a
 * download button where the state calls for one. The view holds the state and build() makes the
 * widgets from it. The view's changed() leads to showState(), which refreshes the send button or
 * swaps the form for the sent box, while a palette change runs build() again. Appeal text is
 * stored in the view at each edit, so a rebuilt form gets it back. The entrance animation runs
 * from the constructor, after build() has made the widgets it looks up.
 */
#include "security/ui/status_screen.h"

#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/outlined_field.h"
#include "core/ui/widgets/pop_in_widget.h"
#include "core/ui/widgets/scroll_column.h"
#include "core/ui/widgets/themed_label.h"
#include "security/ui/status_screen_view.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Written as alpha, red, green, blue; the leading FF makes the colour opaque when it is read with
// fromRgba().
constexpr QRgb kAmber = 0xFFFFC107;
constexpr QRgb kGreen = 0xFF4CAF50;
constexpr int kFadeMs = 400;

// What sets one state apart visually. The accent colours the badge and also tints the top of the
// page in paintEvent().
struct Notice
{
    char16_t icon;
    QColor accent;
};

// Picks the look for a state. The ban case leaves the switch and shares the final return, so a
// value outside the listed cases also gets the gavel in the error colour and the function returns
// on every path.
Notice noticeFor(StatusType type)
{
    const ColorScheme &c = AppTheme::current().scheme();
    switch (type) {
    case StatusType::updateRequired:
        return { MaterialIcons::systemUpdate, c.primary };
    case StatusType::maintenance:
        return { MaterialIcons::engineering, QColor::fromRgba(kAmber) };
    case StatusType::banned:
        break;
    }
    return { MaterialIcons::gavel, c.error };
}

// The round badge; it grows from nothing with an overshoot while fading in.
class StatusBadge : public PopInWidget
{
public:
    StatusBadge(char16_t icon, const QColor &accent, QWidget *parent)
        : PopInWidget(parent)
        , m_icon(icon)
        , m_accent(accent)
    {
        setObjectName(QStringLiteral("statusBadge"));
        setFixedSize(120, 120);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Must come before the drawing: the shapes below are laid out around the origin, from -60
        // to 60, and this call applies the current scale and opacity to the painter. The outer
        // radius of 60 exactly fills the 120 pixel square at full size.
        applyProgress(p);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_accent, 0.10));
        p.drawEllipse(QPointF(0, 0), 60, 60);
        p.setBrush(withOpacity(m_accent, 0.16));
        p.drawEllipse(QPointF(0, 0), 46, 46);
        paintIcon(p, QRectF(-60, -60, 120, 120), m_icon, 56, m_accent);
    }

private:
    char16_t m_icon;
    QColor m_accent;
};

// Makes the widget invisible at once and fades it in after the delay. With a delay of 200 and the
// fade of 400 ms, it is fully opaque 600 ms after the call. The widget keeps its place in the
// layout throughout, so nothing shifts when it appears.
void fadeIn(QWidget *widget, int delayMs)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.0);
    widget->setGraphicsEffect(effect);
    // The widget owns the effect and deletes it when another effect is set or the widget goes, so
    // the later callbacks hold a guarded pointer and check it.
    QPointer<QGraphicsOpacityEffect> guarded = effect;
    // The widget is the timer's context: if a rebuild deletes it during the delay, the callback
    // does not run.
    QTimer::singleShot(delayMs, widget, [widget, guarded] {
        if (!guarded)
            return;
        auto *animation = new QVariantAnimation(widget);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(kFadeMs);
        QObject::connect(animation, &QVariantAnimation::valueChanged, widget, [guarded](const QVariant &v) {
            if (guarded)
                guarded->setOpacity(v.toDouble());
        });
        QObject::connect(animation, &QVariantAnimation::finished, widget, [widget, guarded] {
            // Drop the effect once opaque: it would render the subtree off-screen for ever.
            if (guarded && widget->graphicsEffect() == guarded)
                widget->setGraphicsEffect(nullptr);
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

} // namespace

StatusScreen::StatusScreen(AppContext &context, StatusScreenArguments arguments, QWidget *parent)
    : QWidget(parent)
    , m_view(new StatusScreenView(context, std::move(arguments), this))
{
    setObjectName(QString(StatusRoute::name));
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("statusScreenView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    // Connected before build(), so a change in the view reaches the screen from the start.
    connect(m_view, &StatusScreenView::changed, this, &StatusScreen::showState);
    connect(m_view, &StatusScreenView::appealFailed, this,
        [this](const QString &message) { showSnack(this, message, AppTheme::current().scheme().error); });
    connect(m_view, &StatusScreenView::signedOut, this, &StatusScreen::openLogin);
    build();
    startEntrance();
}

// Runs when the view reports signedOut(). It replaces the whole stack with the login screen, so
// there is no way back to this notice. Without a navigator there is nowhere to push and the call
// does nothing.
void StatusScreen::openLogin()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    navigator->pushAndRemoveAll(m_view->context().screens().create<LoginRoute>());
}

// Applies a change of the view with as little rebuilding as possible, so that sending an appeal
// does not recreate the field the user is typing in.
void StatusScreen::showState()
{
    // m_shownSent records which form of the panel is on screen. When it is false and the view now
    // says sent, the panel is rebuilt once; further changes find both equal and pass on.
    if (m_appealPanel && m_shownSent != m_view->appealSent()) {
        buildAppealPanel();
        return;
    }
    // There is no button outside a ban or once the sent box is shown.
    if (!m_appealButton)
        return;
    const bool sending = m_view->isSending();
    m_appealButton->setText(sending ? QStringLiteral("Отправка...") : QStringLiteral("Отправить апелляцию"));
    m_appealButton->setBusy(sending);
}

// Makes the page from nothing, both for the constructor and after a theme change. m_rebuilding
// stays set until the end, so palette changes caused by the build itself do not schedule another
// one.
void StatusScreen::build()
{
    m_rebuilding = true;
    // Deleting a layout leaves its widgets alive, so they are deleted separately below. The old
    // layout must go first, because a widget accepts no second one.
    delete m_content->layout();
    // Direct children only: each takes its own descendants with it, and a recursive list would
    // still hold those after they were deleted.
    qDeleteAll(m_content->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    // These pointed into the tree just deleted. showState() and startEntrance() test them for
    // null, and the appeal pointers are set again only for a ban.
    m_badge = nullptr;
    m_appealPanel = nullptr;
    m_appealField = nullptr;
    m_appealButton = nullptr;

    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    const Notice notice = noticeFor(m_view->type());

    QWidget *columnWidget = addScrollColumn(m_content, 480, QMargins(24, 16, 24, 16));
    columnWidget->setObjectName(QStringLiteral("statusColumn"));

    m_column = new QVBoxLayout(columnWidget);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // This stretch and the equal one at the end centre the content vertically when the page is
    // taller than it.
    m_column->addStretch(1);

    auto *badge = new StatusBadge(notice.icon, notice.accent, columnWidget);
    m_badge = badge;
    m_column->addWidget(badge, 0, Qt::AlignHCenter);
    m_column->addSpacing(20);

    TextStyle titleStyle = theme.text().headlineSmall;
    titleStyle.weight = QFont::Bold;
    QLabel *title = themedLabel(m_view->title(), titleStyle, c.onSurface, columnWidget);
    title->setObjectName(QStringLiteral("statusTitle"));
    title->setAlignment(Qt::AlignHCenter);
    m_column->addWidget(title);
    m_column->addSpacing(16);

    // Rich text for the line spacing; the server's reason is escaped, never markup.
    const QString message = m_view->message();
    QLabel *body = themedLabel(QString(), theme.text().bodyLarge, c.onSurfaceVariant, columnWidget);
    body->setObjectName(QStringLiteral("statusMessage"));
    // Gives screen readers the plain message, without the markup that the visible text carries.
    body->setAccessibleDescription(message);
    body->setTextFormat(Qt::RichText);
    // Escaping comes before the line breaks are inserted; in the reverse order the breaks would be
    // escaped too and shown as text. A message "a<b", newline, "c" becomes "a&lt;b<br>c" and shows
    // on two lines.
    body->setText(QStringLiteral("<div align=\"center\" style=\"line-height:150%\">")
        + message.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"))
        + QStringLiteral("</div>"));
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_column->addWidget(body);

    // At most one action button is made, and a ban takes precedence over an update link. It stays
    // null for a state with neither, and then the gap above it is left out as well.
    QWidget *action = nullptr;
    if (m_view->type() == StatusType::banned) {
        m_column->addSpacing(20);
        m_appealPanel = new QWidget(columnWidget);
        m_appealPanel->setObjectName(QStringLiteral("appealPanel"));
        m_appealLayout = new QVBoxLayout(m_appealPanel);
        m_appealLayout->setContentsMargins(0, 0, 0, 0);
        m_column->addWidget(m_appealPanel);
        // The panel is an empty holder filled by a separate method, so it can later change from
        // form to sent box without touching the rest of the page.
        buildAppealPanel();

        auto *switchButton = new MaterialButton(
            QStringLiteral("Войти под другим аккаунтом"), MaterialButton::Style::outlined, columnWidget);
        switchButton->setObjectName(QStringLiteral("switchAccountButton"));
        switchButton->setIconGlyph(MaterialIcons::switchAccount);
        // The view does the signing out; the login page opens when it answers with signedOut().
        connect(switchButton, &QAbstractButton::clicked, m_view, &StatusScreenView::switchAccount);
        action = switchButton;
    } else if (m_view->hasUpdateLink()) {
        auto *download = new MaterialButton(
            QStringLiteral("Скачать обновление"), MaterialButton::Style::filled, columnWidget);
        download->setObjectName(QStringLiteral("downloadUpdateButton"));
        download->setIconGlyph(MaterialIcons::download);
        connect(download, &QAbstractButton::clicked, m_view, &StatusScreenView::openUpdateLink);
        action = download;
    }
    if (action) {
        m_column->addSpacing(20);
        action->setMinimumWidth(280);
        m_column->addWidget(action, 0, Qt::AlignHCenter);
    }
    m_column->addStretch(1);
    m_rebuilding = false;
}

// Fills the panel with the form or the sent box, as the view says. It replaces the contents and
// keeps the panel itself, so the panel's place in the column and a fade still running on it are
// unaffected.
void StatusScreen::buildAppealPanel()
{
    if (!m_appealPanel)
        return;
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    // takeAt() hands over the item, and deleting an item does not delete its widget, so both are
    // deleted. The loop ends when the layout returns null.
    while (QLayoutItem *item = m_appealLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_appealField = nullptr;
    m_appealButton = nullptr;

    auto *card = new QFrame(m_appealPanel);
    // Recorded before anything else is built. The form branch ends in showState(), which would
    // otherwise see a difference and call back into this method.
    m_shownSent = m_view->appealSent();
    if (m_shownSent) {
        card->setObjectName(QStringLiteral("appealSentBox"));
        const QColor green = QColor::fromRgba(kGreen);
        // The selector names this frame, so the border is not drawn around the icon and text
        // inside it. The HexArgb form keeps the alpha, which a plain colour name would drop.
        card->setStyleSheet(
            QStringLiteral("#appealSentBox { background: %1; border: 1px solid %2; border-radius: 16px; }")
                .arg(withOpacity(green, 0.12).name(QColor::HexArgb),
                    withOpacity(green, 0.45).name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(12);
        auto *check = new IconLabel(MaterialIcons::checkCircle, 24, card);
        check->setColor(green);
        row->addWidget(check, 0, Qt::AlignTop);
        QLabel *text = themedLabel(
            QStringLiteral("Ваша апелляция успешно отправлена администраторам. Ожидайте решения."),
            theme.text().bodyMedium, c.onSurface, card);
        text->setObjectName(QStringLiteral("appealSentText"));
        row->addWidget(text, 1);
        m_appealLayout->addWidget(card);
        // The field and button stay null here, so later changes in the view find nothing to
        // update.
        return;
    }

    card->setObjectName(QStringLiteral("appealCard"));
    card->setStyleSheet(
        QStringLiteral("#appealCard { background: %1; border: 1px solid %2; border-radius: 20px; }")
            .arg(c.surfaceContainerLow.name(QColor::HexArgb), c.outlineVariant.name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(12);
    TextStyle captionStyle = theme.text().labelSmall;
    captionStyle.weight = QFont::Bold;
    captionStyle.letterSpacing = 1.0;
    QLabel *caption
        = themedLabel(QStringLiteral("ОБЖАЛОВАНИЕ БЛОКИРОВКИ"), captionStyle, c.onSurfaceVariant, card);
    caption->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    column->addWidget(caption);

    m_appealField = new QPlainTextEdit(card);
    m_appealField->setObjectName(QStringLiteral("appealField"));
    m_appealField->setPlaceholderText(QStringLiteral("Опишите вашу ситуацию администраторам сервера..."));
    m_appealField->setFont(AppTheme::font(theme.text().bodyLarge));
    // Tab moves on to the send button instead of putting a tab character into the text.
    m_appealField->setTabChangesFocus(true);
    // Restores what was typed before a rebuild. It is set before the connection below, so filling
    // the field is not reported to the view as an edit.
    m_appealField->setPlainText(m_view->appealText());
    connect(m_appealField, &QPlainTextEdit::textChanged, m_view,
        [view = m_view, field = m_appealField] { view->setAppealText(field->toPlainText()); });
    const QFontMetrics fm(m_appealField->font());
    // Room for three lines of the field's own font plus 12 pixels: at a line spacing of 20 that is
    // 72. It has to follow setFont(), as the metrics come from that font.
    m_appealField->setFixedHeight(fm.lineSpacing() * 3 + 12);
    auto *field = new OutlinedField(m_appealField, card);
    field->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    column->addWidget(field);

    m_appealButton
        = new MaterialButton(QStringLiteral("Отправить апелляцию"), MaterialButton::Style::filled, card);
    m_appealButton->setObjectName(QStringLiteral("sendAppealButton"));
    m_appealButton->setIconGlyph(MaterialIcons::send);
    m_appealButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    StatusScreenView *view = m_view;
    // sendAppeal() is a coroutine, so it is detached with a label; its progress shows through
    // changed() and its failure through appealFailed().
    connect(m_appealButton, &QAbstractButton::clicked, view,
        [view] { detach(view->sendAppeal(), QStringLiteral("StatusScreen: the appeal")); });
    column->addWidget(m_appealButton);
    m_appealLayout->addWidget(card);
    // Brings the new button in line with the view, so a form rebuilt while an appeal is being sent
    // still shows the busy state.
    showState();
}

// Staggers the entrance from top to bottom: badge at once, title after 200 ms, message after 400,
// appeal panel after 500, action button after 600. Widgets are found by the object names given in
// build(), so a renamed one would simply appear without a fade.
void StatusScreen::startEntrance()
{
    // The badge class has no meta-object of its own, so it is kept, not looked up.
    if (auto *badge = static_cast<StatusBadge *>(m_badge)) {
        // Set before the animation starts, so the first paint does not show the badge at full
        // size.
        badge->setProgress(0.0, 0.0);
        auto *grow = new QVariantAnimation(badge);
        grow->setStartValue(0.0);
        grow->setEndValue(1.0);
        grow->setDuration(600);
        connect(grow, &QVariantAnimation::valueChanged, badge, [badge, grow](const QVariant &v) {
            // Size follows the eased value, which overshoots; opacity follows elapsed time and is
            // capped at 1. At 300 of 600 ms the linear part is 0.5 and the opacity 0.75, and from
            // 400 ms on the badge is opaque.
            const double linear = double(grow->currentTime()) / grow->duration();
            badge->setProgress(v.toDouble(), qMin(1.0, linear * 1.5));
        });
        // Settles on exactly full size and opacity, whatever the last step gave.
        connect(grow, &QVariantAnimation::finished, badge, [badge] { badge->setProgress(1.0, 1.0); });
        grow->setEasingCurve(PopInWidget::overshootCurve());
        grow->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (auto *title = findChild<QLabel *>(QStringLiteral("statusTitle")))
        fadeIn(title, 200);
    if (auto *message = findChild<QLabel *>(QStringLiteral("statusMessage")))
        fadeIn(message, 400);
    if (m_appealPanel)
        fadeIn(m_appealPanel, 500);
    // build() makes at most one of these two buttons, so a lookup that finds nothing is normal.
    for (const char *name : { "switchAccountButton", "downloadUpdateButton" }) {
        if (auto *button = findChild<QWidget *>(QLatin1String(name)))
            fadeIn(button, 600);
    }
}

// Paints a vertical gradient behind the content, with colours read from the theme at each paint so
// that it follows a theme change.
void StatusScreen::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    const QColor accent = noticeFor(m_view->type()).accent;
    // Mixes channel by channel: amount 0 gives the base and 1 the tint. A base channel of 1.0 with
    // a tint of 0.0 at 0.06 gives 0.94, a faint hint of the accent.
    auto blend = [](const QColor &base, const QColor &tint, double amount) {
        return QColor::fromRgbF(base.redF() + (tint.redF() - base.redF()) * amount,
            base.greenF() + (tint.greenF() - base.greenF()) * amount,
            base.blueF() + (tint.blueF() - base.blueF()) * amount);
    };
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, blend(theme.pageBackground(), accent, 0.06));
    // The accent has faded into the plain page background by 45 percent of the height, leaving the
    // lower part free of it.
    gradient.setColorAt(0.45, theme.pageBackground());
    gradient.setColorAt(1.0, c.surfaceContainerLow);
    p.fillRect(rect(), gradient);
}

void StatusScreen::changeEvent(QEvent *event)
{
    // A new theme: rebuild with its colours (the appeal text and state are kept).
    if (event->type() == QEvent::PaletteChange && !m_rebuilding) {
        // Set already when the rebuild is queued, so several palette events in a row lead to one
        // build(), which clears the flag at its end.
        m_rebuilding = true;
        // Put off to the next turn of the event loop, so no child is deleted while the palette
        // change is still being delivered.
        QTimer::singleShot(0, this, [this] { build(); });
    }
    QWidget::changeEvent(event);
}

StatusType StatusScreen::type() const
{
    return m_view->type();
}

// Passed through from the view by reference. The view is a child of this screen, so a value needed
// after the screen is gone has to be copied.
const std::optional<QString> &StatusScreen::reason() const
{
    return m_view->reason();
}

const std::optional<QString> &StatusScreen::until() const
{
    return m_view->until();
}

const std::optional<QString> &StatusScreen::updateUrl() const
{
    return m_view->updateUrl();
}
