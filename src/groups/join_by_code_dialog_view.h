#pragma once

#include "core/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class AppContext;

// The state of the dialog that joins a group or channel by an invite code:
// the typed code and the one request it may run at a time.
//
// Closing the dialog leaves the request running; its outcome then reaches
// nobody.
class JoinByCodeDialogView : public QObject
{
    Q_OBJECT
public:
    explicit JoinByCodeDialogView(AppContext &context, QObject *parent = nullptr);
    ~JoinByCodeDialogView() override;

    const QString &code() const { return m_code; }
    void setCode(const QString &code) { m_code = code; }
    bool isBusy() const { return m_busy; }

    // Joins with the code, trimmed (its case kept); nothing for a blank code
    // or while a request runs.
    QCoro::Task<void> submit();
    void dispose();

Q_SIGNALS:
    void changed();
    // What to tell the user: the server's "message", else what the answer's
    // status says was done.
    void joined(const QString &message);
    void failed();

private:
    AppContext &m_context;
    QString m_code;
    bool m_busy = false;
    Lifetime m_lifetime;
};
