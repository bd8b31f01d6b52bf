// The password change behind the settings page's password dialog.
#include "profile/ui/settings_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/widgets/haptics.h"

#include <QJsonObject>
#include <QWidget>

QCoro::Task<void> SettingsScreenView::savePasswordChange(
    QPointer<QWidget> dialog, QString oldPassword, QString newPassword)
{
    // Trimmed as at sign-in, so the new password works there.
    const QString oldText = oldPassword.trimmed();
    const QString newText = newPassword.trimmed();
    if (oldText.isEmpty() || newText.isEmpty())
        co_return;
    // The context outlives every page; this view may not outlive the request.
    AppContext *context = &m_context;
    const QJsonObject result = co_await context->api().changePassword(oldText, newText);
    Navigator *navigator = dialog ? Navigator::of(dialog) : nullptr;
    if (!navigator)
        co_return;
    navigator->closeOverlay(dialog);
    QWidget *page = navigator->top();
    if (!result.contains(QLatin1String("error"))) {
        detach(hapticConfirm(), QStringLiteral("SettingsScreen: haptic"));
        showSuccessSnack(page, context->locale().translate(QStringLiteral("password_changed")));
    } else {
        detach(hapticAlert(), QStringLiteral("SettingsScreen: haptic"));
        showSnack(page, json::toText(result.value(QLatin1String("error"))), true);
    }
}
