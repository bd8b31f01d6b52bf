#pragma once

#include "conversation/ui/bubbles/message_bubble.h"

#include <QStringList>

// The bubble of "bot_ui" messages and of bot JSON blocks inside texts. The
// cards themselves (menus, charts) come later: for now every card shows its
// "text" whole as a plain text bubble with the time under it, the look a
// card that cannot be read falls back to.
class BotUiCard : public MessageBubble
{
public:
    explicit BotUiCard(BubbleInputs inputs);

    // The plain text bubble: the text at 14, the footer 4 under it; corners
    // of 18 but 6 at the bottom on the sender's side; 16 × 12 inside.
    class TextCard
    {
    public:
        TextCard(QString text, QString timeText, BubbleStatus status, bool isMe, double fontSize,
            const ColorScheme &scheme);
        QSize layout(int width);
        void paint(QPainter &painter, const QRect &rect) const;
        const QString &text() const { return m_text; }

    private:
        QString m_text, m_time;
        BubbleStatus m_status;
        bool m_isMe;
        double m_fontSize;
        QStringList m_lines;
        QColor m_fill, m_border, m_colour, m_timeColour;
    };

protected:
    std::unique_ptr<Layout> layout(int limit) const override;
    void paintLayout(QPainter &painter, const Layout &layout) const override;
    void activate(const BubbleControl &, BubbleHost &) override { }
};
