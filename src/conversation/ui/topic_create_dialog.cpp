/*
 * Builds the form that asks for a new topic's name and hands that name to the screen. The create
 * button and the field's submit signal lead to the same method, which turns away blank input and
 * repeats before it starts a detached coroutine. While that coroutine awaits the screen, a flag
 * and the busy button mark the request; both are cleared if the dialog outlives the answer.
 */
#include "conversation/ui/topic_create_dialog.h"

#include "conversation/ui/chat_screen_view.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/dialog_heading.h"
#include "core/ui/widgets/form_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

TopicCreateDialog::TopicCreateDialog(ChatScreenView &screen, LocaleProvider &locale, QWidget *parent)
    : QWidget(parent)
    , m_screen(&screen)
{
    setObjectName(QStringLiteral("createTopicDialog"));
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    addDialogHeading(column, MaterialIcons::forum, theme.scheme().primary,
        locale.translate(QStringLiteral("create_topic")), this);

    m_name = new FormTextField(this);
    m_name->setObjectName(QStringLiteral("topicName"));
    m_name->setLabel(locale.translate(QStringLiteral("topic_name")));
    m_name->editor()->setPlaceholderText(locale.translate(QStringLiteral("topic_name_hint")));
    column->addWidget(m_name);
    connect(m_name, &FormTextField::submitted, this, &TopicCreateDialog::create);

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancel = dialogButton(buttons, locale.translate(QStringLiteral("cancel")),
        QStringLiteral("cancel"), MaterialButton::Style::text, this);
    m_create = dialogButton(buttons, locale.translate(QStringLiteral("create")), QStringLiteral("create"),
        MaterialButton::Style::filled, this);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this);
    });
    connect(m_create, &QAbstractButton::clicked, this, &TopicCreateDialog::create);
}

void TopicCreateDialog::showEvent(QShowEvent *event)
{
    // The editor is also the timer's context, so the call is dropped if the editor is destroyed
    // first.
    QWidget::showEvent(event);
    // After the overlay has given the focus to its first control.
    QTimer::singleShot(0, m_name->editor(), [editor = m_name->editor()] { editor->setFocus(); });
}

void TopicCreateDialog::create()
{
    // Submitting from the field does not pass through the button, so the flag is tested here.
    // Trimming serves the test alone: "  " is refused, while " News" goes out with its space.
    if (m_creating || !m_screen || m_name->text().trimmed().isEmpty())
        return;
    // Set before the task starts: a QCoro task runs at once up to its first suspension, and one
    // that ended there would otherwise leave the dialog busy.
    m_creating = true;
    m_create->setBusy(true);
    // Everything comes in as parameters, which the coroutine's frame keeps; captures would die
    // with the temporary lambda at its first suspension.
    detach(
        [](TopicCreateDialog *dialog, LifeGuard guard, QPointer<ChatScreenView> screen,
            QString name) -> QCoro::Task<void> {
            co_await screen->confirmCreateTopic(dialog, name);
            // Still here: the server refused, the name stays for another try.
            if (guard.alive()) {
                dialog->m_creating = false;
                dialog->m_create->setBusy(false);
            }
        }(this, LifeGuard(this), m_screen, m_name->text()),
        QStringLiteral("TopicCreateDialog: creating a topic"));
}
