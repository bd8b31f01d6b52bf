/*
 * Shows which message is being answered or edited and lets the user drop that target. The fixed
 * parts are laid out once, and setTarget() fills them and may be called again for another message.
 * The bar keeps no target and does not hide itself: its button only runs the callback it was
 * given, and the owner decides what follows.
 */
#include "conversation/ui/composer/reply_edit_bar.h"

#include "conversation/one_time_teaser.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/store/chat_message.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_button.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

ReplyEditBar::ReplyEditBar(std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_text(new QLabel(this))
    , m_close(new IconButton(MaterialIcons::close, this))
{
    setObjectName(QStringLiteral("replyEditBar"));
    m_title->setObjectName(QStringLiteral("replyEditTitle"));
    m_text->setObjectName(QStringLiteral("replyEditText"));
    m_close->setObjectName(QStringLiteral("cancelReplyEdit"));
    m_close->setFocusPolicy(Qt::NoFocus);
    m_icon->setFont(AppTheme::iconFont(22));
    m_title->setFont(AppTheme::font(AppTheme::current().text().labelLarge));
    m_text->setWordWrap(true);
    // Two lines and two spare pixels: a line spacing of 18 gives 38. Longer text is cut off
    // without an ellipsis.
    m_text->setMaximumHeight(m_text->fontMetrics().lineSpacing() * 2 + 2);
    // A label guesses the format by default, so a message containing tags would be rendered as
    // rich text instead of shown as typed.
    m_text->setTextFormat(Qt::PlainText);
    m_title->setTextFormat(Qt::PlainText);
    connect(m_close, &IconButton::clicked, this, [onClose = std::move(onClose)] {
        detach(hapticConfirm(), QStringLiteral("ReplyEditBar: haptic"));
        if (onClose)
            onClose();
    });
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_text);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 4, 6);
    row->setSpacing(10);
    row->addWidget(m_icon);
    row->addLayout(texts, 1);
    row->addWidget(m_close);
}

// The colours are set here and not in the constructor, so each new target picks up the current
// theme.
void ReplyEditBar::setTarget(const ChatMessage &target, bool editing, const QString &title, qint64 myId)
{
    const ColorScheme &scheme = AppTheme::current().scheme();
    m_icon->setText(QString(QChar(editing ? MaterialIcons::edit : MaterialIcons::reply)));
    m_icon->setStyleSheet(QStringLiteral("color: %1").arg(scheme.primary.name()));
    m_title->setStyleSheet(QStringLiteral("color: %1").arg(scheme.primary.name()));
    m_title->setText(title);
    // The teaser is also told whether the message is the user's own.
    m_text->setText(target.isOneTime() ? oneTimeTeaser(target, target.senderId() == myId) : target.text());
}

QString ReplyEditBar::title() const
{
    return m_title->text();
}

QString ReplyEditBar::text() const
{
    return m_text->text();
}

void ReplyEditBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::current().scheme().primary);
    // The accent stands in the layout's left margin of 16, clear of the icon. It is inset by 8 at
    // the top and bottom, so a bar 60 high gets a strip of 44.
    painter.drawRoundedRect(QRectF(6, 8, 3, height() - 16), 1.5, 1.5);
}

void ReplyEditBar::showEvent(QShowEvent *event)
{
    // Comes in with a fade; the effect goes once it is in, so it never
    // stays between the bar and the screen.
    auto *effect = new QGraphicsOpacityEffect(this);
    // The widget owns its effect and deletes the previous one here. The animation is a child of
    // the effect, so showing the bar again during a fade also removes the old animation, and its
    // finish cannot take away the new effect.
    setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(kSlideInMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    fade->start();
    QWidget::showEvent(event);
}
