#pragma once

#include "conversation/message_list_view.h"

#include <QVariant>
#include <QWidget>

// The message menu's bottom sheet: the reactions in one row, then the
// items. A choice closes the sheet with its value (see choiceOf).
class MessageListMenuSheet : public QWidget
{
    Q_OBJECT
public:
    explicit MessageListMenuSheet(const QList<MessageListView::MenuItem> &items, QWidget *parent = nullptr);

    // The value the sheet closes with: the action, and the emoji of a reaction.
    static QVariant valueOf(MessageListView::MenuAction action, const QString &emoji = {});
    static MessageListView::MenuAction actionOf(const QVariant &value, QString *emoji);

private:
    void choose(const QVariant &value);
};
