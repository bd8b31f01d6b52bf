/*
 * Passes what the user types to a view object and shows that object's state on the join button.
 * Enter in the field and a press of the button both start the view's submit, which answers through
 * signals: changed redraws the button, failed shows an error and leaves the dialog open, joined
 * closes it and tells the opener. Work that needs the surrounding overlay waits for the first
 * show, since the constructor runs before the dialog has a place in it.
 */
#include "groups/ui/join_by_code_dialog.h"

#include "core/app/app_context.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/async/next_turn.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/dialog_heading.h"
#include "core/ui/widgets/form_text_field.h"
#include "groups/join_by_code_dialog_view.h"
#include "groups/ui/overlay_close_watch.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
const QString kJoinLabel = QStringLiteral("Вступить");
}

JoinByCodeDialog::JoinByCodeDialog(AppContext &context, JoinByCodeDialogArguments arguments, QWidget *parent)
    : QWidget(parent)
    , m_arguments(std::move(arguments))
    , m_view(new JoinByCodeDialogView(context, this))
{
    setObjectName(QStringLiteral("joinByCodeDialog"));
    const ColorScheme &c = AppTheme::current().scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    QLabel *title = addDialogHeading(column, MaterialIcons::vpnKey, c.primary, QStringLiteral("Вступить по коду"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    m_code = new FormTextField(this);
    m_code->setObjectName(QStringLiteral("inviteCode"));
    m_code->setLabel(QStringLiteral("Код приглашения"));
    m_code->setLeadingIcon(MaterialIcons::link);
    column->addWidget(m_code);
    connect(m_code->editor(), &QLineEdit::textChanged, m_view, &JoinByCodeDialogView::setCode);
    connect(m_code, &FormTextField::submitted, this,
        [this] { detach(m_view->submit(), QStringLiteral("JoinByCodeDialog: join")); });

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancel
        = dialogButton(buttons, QStringLiteral("Отмена"), QStringLiteral("cancel"), MaterialButton::Style::text, this);
    m_join = dialogButton(buttons, kJoinLabel, QStringLiteral("join"), MaterialButton::Style::filled, this);
    // Holds the button at the width of its label. onViewChanged clears the text while busy, and
    // without this minimum the button would shrink and the row would shift.
    m_join->setMinimumWidth(m_join->sizeHint().width());
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this);
    });
    connect(m_join, &QAbstractButton::clicked, this,
        [this] { detach(m_view->submit(), QStringLiteral("JoinByCodeDialog: join")); });

    connect(m_view, &JoinByCodeDialogView::changed, this, &JoinByCodeDialog::onViewChanged);
    connect(m_view, &JoinByCodeDialogView::joined, this, &JoinByCodeDialog::onJoined);
    connect(m_view, &JoinByCodeDialogView::failed, this,
        [this] { showSnack(this, QStringLiteral("Ошибка при вступлении по коду"), true); });
}

QSize JoinByCodeDialog::sizeHint() const
{
    return { 360, QWidget::sizeHint().height() };
}

void JoinByCodeDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown more than once, and the close watch and the focus move are wanted
    // once. The flag stays false while no Navigator is found, so a later show goes through the
    // steps again.
    if (m_watching)
        return;
    m_watching = Navigator::of(this) != nullptr;
    // The lambda holds the view pointer itself and not the dialog, so it reads no dialog member
    // when the overlay closes.
    watchOverlayClose(this, [view = m_view] { view->dispose(); });
    detach(focusCode(), QStringLiteral("JoinByCodeDialog: focus"));
}

QCoro::Task<void> JoinByCodeDialog::focusCode()
{
    // After the overlay has given the focus to its first control.
    const LifeGuard guard(this);
    // The dialog can be destroyed during this wait, so the guard is made before it and m_code is
    // touched only if the guard still reports it alive.
    co_await nextTurn(*this);
    if (guard.alive())
        m_code->editor()->setFocus();
}

void JoinByCodeDialog::onViewChanged()
{
    m_join->setBusy(m_view->isBusy());
    m_join->setText(m_view->isBusy() ? QString() : kJoinLabel);
}

void JoinByCodeDialog::onJoined(const QString &message)
{
    // Found first because the snack is shown on the navigator's host after this dialog has left
    // the overlay.
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // A local copy: closing may end the dialog's life and m_arguments with it, so nothing after
    // closeOverlay reads a member. The opener's callback runs last, once the dialog is out of the
    // way.
    const std::function<void()> onJoined = m_arguments.onCompleted;
    navigator->closeOverlay(this);
    showSuccessSnack(navigator->host(), message);
    if (onJoined)
        onJoined();
}
