/*
 * Asks for confirmation before a topic is deleted, showing its title in the warning. The
 * constructor takes the id and title out of the topic's JSON and builds the whole dialog. Cancel
 * closes the overlay through the navigator; delete starts the screen's coroutine detached and
 * passes it this dialog, the chat and the id.
 */
#include "conversation/ui/topic_delete_dialog.h"

#include "conversation/chat_provider.h"
#include "conversation/ui/chat_screen_view.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/dialog_heading.h"
#include "core/ui/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>

// The JSON is read during construction and not kept, so later changes to the topic do not reach an
// open dialog. An id that is absent or not an integer becomes 0.
TopicDeleteDialog::TopicDeleteDialog(ChatScreenView &screen, ChatProvider &chat, LocaleProvider &locale,
    const QJsonObject &topic, QWidget *parent)
    : QWidget(parent)
    , m_screen(&screen)
    , m_chat(&chat)
    , m_topicId(topic.value(QLatin1String("id")).toInteger())
{
    setObjectName(QStringLiteral("deleteTopicDialog"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    addDialogHeading(column, MaterialIcons::deleteOutline, c.error,
        locale.translate(QStringLiteral("delete_topic_prompt")), this);

    QLabel *text = themedLabel(descriptionText(locale, topic.value(QLatin1String("title")).toString()),
        theme.text().bodyMedium, c.onSurfaceVariant, this);
    text->setObjectName(QStringLiteral("deleteTopicText"));
    text->setWordWrap(true);
    column->addWidget(text);

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancel = dialogButton(buttons, locale.translate(QStringLiteral("cancel")),
        QStringLiteral("cancel"), MaterialButton::Style::text, this);
    MaterialButton *remove = dialogButton(buttons, locale.translate(QStringLiteral("delete")),
        QStringLiteral("delete"), MaterialButton::Style::filled, this);
    remove->setAccentColor(c.error);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this);
    });
    connect(remove, &QAbstractButton::clicked, this, [this] {
        // The dialog owns neither object. Both pointers turn null when their object is destroyed,
        // and the click then does nothing, which keeps the dereferences below valid.
        if (!m_screen || !m_chat)
            return;
        detach(m_screen->confirmDeleteTopic(this, *m_chat, m_topicId),
            QStringLiteral("TopicDeleteDialog: deleting a topic"));
    });
}

QString TopicDeleteDialog::descriptionText(const LocaleProvider &locale, const QString &title)
{
    // With the title "News" the text ends in " (News)?"; a topic without a title gives " ()?".
    return locale.translate(QStringLiteral("delete_topic_desc")) + QStringLiteral(" (") + title
        + QStringLiteral(")?");
}
