#pragma once

#include "rooms/whiteboard/whiteboard_point.h"

#include <QColor>
#include <QDateTime>
#include <QString>

// Another participant's pointer on the board, as last reported.
struct RemoteCursor
{
    // Shown in the label: the first "sender_name" seen for that participant.
    QString name;
    // Board position.
    WhiteboardPoint point;
    // Fixed when the cursor is first seen.
    QColor color;
    // The clock's time of the last report.
    QDateTime lastSeen;
};
