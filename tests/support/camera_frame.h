#pragma once

#include <QImage>
#include <QList>
#include <QPair>
#include <QPointF>

// A 1280 × 720 frame of grey noise with each picture (a painted QR code)
// pasted at its centre point and turned by `degrees`, plus sensor noise over
// everything, as a camera held slightly askew would see it. The same seed
// gives the same frame.
QImage syntheticCameraFrame(const QList<QPair<QImage, QPointF>> &codes, qreal degrees, quint32 seed);
