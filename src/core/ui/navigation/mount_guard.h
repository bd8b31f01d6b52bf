#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Held by a screen's coroutine across its waits: after each co_await the
// screen may be gone (deleted) or no longer shown (removed from its
// navigator, deletion pending).
class MountGuard
{
public:
    explicit MountGuard(QWidget *widget);

    // The widget still exists: its own state may be touched.
    bool alive() const { return !m_widget.isNull(); }
    // It exists and a navigator still shows it: it may show messages and navigate.
    bool mounted() const;

private:
    QPointer<QObject> m_widget;
};
