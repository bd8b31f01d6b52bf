#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class ProgressRing;

// The chat's avatar in the top bar: a circle painted with a gradient and a
// white icon, or a picture.
class ChatHeaderAvatar : public QWidget
{
public:
    ChatHeaderAvatar(
        int radius, QColor first, QColor second, char16_t icon, double iconScale, QWidget *parent);

    bool hasPicture() const { return !m_picture.isNull(); }
    char16_t icon() const { return m_icon; }

    void setPicture(const QImage &picture);
    // While loading a plain circle with a thin progress ring, else the
    // gradient with the icon.
    void setLoading(bool loading);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_first, m_second;
    char16_t m_icon;
    double m_iconScale;
    QImage m_picture;
    ProgressRing *m_ring = nullptr;
};
