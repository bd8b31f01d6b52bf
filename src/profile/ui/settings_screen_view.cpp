/*
 * Holds the state behind the settings page and tells listeners when to redraw. The setters compare
 * first and emit changed() only for a real difference, while applyProfile() replaces all the
 * profile texts and then emits once. Changes of language and appearance settings in the context
 * are forwarded through the same signal, so a page needs just one connection.
 */
#include "profile/ui/settings_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "core/app/locale_provider.h"
#include "core/net/json_util.h"

#include <QJsonObject>

SettingsScreenView::SettingsScreenView(
    AppContext &context, qint64 myId, QString myName, std::function<void()> onLogout, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_myId(myId)
    , m_myName(std::move(myName))
    , m_onLogout(std::move(onLogout))
{
    connect(&context.locale(), &LocaleProvider::changed, this, &SettingsScreenView::changed);
    connect(&context.appSettings(), &AppSettingsProvider::changed, this, &SettingsScreenView::changed);
}

QString SettingsScreenView::text(const QString &key) const
{
    return m_context.locale().translate(key);
}

SettingsLayout SettingsScreenView::buildLayout(int availableWidth)
{
    SettingsLayout layout;
    // Strictly wider: 850 keeps the narrow defaults from the struct, 851 gets the values below.
    layout.wide = availableWidth > SettingsLayout::kWideAbove;
    if (layout.wide) {
        layout.sideMargin = 24;
        layout.bannerHeight = 200;
        layout.avatarRadius = 54;
    }
    return layout;
}

void SettingsScreenView::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT changed();
}

void SettingsScreenView::setPictureUrl(bool avatar, const QString &url)
{
    // A reference, so the comparison and the assignment below both act on the chosen member.
    QString &field = avatar ? m_avatarUrl : m_bannerUrl;
    if (field == url)
        return;
    field = url;
    Q_EMIT changed();
}

void SettingsScreenView::setDeveloper(bool on)
{
    if (m_isDeveloper == on)
        return;
    m_isDeveloper = on;
    Q_EMIT changed();
}

void SettingsScreenView::setVersionText(const QString &text)
{
    if (m_versionText == text)
        return;
    m_versionText = text;
    Q_EMIT changed();
}

void SettingsScreenView::applyProfile(const QJsonObject &profile)
{
    // getProfile answers an empty object for every failure; a save from
    // fields it left empty would erase the profile on the server.
    m_profileLoaded = !profile.isEmpty();
    // Runs for an empty answer too, so a failed reload also replaces the texts of an earlier load.
    m_fields.name = json::toText(profile.value(QLatin1String("username")));
    m_fields.handle = json::toText(profile.value(QLatin1String("handle")));
    m_fields.bio = json::toText(profile.value(QLatin1String("bio")));
    m_fields.status = json::toText(profile.value(QLatin1String("status_text")));
    m_avatarUrl = json::toText(profile.value(QLatin1String("avatar_url")));
    m_bannerUrl = json::toText(profile.value(QLatin1String("banner_url")));
    // Cleared whatever the answer was; otherwise a failed load would leave the page on its
    // progress indicator.
    m_isLoading = false;
    Q_EMIT changed();
}

QString SettingsScreenView::shownHandle() const
{
    // Works on a copy, so the edited field keeps its "@". Each "@" goes, not just a leading one:
    // "@ann@b" becomes "annb".
    return QString(m_fields.handle).remove(u'@');
}

QString SettingsScreenView::inviteLink() const
{
    const QString handle = shownHandle();
    if (m_fields.handle.isEmpty())
        return QString();
    return m_context.server().publicLinkText() + QStringLiteral("/user/") + handle;
}

void SettingsScreenView::setWallpaperLuminance(double luminance)
{
    if (m_wallpaperLuminance == luminance)
        return;
    m_wallpaperLuminance = luminance;
    emit changed();
}
