#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AppContext;

// The state and loading of a UserProfileScreen: one user's public profile and
// the messages exchanged with them, from which the media and files tabs are
// derived at every read. It holds no widgets: the screen rebuilds on changed()
// and shows snackRequested().
//
// The screen does not decrypt: message texts are as the server sent them, and
// a sealed caption shows as the placeholder of a sealed message.
class UserProfileScreenView : public QObject
{
    Q_OBJECT
public:
    UserProfileScreenView(AppContext &context, qint64 userId, qint64 myId, QObject *parent = nullptr);

    // Whether the screen is still shown; answers after it closed are dropped.
    void setShownCheck(std::function<bool()> shown) { m_shown = std::move(shown); }

    qint64 userId() const { return m_userId; }
    qint64 myId() const { return m_myId; }
    bool isOwnProfile() const { return m_userId == m_myId; }

    const std::optional<QJsonObject> &shownProfile() const { return m_shownProfile; }
    const QJsonArray &peerMessages() const { return m_peerMessages; }
    bool isLoading() const { return m_isLoading; }
    int selectedTab() const { return m_selectedTab; }
    void selectTab(int tab);

    QList<QJsonObject> mediaItems() const;
    QList<QJsonObject> fileItems() const;

    // What the page shows of the profile; read leniently, since the record
    // comes from the server: a value of another type counts as absent.
    // The profile's "id": a profile whose load failed has none, and no chat
    // can be opened without it.
    std::optional<qint64> profileId() const;
    // "username", or the looked-up "user".
    QString shownName() const;
    QString handle() const;
    QString statusText() const;
    // "bio", or the looked-up "no_bio".
    QString bioText() const;
    bool isBot() const;
    QString avatarUrl() const;
    QString bannerUrl() const;
    // The server's web address, "/user/" and the handle, or the id shown.
    QString profileLink() const;

    QString translated(const char *key) const;

    // Where the gallery opens for a picture of the media tab: the addresses
    // of every picture (videos left out) and the index of the first one
    // equal to the item's, else 0.
    struct GalleryStart
    {
        QStringList urls;
        int index = 0;
    };
    static GalleryStart galleryFor(const QList<QJsonObject> &media, const QJsonObject &item);

    // Loads the profile and the latest messages. Run at the start and on a
    // pull; overlapping loads each apply their answer, the last one wins.
    QCoro::Task<void> load();

Q_SIGNALS:
    void changed();
    void snackRequested(const QString &text, bool isError);

private:
    bool shown() const { return !m_shown || m_shown(); }
    QString profileText(QLatin1StringView key) const;

    AppContext &m_context;
    qint64 m_userId;
    qint64 m_myId;
    std::function<bool()> m_shown;
    std::optional<QJsonObject> m_shownProfile;
    QJsonArray m_peerMessages;
    bool m_isLoading = true;
    int m_selectedTab = 0;
};
