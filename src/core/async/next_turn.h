#pragma once

#include <QCoro/QCoroTask>

class QObject;

// Ends on the event loop's next turn, or at once when `owner` goes first. A
// bare zero-time wait is never resumed when the loop does not turn again
// (the program ends): its coroutine would stay suspended, and never be
// freed. As after every wait, ask the owner's guard before touching it.
// A turn, not a time: it takes no clock, and a fake one does not hold it.
QCoro::Task<void> nextTurn(QObject &owner);
