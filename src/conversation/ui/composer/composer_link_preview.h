#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class IconButton;
class LinkPreviewService;
class NetworkImageCache;
class QLabel;

// The link the message will preview, over the input: a heading ("Предпросмотр
// ссылки" and a close button) over the page's preview laid out in a row
// (picture, title, the description cut after three lines), fetched once an
// hour at most; while none can be had, the address itself, underlined, in
// at most two lines.
class ComposerLinkPreview : public QWidget
{
    Q_OBJECT
public:
    ComposerLinkPreview(LinkPreviewService &previews, NetworkImageCache &images,
        std::function<void()> onClose, QWidget *parent = nullptr);

    void setUrl(const QString &url);
    const QString &url() const { return m_url; }
    // The preview's title is shown (false while only the address is).
    bool showsPreview() const;
    IconButton *closeButton() const { return m_close; }

private:
    void showCurrent();

    LinkPreviewService &m_previews;
    NetworkImageCache &m_images;
    QString m_url;
    QString m_imageUrl;
    IconButton *m_close;
    QLabel *m_picture;
    QLabel *m_title;
    QLabel *m_description;
    QLabel *m_address;
};
