#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>

class AppContext;
class GroupMediaGrid;
class PullToRefresh;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class UserProfileScreenView;

// One user's public profile: banner, avatar, name, handle, status, bio and
// invite link, and two tabs of what was exchanged with them (pictures and
// videos; files and voice messages). The same page serves the signed-in
// user's own profile, without the chat button.
//
// The avatar widget is named "avatar_" and the user id, the tag that pages
// flying it in and out would share; the navigator has no shared-element
// flights, so nothing flies.
class UserProfileScreen : public QWidget
{
    Q_OBJECT
public:
    UserProfileScreen(AppContext &context, qint64 userId, qint64 myId, QWidget *parent = nullptr);
    ~UserProfileScreen() override;

    UserProfileScreenView *view() const { return m_view; }

    QCoro::Task<void> load();
    void openChat();
    void openMediaItem(const QJsonObject &item);
    void openFileItem(const QJsonObject &item);
    // From the link card (with the confirm haptic, the message on the primary
    // colour) or from the title bar (no haptic, the usual green message).
    void copyLink(bool fromCard = false);

    PullToRefresh *pullToRefresh() const { return m_pull; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildLoadingPage();
    QWidget *buildErrorPage();
    QWidget *buildContentPage();
    void refresh();
    void rebuildContent();
    void rebuildTab();

    AppContext &m_context;
    UserProfileScreenView *m_view;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_contentPage = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_content = nullptr;
    QWidget *m_titleBar = nullptr;
    QWidget *m_tabBody = nullptr;
    PullToRefresh *m_pull = nullptr;
};
