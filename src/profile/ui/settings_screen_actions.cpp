// What the settings page does: its loads, the personal data, the pictures,
// developer mode, the language, signing out and deleting the account.
#include "profile/ui/settings_screen.h"

#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "core/app/app_version.h"
#include "core/app/core_routes.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/cache/client_temp_folder.h"
#include "core/cache/upload_image.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/navigation/snack_bar.h"
#include "core/ui/widgets/confirm_dialog.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/haptics.h"
#include "core/ui/widgets/language_sheet.h"
#include "platform/file_dialogs.h"
#include "platform/preferences.h"
#include "profile/profile_log.h"
#include "profile/ui/change_password_dialog.h"
#include "profile/ui/image_sheet.h"
#include "profile/ui/settings_screen_view.h"
#include "security/local_sign_out.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonObject>
#include <QVariantAnimation>

namespace {
// loadDeveloperFlag reads this preference and toggleDeveloperMode writes it. Changing the string
// would make the page forget a flag that is already stored, because a missing key reads as false.
const QString kDeveloperPreference = QStringLiteral("is_developer");
constexpr int kToastMs = 2000;
constexpr QRgb kToastSuccess = 0xFF2E7D32;
constexpr QRgb kToastError = 0xFFFF5252;
constexpr QRgb kToastInfo = 0xFF607D8B;
const QString kImageFilter = QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp)");

// Starts the feedback and returns at once, so no action of the page waits for it. The task is
// moved into detach, which runs it apart from the caller.
void haptic(QCoro::Task<void> task)
{
    detach(std::move(task), QStringLiteral("SettingsScreen: haptic"));
}
} // namespace

QCoro::Task<void> SettingsScreen::loadProfile()
{
    // The copy lives in the coroutine's own frame, so it can still be asked after the page and its
    // m_guard are gone. After each wait it has to be asked first, before this or m_view is
    // touched. The other waiting methods here follow the same pattern.
    const LifeGuard guard = m_guard;
    m_view->setLoading(true);
    AppContext &context = m_view->context();
    const QJsonObject profile = co_await context.api().getProfile(m_view->myId());
    if (!guard.alive())
        co_return;
    m_view->applyProfile(profile);
}

// Nothing here waits: the flag is in the view by the time the call returns control. A preference
// that was never written counts as off. The co_return at the end is what makes the body a
// coroutine, so that it can return a Task like the other loads.
QCoro::Task<void> SettingsScreen::loadDeveloperFlag()
{
    const bool on = m_view->context().preferences().getBool(kDeveloperPreference).value_or(false);
    m_view->setDeveloper(on);
    co_return;
}

QCoro::Task<void> SettingsScreen::loadVersion()
{
    const std::optional<AppVersion> version = applicationVersion();
    // A program that set no version (a test) shows the last one it knew.
    m_view->setVersionText(version
            ? QStringLiteral("Velmora v%1 (%2)").arg(version->version, version->buildNumber)
            : QStringLiteral("Velmora v1.5.0 (22)"));
    co_return;
}

// The toast becomes a child of the navigator's host, not of this page, so it does not go away with
// the page. A page that is on no navigator shows nothing.
void SettingsScreen::showToast(const QString &message, const QString &kind)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    const QRgb background = kind == QLatin1String("success") ? kToastSuccess
        : kind == QLatin1String("error")                     ? kToastError
                                                             : kToastInfo;
    // Shorter than the navigator's snack bars, and never queued behind one:
    // a newer toast takes the place of the one still shown.
    QWidget *host = navigator->host();
    // Old toasts are recognised by the object name given to each new one below, so both strings
    // have to stay equal. Only direct children of the host are searched, which leaves other snack
    // bars and anything deeper in the pages alone.
    for (SnackBar *old : host->findChildren<SnackBar *>(QStringLiteral("settingsToast"), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto *toast = new SnackBar(message, QColor::fromRgba(background), Qt::white, host);
    toast->setObjectName(QStringLiteral("settingsToast"));
    toast->place(host->rect());
    toast->show();
    toast->raise();
    // The animation belongs to the toast. When a newer toast replaces this one, the animation is
    // deleted with it and neither of the two handlers below can run on a toast that is gone.
    auto *fade = new QVariantAnimation(toast);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(kToastMs);
    // In for 150 ms, held, out for the last 150 ms.
    connect(fade, &QVariantAnimation::valueChanged, toast, [toast](const QVariant &v) {
        // The animated value is a share of the whole time, turned here into milliseconds. At 0.05,
        // t is 100 and the opacity is 100 / 150, about 0.67; at 0.5 both ramps are far above 1 and
        // the outer qMin holds it at 1; at 0.95, 100 ms are left and it is 0.67 again.
        const double t = v.toDouble() * kToastMs;
        toast->setOpacity(qMin(1.0, qMin(t / 150.0, (kToastMs - t) / 150.0)));
    });
    connect(fade, &QVariantAnimation::finished, toast, &QObject::deleteLater);
    fade->start();
}

void SettingsScreen::copyInviteLink()
{
    haptic(hapticConfirm());
    const QString link = m_view->inviteLink();
    // With no link the clipboard keeps what it had and no message appears; only the haptic has
    // answered the tap.
    if (link.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(link);
    showSnack(this, m_view->text(QStringLiteral("link_copied")));
}

QCoro::Task<void> SettingsScreen::showLanguageSheet()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    haptic(hapticConfirm());
    const LifeGuard guard = m_guard;
    // The sheet sets the language itself; the page follows the locale's change.
    const QVariant code = co_await navigator->showBottomSheet(new LanguageSheet(m_view->context().locale()));
    // An invalid result means that no language came back from the sheet, so the second haptic is
    // left out.
    if (guard.alive() && code.isValid())
        haptic(hapticConfirm());
}

QCoro::Task<void> SettingsScreen::toggleDeveloperMode(bool on)
{
    // Stored before the page is asked whether it is still shown: the choice is kept even when the
    // switch and the message can no longer be updated.
    m_view->context().preferences().setBool(kDeveloperPreference, on);
    if (!shown())
        co_return;
    m_view->setDeveloper(on);
    if (on)
        showToast(QStringLiteral("Панель разработчика разблокирована!"), QStringLiteral("success"));
    else
        showToast(QStringLiteral("Панель разработчика скрыта"), QStringLiteral("info"));
}

QCoro::Task<void> SettingsScreen::saveProfile()
{
    // The field being edited gives up the keyboard focus before any text is read.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // Fields a failed load left empty are no profile: saving them would
    // erase the name, handle, bio and status on the server.
    if (!m_view->profileLoaded()) {
        haptic(hapticAlert());
        showSnack(this, m_view->text(QStringLiteral("error")), true);
        co_return;
    }
    const LifeGuard guard = m_guard;
    // Taken by value before the request, so what is sent is the text as it stood when saving
    // began, whatever is typed or rebuilt during the wait.
    const SettingsScreenView::PersonalData fields = m_view->fields();
    AppContext &context = m_view->context();
    // Every @ is removed from the handle, not just a leading one: "@ann" is sent as "ann" and
    // "a@b" as "ab". QString::remove changes the string in place, hence the copy of the constant
    // field.
    const QJsonObject answer = co_await context.api().updateProfile(
        fields.name, QString(fields.handle).remove(u'@'), fields.bio, fields.status);
    // The order matters: shown() is a call on the page itself and may only be made once the guard
    // says the page still exists. The request has gone out by then, so closing the page drops the
    // message, not the save.
    if (!guard.alive() || !shown())
        co_return;
    haptic(hapticConfirm());
    // The mere presence of an "error" key marks the save as failed, whatever its value; that
    // value, turned into text, is the message shown.
    if (!answer.contains(QLatin1String("error")))
        showSnack(this, m_view->text(QStringLiteral("profile_saved")));
    else
        showSnack(this, json::toText(answer.value(QLatin1String("error"))), true);
}

QCoro::Task<void> SettingsScreen::showImageSheet(bool avatar)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    const LifeGuard guard = m_guard;
    // The sheet is told whether there is a picture at the moment it opens; an empty address means
    // there is none.
    const bool hasPicture = !(avatar ? m_view->avatarUrl() : m_view->bannerUrl()).isEmpty();
    const QVariant choice = co_await navigator->showBottomSheet(
        new ImageSheet(m_view->context().locale(), avatar, hasPicture));
    if (!guard.alive())
        co_return;
    // These two strings are the agreement with ImageSheet. Any other result does nothing, and so
    // does an invalid one, whose text is empty.
    if (choice.toString() == QLatin1String("choose_gallery"))
        co_await uploadImage(avatar);
    else if (choice.toString() == QLatin1String("delete"))
        co_await deleteImage(avatar);
}

QCoro::Task<void> SettingsScreen::pickChatBackgroundImage()
{
    const LifeGuard guard = m_guard;
    AppContext &context = m_view->context();
    const std::optional<QString> picked
        = co_await context.fileDialogs().openFile(context.locale().translate(QStringLiteral("custom_bg")), kImageFilter);
    // No path and an empty path are treated alike, as nothing picked: the stored background stays.
    if (!guard.alive() || !picked || picked->isEmpty())
        co_return;
    haptic(hapticConfirm());
    // Made apart from the co_await: g++ 12 mishandles temporaries inside one.
    AppSettingsUpdate picture;
    picture.chatWallpaperPath = *picked;
    co_await context.appSettings().update(std::move(picture));
    if (!guard.alive())
        co_return;
    // Started only after the update has been waited for, because computeWallpaperTone takes no
    // path from here but reads it back from the settings.
    detach(computeWallpaperTone(), QStringLiteral("SettingsScreen: wallpaper tone"));
}

QCoro::Task<void> SettingsScreen::uploadImage(bool avatar)
{
    const LifeGuard guard = m_guard;
    AppContext &context = m_view->context();
    const std::optional<QString> picked = co_await context.fileDialogs().openFile(
        context.locale().translate(avatar ? QStringLiteral("profile_avatar") : QStringLiteral("profile_banner")),
        kImageFilter);
    if (!guard.alive() || !picked || picked->isEmpty())
        co_return;
    // Turned on only once a file has been picked, so closing the file dialog without a choice
    // leaves the page as it was.
    m_view->setLoading(true);
    // A JPEG goes at quality 80, written into the client's own folder.
    const std::optional<QString> file
        = co_await imageForUpload(*picked, context.tempFolder().subfolder(QStringLiteral("uploads")));
    if (!guard.alive())
        co_return;
    // Stays empty when no file could be prepared or the upload returned no address. In both cases
    // the code below keeps the old picture and still reaches the line that ends the loading state.
    QString address;
    // One co_await per call: a task made inside a conditional expression
    // does not live through the wait.
    if (file && avatar)
        address = co_await context.api().updateAvatar(*file);
    else if (file)
        address = co_await context.api().updateBanner(*file);
    if (!guard.alive())
        co_return;
    if (shown() && !address.isEmpty())
        m_view->setPictureUrl(avatar, address);
    if (shown())
        haptic(hapticConfirm());
    m_view->setLoading(false);
}

QCoro::Task<void> SettingsScreen::deleteImage(bool avatar)
{
    const LifeGuard guard = m_guard;
    m_view->setLoading(true);
    AppContext &context = m_view->context();
    // The outcome is kept in a flag so that success and failure run through the same guard check
    // and the same end of loading below.
    bool deleted = true;
    try {
        if (avatar)
            co_await context.api().deleteAvatar();
        else
            co_await context.api().deleteBanner();
    } catch (...) {
        deleted = false; // logged by the client
    }
    if (!guard.alive())
        co_return;
    // Comes before the shown() check: a page that has left its navigator but still exists must not
    // keep its loading state.
    m_view->setLoading(false);
    if (!shown())
        co_return;
    if (deleted) {
        m_view->setPictureUrl(avatar, QString());
        haptic(hapticConfirm());
        showSuccessSnack(this, m_view->text(QStringLiteral("image_deleted")));
    } else {
        haptic(hapticAlert());
        showSnack(this, m_view->text(QStringLiteral("delete_error")), true);
    }
}

// The steps run in a fixed order: local sign-out, then the home screen's callback, then the login
// screen. The context is fetched first because it is used again after the callback.
void SettingsScreen::logout()
{
    haptic(hapticAlert());
    AppContext &context = m_view->context();
    signOutLocally(context);
    const LifeGuard guard = m_guard;
    // A copy: the home screen's sign-out may take this page away.
    if (const std::function<void()> onLogout = m_view->onLogout())
        onLogout();
    // If the callback destroyed the page, this cannot be used any more, not even to look up the
    // navigator, and the login screen is not pushed from here.
    if (!guard.alive())
        return;
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(context.screens().create<LoginRoute>());
}

QCoro::Task<void> SettingsScreen::confirmDeleteAccount()
{
    // Keeps a second dialog from opening during a deletion. deleteAccountAndLogout makes the same
    // check again, since it can also be called directly.
    if (m_deletingAccount)
        co_return;
    haptic(hapticConfirm());
    Confirmation confirmation;
    confirmation.title = m_view->text(QStringLiteral("delete_account_prompt"));
    confirmation.text = m_view->text(QStringLiteral("delete_account_desc"));
    confirmation.confirmText = m_view->text(QStringLiteral("delete_forever"));
    confirmation.dialogName = QStringLiteral("deleteAccountDialog");
    confirmation.confirmName = QStringLiteral("delete_forever");
    const LifeGuard guard = m_guard;
    const bool confirmed = co_await askConfirmation(this, confirmation);
    if (confirmed && guard.alive())
        co_await deleteAccountAndLogout();
}

QCoro::Task<void> SettingsScreen::deleteAccountAndLogout()
{
    if (m_deletingAccount)
        co_return;
    // Set before the wait, with nothing between the check and this line that could suspend, so two
    // calls can never both send the deletion.
    m_deletingAccount = true;
    const LifeGuard guard = m_guard;
    const bool deleted = co_await m_view->context().api().deleteAccount();
    if (!guard.alive())
        co_return;
    m_deletingAccount = false;
    // Looked up before logout() replaces the stack, as this page can no longer be used to find the
    // navigator afterwards. The error is then shown on whatever page is on top, which is the new
    // login screen.
    Navigator *navigator = Navigator::of(this);
    logout();
    // The sign-out goes on either way; the user must not leave believing an
    // account that is still there is gone.
    if (!deleted && navigator) {
        if (QWidget *top = navigator->top())
            showSnack(top, m_view->context().locale().translate(QStringLiteral("delete_error")), true);
    }
}

QCoro::Task<void> SettingsScreen::showChangePasswordDialog()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    auto *dialog = new ChangePasswordDialog(m_view->context().locale());
    SettingsScreenView *view = m_view;
    // The handler captures the view, not the page, and the connection ends when either the view or
    // the dialog is destroyed. A handler cannot wait, so each save request runs as a detached
    // task.
    connect(dialog, &ChangePasswordDialog::saveRequested, view,
        [view, dialog](const QString &oldPassword, const QString &newPassword) {
            detach(view->savePasswordChange(dialog, oldPassword, newPassword),
                QStringLiteral("SettingsScreen: password change"));
        });
    // Nothing is touched after this wait, so no guard is needed.
    co_await navigator->showDialog(dialog, true);
}
