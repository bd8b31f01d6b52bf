#pragma once

#include "core/store/chat_message.h"

#include <QVariant>
#include <QWidget>

// The sheet of all pinned messages, oldest first: a tap on an entry closes
// it with {"open", id}, an entry's close button with {"unpin", id}.
class PinnedMessagesSheet : public QWidget
{
    Q_OBJECT
public:
    PinnedMessagesSheet(
        const QString &title, const QList<ChatMessage> &pinned, qint64 myId, QWidget *parent = nullptr);

    static constexpr char kOpen[] = "open";
    static constexpr char kUnpin[] = "unpin";

private:
    void choose(const QString &what, qint64 id);
};
