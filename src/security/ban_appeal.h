#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// Sends the user's appeal against a ban to the administrators (POST
// "/appeal_ban" with "user_id" and "appeal_text"). Throws when the request
// fails.
QCoro::Task<void> requestBanAppeal(qint64 userId, QString text);
