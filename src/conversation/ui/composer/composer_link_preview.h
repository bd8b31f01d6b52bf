#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class Clock;
class ClockTimer;
class IconButton;
class LinkPreviewService;
class NetworkImageCache;
class QLabel;

// The link the message will preview, over the input: a heading ("Предпросмотр
// ссылки" and a close button) over the page's preview laid out in a row
// (picture, title, the description cut after three lines), fetched once an
// hour at most; while none can be had, the address itself, underlined, in
// at most two lines.
//
// The address changes with every key while it is typed, and each partial
// one ("http://e", "http://ex" …) names a host that would be looked up and
// a page that would be fetched for nothing. So the page is asked for only
// once the address has stayed the same for kAskAfterMs on the clock, one
// request at a time: an answer for an address no longer shown is dropped,
// and an address that settled while a request ran is asked right after it.
class ComposerLinkPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAskAfterMs = 500;

    ComposerLinkPreview(Clock &clock, LinkPreviewService &previews, NetworkImageCache &images,
        std::function<void()> onClose, QWidget *parent = nullptr);

    // An empty address: nothing to preview (the card is hidden), nothing asked.
    void setUrl(const QString &url);
    const QString &url() const { return m_url; }
    // The preview's title is shown (false while only the address is).
    bool showsPreview() const;
    IconButton *closeButton() const { return m_close; }

private:
    void showCurrent();
    void onSettled();
    QCoro::Task<void> ask(QString url);

    LinkPreviewService &m_previews;
    NetworkImageCache &m_images;
    ClockTimer *m_settle;
    QString m_url;
    // The request running, if any, and whether the address shown settled
    // while it ran (it is asked next).
    bool m_asking = false;
    bool m_askNext = false;
    QString m_imageUrl;
    IconButton *m_close;
    QLabel *m_picture;
    QLabel *m_title;
    QLabel *m_description;
    QLabel *m_address;
};
