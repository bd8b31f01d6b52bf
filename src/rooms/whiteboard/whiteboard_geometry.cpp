#include "rooms/whiteboard/whiteboard_geometry.h"

#include <cmath>

namespace whiteboard_geometry {

double distanceToSegment(WhiteboardPoint p, WhiteboardPoint a, WhiteboardPoint b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double lengthSquared = dx * dx + dy * dy;
    double s = 0;
    if (lengthSquared > 0) {
        s = ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / lengthSquared;
        // Written so that NaN (infinite coordinates) ends at 0, not beyond the segment.
        s = s > 0 ? (s < 1 ? s : 1) : 0;
    }
    return std::hypot(p.x() - (a.x() + dx * s), p.y() - (a.y() + dy * s));
}

} // namespace whiteboard_geometry
