#pragma once

#include "home/ui/row_paint_cache.h"

#include <QFont>
#include <QStyledItemDelegate>

class AppContext;
class GlobalSearchScreenView;
class QListView;
class QVariantAnimation;

// Paints the rows of the search page's two lists: the result list (section
// titles and hits, the keyboard selection tinted) and the recent searches
// (hits with a remove button, never tinted). Texts from the server are drawn
// as plain text on one line, cut with an ellipsis.
//
// A press and release on a row reports it with rowClicked, or removeClicked
// on a recent search's remove button.
class GlobalSearchDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Mode { results, recents };

    static constexpr int kTitleHeight = 40;
    static constexpr int kRowHeight = 68;
    static constexpr int kAvatarSize = 44;
    static constexpr int kSelectionMs = 150;

    GlobalSearchDelegate(AppContext &context, GlobalSearchScreenView &view, QListView &list, Mode mode);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // The 44 x 44 avatar of a hit: its picture through the image cache (a
    // ring while it loads), else a circle in the name's gradient with the
    // channel, group or bot icon, or the name's first letter.
    void resultAvatar(QPainter &p, const QRectF &box, const QString &name, const QString &avatarUrl, bool isGroup,
        bool isChannel, bool isBot) const;

    // Where a recent search's remove button lies in a row of `row`'s rectangle.
    static QRect removeButtonRect(const QRect &row);

    // What the rows keep between paints (for tests).
    const RowPaintCache &paintCache() const { return m_cache; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void rowClicked(int row);
    void removeClicked(int row);

private:
    // The fonts of the rows, kept: building one costs more than a row's
    // text draw. Their index is their slot in the text cache.
    enum FontSlot { titleFont, nameFont, subtitleFont, fontCount };

    void paintTitle(QPainter &p, const QRect &rect, const QString &title) const;
    void drawElided(QPainter &p, const QRectF &box, const QString &text, FontSlot font, const QColor &color) const;
    void refreshFonts();
    void paintHit(QPainter &p, const QRect &rect, int row) const;
    void selectionMoved(int previous);
    void updateSelectionRows();

    AppContext &m_context;
    GlobalSearchScreenView &m_view;
    QListView &m_list;
    Mode m_mode;
    QVariantAnimation *m_selection;
    int m_previousSelection = -1;
    QFont m_fonts[fontCount];
    // Painting is const; what it keeps between paints is not state of the delegate.
    mutable RowPaintCache m_cache;
};
