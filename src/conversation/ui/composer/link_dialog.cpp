/*
 * Collects a link's text and address and writes the link into the composer's text.
 * showLinkDialog() opens the dialog only for a usable selection, the constructor keeps a copy of
 * that selection, and add() applies the result to the copied range. The button and submitting the
 * address field both end in add(), while cancelling closes the overlay and leaves the text alone.
 */
#include "conversation/ui/composer/link_dialog.h"

#include "conversation/ui/composer/sheet_header.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/dialog_heading.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/material_button.h"
#include "richtext/rich_text_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

LinkDialog::LinkDialog(RichTextController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_selection(controller.selection())
{
    setObjectName(QStringLiteral("linkDialog"));
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);

    addDialogHeading(
        column, MaterialIcons::link, theme.scheme().primary, QStringLiteral("Вставить ссылку"), this);

    m_text = new FormTextField(this);
    m_text->setObjectName(QStringLiteral("linkText"));
    m_text->setLabel(QStringLiteral("Текст ссылки"));
    const QString plain = controller.plainText();
    // With just a cursor there is nothing to copy, so the field stays blank and add() falls back
    // to the address.
    if (m_selection.isValid() && !m_selection.isCollapsed())
        m_text->setText(plain.mid(m_selection.start(), m_selection.length()));
    column->addWidget(m_text);

    m_address = new FormTextField(this);
    m_address->setObjectName(QStringLiteral("linkAddress"));
    m_address->setLabel(QStringLiteral("Адрес (URL)"));
    column->addWidget(m_address);
    connect(m_address, &FormTextField::submitted, this, &LinkDialog::add);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new MaterialButton(QStringLiteral("Отмена"), MaterialButton::Style::text, this);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        detach(hapticConfirm(), QStringLiteral("LinkDialog: pulse"));
        closeComposerOverlay(this);
    });
    actions->addWidget(cancel);
    auto *add = new MaterialButton(QStringLiteral("Добавить"), MaterialButton::Style::filled, this);
    add->setObjectName(QStringLiteral("add"));
    connect(add, &QAbstractButton::clicked, this, &LinkDialog::add);
    actions->addWidget(add);
    column->addLayout(actions);
}

void LinkDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // After the overlay has given the focus to its first control.
    QTimer::singleShot(0, m_address->editor(), [editor = m_address->editor()] { editor->setFocus(); });
}

void LinkDialog::add()
{
    const QString address = m_address->text().trimmed();
    if (address.isEmpty()) {
        detach(hapticAlert(), QStringLiteral("LinkDialog: alert"));
        return;
    }
    // A link needs visible text to carry it, so blank text is replaced by the trimmed address.
    QString text = m_text->text().trimmed();
    if (text.isEmpty())
        text = address;
    closeComposerOverlay(this);
    if (!m_controller)
        return;
    // Replacing comes first because the link must span the new text, not the old selection. With
    // start 5, length 4 and the text "our site", characters 5 to 8 are replaced and the link then
    // covers 8 characters from 5.
    m_controller->replaceText(m_selection.start(), m_selection.length(), text);
    m_controller->formatText(m_selection.start(), int(text.size()), QStringLiteral("link"), address);
    detach(hapticConfirm(), QStringLiteral("LinkDialog: pulse"));
}

void showLinkDialog(QWidget *context, RichTextController &controller)
{
    // A negative start marks a missing selection; add() would otherwise pass it on as a text
    // position.
    if (controller.selection().start() < 0)
        return;
    openComposerDialog(context, new LinkDialog(controller));
}
