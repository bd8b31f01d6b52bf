#pragma once

#include "core/app/core_routes.h"

#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class AppContext;
class ChatHeader;
class ChatProvider;
class ChatTabsProvider;
class ChatScreenView;
class ChatTabStrip;
class MessageList;
class PinnedMessageBar;
class QLabel;
class QProgressBar;
class QVBoxLayout;
class ScrollDownButton;
class TopicBar;

// One conversation: it owns the conversation's ChatProvider for its whole
// life and arranges, top to bottom, the header, the escalation and room
// banners, the topic bar, the pinned bar, the list area (the list, the
// assistant's summary over its top, a busy line, the jump control in its
// corner) and the composer or, where sending is not allowed, a banner saying
// why. Behind it lies the chat background; dragged files cover it with the
// drop overlay. Registered as "ChatScreen".
class ChatScreen : public QWidget
{
    Q_OBJECT
public:
    ChatScreen(AppContext &context, ChatScreenArguments arguments, QWidget *parent = nullptr);
    ~ChatScreen() override;

    ChatProvider &chat() const { return *m_chat; }
    ChatScreenView &view() const { return *m_view; }
    ChatHeader &header() const { return *m_header; }
    MessageList &messageList() const { return *m_list; }
    PinnedMessageBar &pinnedBar() const { return *m_pinned; }
    ScrollDownButton &scrollDownButton() const { return *m_scrollDown; }
    TopicBar &topicBar() const { return *m_topics; }
    // The composer when one is shown (null while sending is not allowed).
    QWidget *composer() const { return m_composer; }
    QWidget *restrictionBanner() const { return m_restriction; }
    QWidget *escalationBanner() const { return m_escalation; }
    QWidget *roomBanner() const { return m_room; }
    QWidget *summaryArea() const { return m_summary; }
    QWidget *dropOverlay() const { return m_dropOverlay; }
    // The black overlay's opacity over a wallpaper image (0 without one).
    double wallpaperOverlayOpacity() const;

    // On a wide window the opener hands over the home's tab holder: the tab
    // strip under the header lists its tabs and closes them in it. Null
    // removes the strip. The holder must outlive the screen or be removed.
    void setTabHolder(ChatTabsProvider *holder);
    // The strip, while a holder is set (shown only on windows wider than 800).
    ChatTabStrip *tabStrip() const { return m_tabStrip; }

    // Off for tests and pictures: the list's and the jump control's
    // transitions take no time.
    void setAnimationsEnabled(bool enabled);

    // Opens the group's live room on top of this screen.
    QCoro::Task<void> openInteractiveRoom();
    // Uploads and sends each file in order, a video (".mp4", ".mov") as a
    // video and anything else as a file; files that fail to upload are
    // skipped. The chat is busy meanwhile.
    QCoro::Task<void> onFilesDropped(QStringList paths);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildEscalationBanner();
    QWidget *buildRoomBanner();
    QWidget *buildListArea();
    QWidget *buildSummaryArea();
    QWidget *buildRestrictionBanner();
    QWidget *buildDropOverlay();
    void buildBody();
    void rebuildSummary();
    void setDragging(bool dragging);
    void placeTabStrip();
    void paintWallpaper(QPainter &painter);

    AppContext &m_context;
    ChatScreenArguments m_arguments;
    ChatProvider *m_chat = nullptr;
    ChatScreenView *m_view = nullptr;

    QVBoxLayout *m_column = nullptr;
    ChatHeader *m_header = nullptr;
    QWidget *m_escalation = nullptr;
    QWidget *m_room = nullptr;
    QLabel *m_roomText = nullptr;
    TopicBar *m_topics = nullptr;
    PinnedMessageBar *m_pinned = nullptr;
    QWidget *m_listArea = nullptr;
    MessageList *m_list = nullptr;
    QWidget *m_summary = nullptr;
    QVBoxLayout *m_summaryColumn = nullptr;
    QProgressBar *m_busyLine = nullptr;
    ScrollDownButton *m_scrollDown = nullptr;
    QPointer<QWidget> m_composer;
    QWidget *m_sendArea = nullptr;
    QWidget *m_restriction = nullptr;
    QLabel *m_restrictionText = nullptr;
    QWidget *m_dropOverlay = nullptr;
    ChatTabStrip *m_tabStrip = nullptr;
    QPixmap m_wallpaper;
    QString m_wallpaperPath;
    // The background as last painted, and what it was painted from: the
    // gradients and a picture scaled to cover are too slow to paint again
    // under every repaint of the list above them.
    struct WallpaperLook
    {
        QSize size;
        qreal pixelRatio = 1;
        bool dark = false;
        QRgb tints[3] {};
        QString path;
        QRgb colour = 0;
        double veil = 0;
        bool operator==(const WallpaperLook &) const = default;
    };
    WallpaperLook m_paintedLook;
    QPixmap m_painted;
    // What the summary area shows now, so that it is rebuilt only on a change.
    int m_summaryState = -1;
};
