/*
 * Draws the composer's round button and turns mouse presses into sending, recording or switching
 * the note mode. A left press starts the hold timer, and whichever comes first, its timeout or the
 * release, decides between a long press and a tap; m_pressed and m_held carry the gesture between
 * the handlers. Changes of the chat and of the document both end in onChatChanged, which refreshes
 * the name, the tooltip and the picture. The work itself is left to the callbacks, except for the
 * mode switch, which goes straight to the chat.
 */
#include "conversation/ui/composer/send_button.h"

#include "conversation/chat_provider.h"
#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "richtext/rich_text_controller.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QVariantAnimation>

namespace {

void confirm()
{
    detach(hapticConfirm(), QStringLiteral("SendButton: haptic"));
}

void call(const SendButton::Callback &callback)
{
    // Calling an empty std::function throws, so a callback that was not given is skipped.
    if (callback)
        callback();
}

} // namespace

SendButton::SendButton(ChatProvider &chat, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_callbacks(std::move(callbacks))
    , m_holdTimer(chat.context().clock().createTimer(this))
    , m_scale(new QVariantAnimation(this))
{
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(m_holdTimer, &ClockTimer::timeout, this, [this] {
        if (!m_pressed)
            return;
        // Marks the press as used up, so the release that follows does not tap as well: a
        // recording started by the hold is not finished by letting go.
        m_held = true;
        onLongPress();
    });
    m_scale->setDuration(kScaleInMs);
    m_scale->setStartValue(0.6);
    m_scale->setEndValue(1.0);
    m_scale->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scale, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&m_chat, &ChatProvider::changed, this, &SendButton::onChatChanged);
    // The text can change without the chat telling (its notice comes only
    // when the document turns empty or back), so the document is watched too.
    connect(&m_chat.composer(), &RichTextController::documentChanged, this, &SendButton::onChatChanged);
    // Set before the first onChatChanged, so that call fills in the name and tooltip without
    // playing the change animation.
    m_shownAsSend = isSendButton();
    onChatChanged();
}

SendButton::~SendButton() = default;

// Whitespace alone does not count as text: "  " trims to nothing, so without an attachment the
// record button stays. Text or an attachment wins even while a recording runs.
bool SendButton::isSendButton() const
{
    return !m_chat.composer().plainText().trimmed().isEmpty() || m_chat.pendingAttachment().has_value();
}

QSize SendButton::sizeHint() const
{
    return { kSize, kSize };
}

void SendButton::onChatChanged()
{
    const bool send = isSendButton();
    setObjectName(send ? QStringLiteral("send_btn") : QStringLiteral("mic_video_btn"));
    if (send != m_shownAsSend) {
        m_shownAsSend = send;
        // start() does nothing on a running animation, so stopping first lets a quick second
        // change begin again at 0.6.
        m_scale->stop();
        m_scale->start();
    }
    if (send)
        setToolTip(QString());
    else if (m_chat.isRecording())
        setToolTip(QStringLiteral("Остановить и отправить"));
    else
        setToolTip(m_chat.videoNoteMode() ? QStringLiteral("Видеосообщение")
                                          : QStringLiteral("Голосовое сообщение"));
    // Repaints even when the role stays the same, since recording and the note mode also change
    // the icon and colour.
    update();
}

void SendButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // A right click acts on the press and starts no hold; over the record button it is
        // swallowed.
        if (isSendButton())
            onSecondaryTap();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_held = false;
    m_holdTimer->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    event->accept();
}

void SendButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    m_holdTimer->stop();
    // Dragging off the button before letting go cancels the tap.
    if (!m_held && rect().contains(event->position().toPoint()))
        onTap();
    m_held = false;
    event->accept();
}

void SendButton::onTap()
{
    if (isSendButton()) {
        call(m_callbacks.onSend);
        return;
    }
    confirm();
    if (m_chat.isRecording())
        call(m_callbacks.onFinishRecording);
    else
        m_chat.toggleVideoNoteMode();
}

void SendButton::onLongPress()
{
    if (isSendButton()) {
        confirm();
        call(m_callbacks.onSendOptions);
        return;
    }
    onRecordLongPress();
}

void SendButton::onRecordLongPress()
{
    // Holding the button during a recording does nothing; a tap finishes it.
    if (m_chat.isRecording())
        return;
    if (m_chat.videoNoteMode()) {
        call(m_callbacks.onStartVideoNote);
        return;
    }
    confirm();
    call(m_callbacks.onStartVoice);
}

void SendButton::onSecondaryTap()
{
    confirm();
    call(m_callbacks.onSendOptions);
}

void SendButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void SendButton::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = AppTheme::current().scheme();
    QColor base = scheme.primary;
    char16_t icon = MaterialIcons::send;
    if (!isSendButton()) {
        if (m_chat.isRecording()) {
            base = scheme.error;
            icon = MaterialIcons::stop;
        } else if (m_chat.videoNoteMode()) {
            base = scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;
            icon = MaterialIcons::videocam;
        } else {
            icon = MaterialIcons::mic;
        }
    }
    // At rest the button has its full size; a running animation grows the circle from 46 * 0.6 =
    // 27.6 pixels to 46.
    const double scale
        = m_scale->state() == QAbstractAnimation::Running ? m_scale->currentValue().toDouble() : 1.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the origin at the centre, the scale shrinks circle and icon about the middle, not
    // towards the top left corner.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    const QRectF circle(-kSize / 2.0, -kSize / 2.0, kSize, kSize);
    QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
    gradient.setColorAt(0, base.lighter(115));
    gradient.setColorAt(1, base);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(circle);
    painter.setPen(Qt::white);
    painter.setFont(AppTheme::iconFont(22));
    painter.drawText(circle, Qt::AlignCenter, QString(QChar(icon)));
}
