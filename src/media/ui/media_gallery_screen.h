#pragma once

#include <QStringList>
#include <QWidget>

class NetworkImageCache;
class ProgressRing;
class QToolButton;

// The full-screen picture viewer: black, the picture at the current index
// fitted to the screen through the image cache, the position "N из M" at
// the bottom and a close button at the top left. Escape closes it; the
// arrow keys turn to the neighbouring pictures. (Zoom, drag-to-close and
// saving are not part of this viewer yet.)
class MediaGalleryScreen : public QWidget
{
    Q_OBJECT
public:
    MediaGalleryScreen(
        NetworkImageCache &images, QStringList urls, int startIndex, QWidget *parent = nullptr);

    QStringList urls() const { return m_urls; }
    int currentIndex() const { return m_index; }
    void setCurrentIndex(int index);
    // The position text, "2 из 3".
    QString counterText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QSize pictureBox() const;
    void requestCurrent();
    void close();

    NetworkImageCache &m_images;
    QStringList m_urls;
    int m_index = 0;
    ProgressRing *m_ring;
    QToolButton *m_close;
};
