#pragma once

#include <QStringList>

class QImage;

// Finds QR codes in pictures with zxing-cpp: a picked image file or a camera
// frame. Frames are scaled down first, which keeps one decode well inside a
// frame's time on the UI thread.
class QrCodeReader
{
public:
    static constexpr int kMaxScanSide = 800;

    // The texts of every QR code found in the picture, as it is; none for a
    // null picture.
    static QStringList decode(const QImage &image);
    // The same after scaling the picture so that its longer side is at most
    // `maxSide` pixels.
    static QStringList decodeScaled(const QImage &image, int maxSide = kMaxScanSide);
};
