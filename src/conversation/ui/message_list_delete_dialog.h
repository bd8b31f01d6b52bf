#pragma once

#include <QWidget>

// "Удалить сообщения?": closes with true only through its "Удалить" button.
class MessageListDeleteDialog : public QWidget
{
    Q_OBJECT
public:
    explicit MessageListDeleteDialog(int count, QWidget *parent = nullptr);
};
