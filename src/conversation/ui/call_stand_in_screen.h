#pragma once

#include "core/app/core_routes.h"

#include <QWidget>

// Stands in for the call screen until calls come: a page with the peer's
// name, which kind of call it would be and a way back. It keeps the
// arguments it was opened with and reaches nothing (no media, no frames on
// the socket). Registered as "CallScreen" unless a real one is.
class CallStandInScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CallStandInScreen(CallScreenArguments arguments, QWidget *parent = nullptr);

    const CallScreenArguments &arguments() const { return m_arguments; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CallScreenArguments m_arguments;
};
