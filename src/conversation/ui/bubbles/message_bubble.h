#pragma once

#include "core/store/chat_message.h"
#include "core/ui/theme/color_scheme.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ChatProvider;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWidget;

// The delivery mark of an own message, drawn in the footer. A failed send
// shows an error mark, never a tick.
enum class BubbleStatus { none, pending, sent, delivered, read, error };

// What the message list hands every bubble. Each kind reads what it needs;
// the rest keeps its default.
struct BubbleInputs
{
    ChatMessage message;
    bool isMe = false;
    // The newest message of a run of one sender: the bottom corner on the
    // sender's side is square.
    bool tail = false;
    // The oldest message of a run: groups show the sender line.
    bool firstOfRun = true;
    QString timeText; // "HH:mm"
    BubbleStatus status = BubbleStatus::none;
    double fontSize = 14;
    // Bubbles never grow wider than this (540 on a wide window).
    int maxWidth = 540;
    bool isWide = true;
    // Off: looks that move by themselves (a pulse) stand still at their rest
    // size, for tests and pictures.
    bool animations = true;
    ColorScheme scheme;
    // The conversation: its listed messages (reply quotes), isGroup, myId and
    // the REST client. May be null where none is open; bubbles then show no
    // quote, no sender line and cannot act on the server.
    ChatProvider *chat = nullptr;

    // The list's gestures: a tap on no inner control, a long press, a
    // secondary (right-button) press.
    std::function<void()> onTap, onLongPress, onSecondaryTap;
    // A tap on the reply quote, with the quoted message's id.
    std::function<void(qint64)> onReplyTap;
    // Finds a listed message by its id (a reply quote's target). Unset: the
    // chat's messages are searched one by one.
    std::function<std::optional<ChatMessage>(qint64)> findMessage;
};

// What lies under a point of a bubble. Inner controls take a tap before the
// bubble's own onTap.
struct BubbleControl
{
    enum class Kind {
        none, // outside the bubble
        bubble, // the bubble, but no control of its own
        link, // a link in the text: `target`
        chip, // a link chip: `target`
        quote, // the reply quote: `id`
        preview, // the link preview card: `target`
        instantView, // the "Instant View" button: `target`
        mediaCell, // a picture, a video or an album cell: `index`
        fileTile, // a file tile: `target`
        pollOption, // a poll option: `id`
        teaser, // a one-time teaser
    };
    Kind kind = Kind::none;
    QRect rect; // in bubble row coordinates
    QString target;
    qint64 id = 0;
    int index = -1;

    bool isInner() const { return kind != Kind::none && kind != Kind::bubble; }
};

// Where a bubble is shown: the list's viewport or a test's host widget.
class BubbleHost
{
public:
    virtual ~BubbleHost() = default;
    // The widget the bubble is painted on: screens and snacks are opened for
    // it, and the bubble is "still on screen" while a navigator shows it.
    virtual QWidget *hostWidget() = 0;
    // Asks for the bubble's row to be painted again (a selection changed).
    virtual void repaintBubble() = 0;
};

// One message painted as a bubble. Built from BubbleInputs; for a row width it
// lays itself out (cached per width until the inputs change), gives its
// height, paints, and names the control under a point. Mouse events of its row
// go to mouseEvent(), in row coordinates; a release over the control that was
// pressed acts on it, a release elsewhere in the bubble calls onTap, a right
// press onSecondaryTap. Hosts call longPress() after their own hold time.
//
// A paint never loses the layout it paints: new inputs, or a change of look
// that arrives while the bubble paints (a cache answering a request made by
// the paint), wait for the paint's end and are applied then.
//
// Row coordinates: (0, 0) is the top left of the row; the bubble lies against
// the sender's side of the row (own messages right, others left) and is at
// most maxWidth wide.
class MessageBubble
{
public:
    explicit MessageBubble(BubbleInputs inputs);
    virtual ~MessageBubble();
    MessageBubble(const MessageBubble &) = delete;
    MessageBubble &operator=(const MessageBubble &) = delete;

    const BubbleInputs &inputs() const { return m_inputs; }
    // New inputs (a newer record, another theme): every cached layout goes.
    void setInputs(BubbleInputs inputs);
    // Called when the bubble's look changed by itself (a picture, an
    // animation frame or a link's preview arrived): the host measures and
    // paints the row again.
    void setOnChanged(std::function<void()> onChanged);

    // The height of the row at this width.
    int heightForWidth(int width);
    // The bubble's own rectangle (outline and reactions) inside the row.
    QRect bubbleRect(int width);
    void paint(QPainter &painter, int width);
    BubbleControl controlAt(QPoint pos, int width);

    // True when the bubble used the event.
    bool mouseEvent(QMouseEvent &event, int width, BubbleHost &host);
    void longPress(QPoint pos, int width);

    // Selected text of a selectable body, empty when none.
    virtual QString selectedText() const { return {}; }
    // Keys for the row that has the focus: the copy shortcut puts the
    // selected text on the clipboard. True when used.
    bool keyEvent(QKeyEvent &event);

    // True while the bubble's look moves on by itself (a pulse): its host
    // paints it again about every frame for as long as it shows it.
    virtual bool isAnimating() const { return false; }

    // How many layouts were built so far (a cached width builds none).
    int layoutsBuilt() const { return m_layoutsBuilt; }

    // A laid out bubble: its size (the row's height is its height) and its
    // inner controls, in bubble coordinates (0, 0 at the bubble's top left).
    struct Layout
    {
        virtual ~Layout() = default;
        QSize size;
        QList<BubbleControl> controls;
    };

protected:
    virtual std::unique_ptr<Layout> layout(int bubbleWidthLimit) const = 0;
    // Paints with (0, 0) at the bubble's top left.
    virtual void paintLayout(QPainter &painter, const Layout &layout) const = 0;
    // A tap on an inner control (in bubble coordinates).
    virtual void activate(const BubbleControl &control, BubbleHost &host) = 0;
    // Presses, moves and releases not on an inner control (text selection);
    // pos in bubble coordinates. True when used.
    virtual bool dragEvent(QMouseEvent &event, QPoint pos, const Layout &layout, BubbleHost &host);

    Layout &layoutFor(int width);
    QPoint bubbleOrigin(int width);
    // The look changed by itself: with `relayout` every cached layout goes
    // (a picture's own size shapes the bubble), then the host is told.
    void changed(bool relayout);

private:
    std::shared_ptr<Layout> sharedLayoutFor(int width);
    void applyInputs(BubbleInputs inputs);
    // What arrived while painting, now that the paint is over.
    void applyDeferred();

    BubbleInputs m_inputs;
    std::function<void()> m_onChanged;
    int m_paintDepth = 0;
    std::optional<BubbleInputs> m_deferredInputs;
    bool m_deferredRelayout = false;
    bool m_deferredNotice = false;
    QHash<int, std::shared_ptr<Layout>> m_layouts;
    int m_layoutsBuilt = 0;
    BubbleControl m_pressed;
};
