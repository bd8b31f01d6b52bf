#include "conversation/ui/topic_bar.h"

#include "conversation/chat_provider.h"
#include "conversation/ui/chat_screen_view.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/clear_layout.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>

TopicBar::TopicBar(ChatScreenView &screen, ChatProvider &chat, LocaleProvider &locale, QWidget *parent)
    : QWidget(parent)
    , m_screen(screen)
    , m_chat(chat)
    , m_locale(locale)
{
    setObjectName(QStringLiteral("topicBar"));
    setFixedHeight(kHeight);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget(scroll);
    strip->setAutoFillBackground(false);
    m_row = new QHBoxLayout(strip);
    m_row->setContentsMargins(12, 10, 12, 10);
    m_row->setSpacing(8);
    scroll->setWidget(strip);
    outer->addWidget(scroll);
    rebuild();
}

QString TopicBar::chipText(const QJsonObject &topic)
{
    return QStringLiteral("# ") + topic.value(QLatin1String("title")).toString();
}

void TopicBar::rebuild()
{
    clearLayout(m_row);
    m_chips.clear();
    const ColorScheme &colors = AppTheme::current().scheme();
    const auto chip = [&](const QString &text, bool highlighted) {
        auto *button = new QPushButton(text);
        button->setObjectName(QStringLiteral("topicChip"));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 6px 14px; "
                                             "border: 1px solid %1; background: %2; color: %3; }")
                                  .arg(colors.outline.name(QColor::HexArgb),
                                      highlighted ? colors.primary.name(QColor::HexArgb)
                                                  : colors.surfaceContainer.name(QColor::HexArgb),
                                      highlighted ? colors.onPrimary.name(QColor::HexArgb)
                                                  : colors.onSurface.name(QColor::HexArgb)));
        button->setProperty("highlighted", highlighted);
        m_row->addWidget(button);
        m_chips.append(button);
        return button;
    };
    QPushButton *general
        = chip(m_locale.translate(QStringLiteral("general_chat")), !m_screen.selectedTopicId.has_value());
    connect(general, &QPushButton::clicked, this, [this] { select(std::nullopt); });
    for (const QJsonObject &topic : std::as_const(m_screen.topics)) {
        const qint64 id = topic.value(QLatin1String("id")).toInteger();
        QPushButton *button = chip(chipText(topic), m_screen.selectedTopicId == id);
        button->setProperty("topicId", id);
        connect(button, &QPushButton::clicked, this, [this, id] { select(id); });
    }
    if (ChatScreenView::administers(m_chat.role())) {
        QPushButton *create
            = chip(QStringLiteral("+ ") + m_locale.translate(QStringLiteral("create_topic")), false);
        create->setObjectName(QStringLiteral("createTopicChip"));
        connect(create, &QPushButton::clicked, this, &TopicBar::createRequested);
    }
    m_row->addStretch();
}

void TopicBar::select(std::optional<qint64> topicId)
{
    m_screen.selectedTopicId = topicId;
    Q_EMIT m_screen.changed();
    detach(m_chat.selectTopic(topicId), QStringLiteral("TopicBar: choosing a topic"));
}
