#pragma once

#include "rooms/whiteboard/whiteboard_point.h"

namespace whiteboard_geometry {

// Distance from p to the segment ab: p projected onto the line through a
// and b, the projection clamped to the segment. A segment too short for its
// squared length to be told from zero counts as the point a.
double distanceToSegment(WhiteboardPoint p, WhiteboardPoint a, WhiteboardPoint b);

} // namespace whiteboard_geometry
