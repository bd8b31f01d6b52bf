#pragma once

#include <QWidget>

// The stories strip at the top of the chats page. Stories themselves come
// with their own screens; until then it is an empty strip that keeps the
// page's layout.
class StoriesBar : public QWidget
{
    Q_OBJECT
public:
    explicit StoriesBar(QWidget *parent = nullptr);

    static constexpr int kHeight = 8;
};
