#pragma once

#include "core/async/life_guard.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QUrl>

#include <optional>

class NetworkImageCache;

// The settings page's banner or avatar: the picture at its address drawn to
// cover the shape (a banner with rounded lower corners, or a circle), or,
// while there is none, the theme's gradient with an icon. A small badge in
// the lower right says it can be changed; a click opens its sheet.
class ProfilePicture : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Shape { banner, circle };

    ProfilePicture(Shape shape, char16_t placeholderIcon, QWidget *parent = nullptr);

    // Loads the picture through the cache; nullopt shows the placeholder.
    void setSource(NetworkImageCache &cache, const std::optional<QUrl> &url);
    bool hasPicture() const { return !m_picture.isNull(); }
    QUrl source() const { return m_url; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> load(NetworkImageCache &cache, QString url, QSize size);

    Shape m_shape;
    char16_t m_icon;
    QUrl m_url;
    QImage m_picture;
};
