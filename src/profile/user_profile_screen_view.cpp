/*
 * Keeps the data behind a profile page and turns it into display values. load() fetches the
 * profile record and then the messages, stores the two together and emits changed(); the getters
 * work from those stored values whenever the page asks. Before a first successful load they fall
 * back to empty strings, translated texts or the id passed in.
 */
#include "profile/user_profile_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/store/media_items.h"
#include "profile/profile_link.h"
#include "profile/profile_log.h"

UserProfileScreenView::UserProfileScreenView(AppContext &context, qint64 userId, qint64 myId, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_userId(userId)
    , m_myId(myId)
{ }

void UserProfileScreenView::selectTab(int tab)
{
    // A tab other than 0 and 1 is ignored, and picking the current tab emits nothing, so the page
    // is not rebuilt without a change.
    if (tab == m_selectedTab || (tab != 0 && tab != 1))
        return;
    m_selectedTab = tab;
    Q_EMIT changed();
}

QList<QJsonObject> UserProfileScreenView::mediaItems() const
{
    return ::mediaItems(m_peerMessages);
}

QList<QJsonObject> UserProfileScreenView::fileItems() const
{
    return ::fileItems(m_peerMessages);
}

QString UserProfileScreenView::profileText(QLatin1StringView key) const
{
    // No loaded record, a missing key and a value that is not a string all come back as an empty
    // string, which shownName() and bioText() then replace with a translated text.
    if (!m_shownProfile)
        return {};
    const QJsonValue value = m_shownProfile->value(key);
    return value.isString() ? value.toString() : QString();
}

std::optional<qint64> UserProfileScreenView::profileId() const
{
    if (!m_shownProfile)
        return std::nullopt;
    return json::toInt(m_shownProfile->value(QLatin1String("id")));
}

QString UserProfileScreenView::shownName() const
{
    const QString name = profileText(QLatin1StringView("username"));
    return name.isEmpty() ? translated("user") : name;
}

QString UserProfileScreenView::handle() const
{
    return profileText(QLatin1StringView("handle"));
}

QString UserProfileScreenView::statusText() const
{
    return profileText(QLatin1StringView("status_text"));
}

QString UserProfileScreenView::bioText() const
{
    const QString bio = profileText(QLatin1StringView("bio"));
    return bio.isEmpty() ? translated("no_bio") : bio;
}

bool UserProfileScreenView::isBot() const
{
    return m_shownProfile && json::isTrueOrOne(m_shownProfile->value(QLatin1String("is_bot")));
}

QString UserProfileScreenView::avatarUrl() const
{
    return profileText(QLatin1StringView("avatar_url"));
}

QString UserProfileScreenView::bannerUrl() const
{
    return profileText(QLatin1StringView("banner_url"));
}

QString UserProfileScreenView::profileLink() const
{
    // Without a handle the link carries the profile's own id; a profile that
    // did not load has none, and then the id the page was opened with stands in.
    return ::profileLink(m_context.server(), handle(), profileId().value_or(m_userId));
}

QString UserProfileScreenView::translated(const char *key) const
{
    return m_context.locale().translate(QLatin1String(key));
}

UserProfileScreenView::GalleryStart UserProfileScreenView::galleryFor(
    const QList<QJsonObject> &media, const QJsonObject &item)
{
    // The index counts pictures, not entries of media: for a video followed by pictures A and B,
    // opening B gives the addresses A and B and index 1.
    GalleryStart start;
    const QString wanted = json::textOr(item, QLatin1StringView("file_url"));
    bool found = false;
    for (const QJsonObject &entry : media) {
        if (isVideoItem(entry))
            continue;
        const QString url = json::textOr(entry, QLatin1StringView("file_url"));
        if (!found && url == wanted) {
            start.index = int(start.urls.size());
            found = true;
        }
        start.urls.append(url);
    }
    return start;
}

QCoro::Task<void> UserProfileScreenView::load()
{
    // The object can be destroyed while a request is pending, so alive() is asked after each
    // co_await before a member is touched; shown() reads a member too and must come after it.
    const LifeGuard guard(this);
    try {
        const QJsonObject profile = co_await m_context.api().getProfile(m_userId);
        if (!guard.alive())
            co_return;
        const QJsonArray messages = co_await m_context.api().getMessages(m_userId);
        if (!guard.alive())
            co_return;
        // Stored only once both requests succeeded, so a failure in either leaves the earlier
        // profile and messages in place.
        if (shown()) {
            m_shownProfile = profile;
            m_peerMessages = messages;
        }
    } catch (const std::exception &error) {
        if (!guard.alive())
            co_return;
        qCWarning(lcProfile).noquote() << "UserProfileScreen: the profile could not be loaded:" << error.what();
        if (shown())
            Q_EMIT snackRequested(translated("error"), true);
    }
    // Reached after a failure as well, so the loading state ends either way.
    if (shown()) {
        m_isLoading = false;
        Q_EMIT changed();
    }
}
