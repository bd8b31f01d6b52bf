#pragma once

#include <QWidget>

// The green presence dot on the avatar's lower right edge, ringed in the
// surface colour so that it stands off the picture.
class ChatHeaderOnlineDot : public QWidget
{
public:
    explicit ChatHeaderOnlineDot(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;
};
