#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;
class QRectF;

// The parts of painted rows that cost far more to draw than to keep: round
// avatars (an antialiased gradient circle with a letter, or a picture cut to
// a circle) as pixmaps, and texts cut to a width with an ellipsis. A list
// that scrolls repaints every visible row on each step; with these, a row
// is a blit and two text draws.
//
// Entries are keyed by everything they are drawn from (the caller's key,
// the size, the pixel ratio and the backdrop; the text, font and width), so
// a row whose name, picture, width or colours changed never finds a stale
// entry. clear() is for what the keys cannot see, such as a new font.
class RowPaintCache
{
public:
    // Draws the avatar `key` names into `box`, from the cache or through
    // `draw`, which paints it into a box at (0, 0) of box's size on a
    // transparent pixmap. `key` must name all that `draw` depends on apart
    // from the size and pixel ratio.
    void drawAvatar(QPainter &p, const QRectF &box, const QString &key,
        const std::function<void(QPainter &, const QRectF &)> &draw);

    // What lies under the avatars drawn next: the window colour, with a tint
    // over it (transparent for none). A kept avatar is made opaque on it, so
    // that its soft edge blends into the row exactly as when drawn in place.
    // Without a backdrop, avatars are drawn in place and nothing is kept (a
    // row whose tint is fading would fill the cache with one-frame entries).
    void setBackdrop(const QColor &window, const QColor &tint);
    void clearBackdrop() { m_hasBackdrop = false; }

    // `text` on one line, cut with an ellipsis to `width` pixels in `font`.
    // `fontSlot` tells the caller's fonts apart (it stands for the font in
    // the key: a font's own key costs more to build than the cut it saves).
    QString elided(int fontSlot, const QFont &font, const QString &text, int width);

    void clear();

    qsizetype avatarCount() const { return m_avatars.size(); }

private:
    // Bounds: a few screens of rows. Past them the cache starts again,
    // which keeps it simple and costs one repaint of misses.
    static constexpr qsizetype kMaxAvatars = 256;
    static constexpr qsizetype kMaxTexts = 4096;

    bool m_hasBackdrop = false;
    QColor m_window;
    QColor m_tint;
    QString m_backdropKey;
    QHash<QString, QPixmap> m_avatars;
    QHash<QString, QString> m_texts;
};
