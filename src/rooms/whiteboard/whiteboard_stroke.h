#pragma once

#include "rooms/whiteboard/whiteboard_rect.h"

#include <QPen>
#include <QRgb>

class QPainter;

namespace whiteboard_stroke {

// The pen of an object's stroke. A width that is not positive draws a
// hairline, one device pixel wide, as Qt draws a pen of width 0.
QPen pen(QRgb color, double width, Qt::PenCapStyle cap = Qt::SquareCap, Qt::PenJoinStyle join = Qt::BevelJoin);

// Qt's antialiased stroker spends seconds to minutes on strokes far wider
// than the device (a 200-point stroke 10^6 units wide: about 30 s), and a
// peer's object may carry any width. A stroke whose half width reaches
// past every pixel of the device from every point of what it strokes
// (`extent`) covers the whole device, so this fills the device with the
// stroke's colour instead, which gives the same pixels at once. Returns
// whether it did; the caller strokes as usual otherwise.
bool coverDeviceIfWider(QPainter &painter, QRgb color, double width, const WhiteboardRect &extent);

} // namespace whiteboard_stroke
