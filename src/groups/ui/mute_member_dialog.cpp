/*
 * Builds a dialog with a title, a prompt and a row of text buttons, one per entry of the view's
 * mute choices, and sends the picked duration to the group's page. Each button captures its
 * minutes and starts mute() as a detached task on click. mute() waits for the view's answer and
 * closes the overlay on success. The view is held weakly, so a click after it has gone does
 * nothing.
 */
#include "groups/ui/mute_member_dialog.h"

#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/themed_label.h"
#include "groups/group_settings_screen_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

MuteMemberDialog::MuteMemberDialog(GroupSettingsScreenView &view, qint64 userId, QWidget *parent)
    : QWidget(parent)
    , m_view(&view)
    , m_userId(userId)
{
    setObjectName(QStringLiteral("muteDialog"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    TextStyle titleStyle = theme.text().titleLarge;
    titleStyle.size = 18;
    titleStyle.weight = QFont::Bold;
    QLabel *title = themedLabel(view.translated("status_muted"), titleStyle, c.onSurface, this);
    // QLabel guesses the text format by default; plain text shows a translation that contains tags
    // literally.
    title->setTextFormat(Qt::PlainText);
    column->addWidget(title);
    QLabel *prompt = themedLabel(view.translated("mute_duration_prompt"), theme.text().bodyMedium, c.onSurfaceVariant, this);
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    column->addWidget(prompt);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addStretch(1);
    for (const auto &[key, minutes] : GroupSettingsScreenView::muteChoices()) {
        auto *button = new MaterialButton(view.translated(key), MaterialButton::Style::text, this);
        button->setObjectName(QLatin1String(key));
        if (minutes == 0)
            button->setAccentColor(QColor(0x4C, 0xAF, 0x50));
        connect(button, &QAbstractButton::clicked, this,
            [this, minutes] { detach(mute(minutes), QStringLiteral("MuteMemberDialog: mute")); });
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
}

QCoro::Task<void> MuteMemberDialog::mute(int minutes)
{
    if (!m_view)
        co_return;
    // The dialog can be destroyed while the request runs, so the guard is made before the wait and
    // asked before `this` is used again.
    const LifeGuard self(this);
    const bool muted = co_await m_view->muteMember(m_userId, minutes);
    if (!muted || !self.alive())
        co_return;
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this, true);
}
