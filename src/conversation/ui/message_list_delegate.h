#pragma once

#include "conversation/message_rows.h"
#include "conversation/ui/bubbles/bubble_services.h"

#include <QAbstractItemDelegate>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>

class QTimer;

#include <functional>
#include <memory>
#include <vector>

class AppContext;
class MessageBubble;
class MessageListModel;
class MessageListView;
class ChatProvider;
struct BubbleInputs;

// Paints one row of the message list: the day separator, the unread
// divider, the selection check box and the message's bubble, with the
// row's spacing. Bubbles are made once per message and kept while the
// message is listed; their layouts are cached per width, so sizing and
// painting a row lay nothing out twice.
class MessageListDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kSideInset = 12;
    static constexpr int kTopInset = 60;
    static constexpr int kBottomInset = 20;
    static constexpr int kSeparatorHeight = 32;
    static constexpr int kDividerHeight = 32;
    static constexpr int kCheckBoxWidth = 36;
    static constexpr int kFadeInMs = 200;
    static constexpr int kFadeInSlidePx = 12;
    // Bubbles kept beyond the ones shown: enough for a few viewports each
    // way; the others are made again (their heights stay known).
    static constexpr int kKeptBubbles = 300;

    MessageListDelegate(AppContext &context, MessageListModel &model, MessageListView &view,
        ChatProvider &provider, QObject *parent);
    ~MessageListDelegate() override;

    // What the bubbles are laid out for: the window's width and the
    // settings' text size.
    void setWindowWidth(double width);
    void setFontSizeDelta(int delta);
    // The rows' width: the list's viewport.
    void setRowWidth(int width);
    int rowWidth() const { return m_rowWidth; }
    // Room above the first row, at least kTopInset: what lies over the
    // list's top edge never hides the oldest end. True when it changed (the
    // list must be laid out again).
    bool setTopInset(int inset);
    int topInset() const { return m_topInset; }
    // Rows inserted from now on fade in; the first rows of a chat do not.
    void setFadeInMs(int ms) { m_fadeInMs = ms; }
    // Off: bubbles' own moving looks (pulses) stand still.
    void setBubbleAnimations(bool enabled);
    // A shown bubble's own animation gets a frame this often.
    static constexpr int kBubbleFrameMs = 33;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the parts of a row of this width lie, in row coordinates.
    struct Geometry
    {
        int top = 0; // of the message line
        int height = 0; // of the whole row
        QRect checkBox; // empty outside selection mode
        QRect line; // the bubble's row: against its left or right edge
    };
    Geometry geometry(int row, int width) const;
    // The day separator's chip in its row (row coordinates); empty when the
    // row has none.
    QRect dayChip(int row) const;
    MessageBubble &bubble(int row) const;
    // The same, kept alive for a caller whose callbacks may change the rows.
    std::shared_ptr<MessageBubble> sharedBubble(int row) const;

    // Rows are sized by an estimate until they are measured: laying out
    // every bubble of a long chat to open it would cost seconds. The list
    // measures the rows about to show before it paints them.
    bool isMeasured(int row) const;
    // Lays the row's bubble out; true when its height differs from the one
    // given so far (the list must be laid out again).
    bool measure(int row);
    // Every row is estimated again (selection mode took room from them).
    void forgetHeights();
    // The bubbles repaint when a row's state moves on (a fade-in).
    bool isAnimating() const;

Q_SIGNALS:
    void repaintNeeded();
    // One row's bubble moves on by itself: paint that row again.
    void rowRepaintNeeded(const QModelIndex &index);
    // A picture or a link preview arrived for this row: it is unmeasured
    // again, and must be measured, laid out and painted before it shows.
    void rowChanged(const QModelIndex &index);

private:
    BubbleInputs inputsFor(const MessageRow &row) const;
    int lineWidth(int width) const;
    int bubbleHeight(int row, int lineWidth) const;
    int estimate(const MessageRow &row, int lineWidth) const;
    void forgetRemoved();
    void restyle();

    void bubbleChanged(qint64 id);

    BubbleServices m_services;
    MessageListModel &m_model;
    MessageListView &m_view;
    ChatProvider &m_provider;
    double m_windowWidth = 800;
    int m_rowWidth = 800;
    int m_topInset = kTopInset;
    int m_fontSizeDelta = 0;
    int m_fadeInMs = kFadeInMs;
    bool m_bubbleAnimations = true;
    // Rows painted with an animating bubble since the last frame: only they
    // get the next one, so a row scrolled away stops animating.
    mutable QSet<qint64> m_animating;
    QTimer *m_frames = nullptr;
    void keepFewBubbles() const;

    struct KeptBubble
    {
        std::shared_ptr<MessageBubble> bubble;
        quint64 lastUse = 0;
    };
    mutable QHash<qint64, KeptBubble> m_bubbles;
    mutable quint64 m_uses = 0;
    // Measured bubble heights at the current line width.
    QHash<qint64, int> m_heights;
    // The rows' size hints by row (-1: not worked out yet): the list's
    // layout asks for every row's, so it reads them here, not from the
    // hashes above. A change of rows or heights drops the ones it touches.
    mutable std::vector<int> m_rowHeights;
    void forgetRowHeights() { m_rowHeights.clear(); }
    void forgetRowHeight(int row);
    // Rows inserted at `first` (removed when `inserted` is negative): the
    // others keep theirs.
    void spliceRowHeights(int first, int inserted);
    mutable QHash<qint64, int> m_estimates;
    // Rows inserted after the first fill, and when.
    QHash<qint64, qint64> m_fadingSince;
    QElapsedTimer m_clock;
    bool m_filled = false;
};
