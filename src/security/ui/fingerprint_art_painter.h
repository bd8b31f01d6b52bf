#pragma once

#include <QByteArray>

class QPainter;

// Draws a key's flower: 4 to 8 petals (byte 0) whose lengths come from the
// bytes in turn, each with a dot, in the petal colour of bytes 1 to 3 and
// the dot colour of bytes 4 to 6. A key shorter than 7 bytes draws nothing:
// no valid key is that short, and its colours would be read past its end.
class FingerprintArtPainter
{
public:
    static constexpr int kColourBytes = 7;

    explicit FingerprintArtPainter(QByteArray key);

    const QByteArray &key() const { return m_key; }
    // 0 for a key too short to draw.
    int petalCount() const;
    // Into the square (0, 0, width, width) of the painter.
    void paint(QPainter &painter, double width) const;
    // Repaints only for another key: the same bytes draw the same picture.
    bool shouldRepaint(const FingerprintArtPainter &old) const { return old.m_key != m_key; }

private:
    QByteArray m_key;
};
