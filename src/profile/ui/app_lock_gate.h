#pragma once

#include <QPointer>
#include <QWidget>

class AppContext;
class AppLockGateView;
class QVariantAnimation;

// Stands in front of the screen it guards (the home screen) while the app
// lock is on. The guarded screen is made at start-up but stays hidden and
// disabled, so that neither its keys nor its shortcuts act, until the user
// has proved themselves: by the platform's verification or the PIN. The
// keyboard's digits and Backspace work as the keypad.
class AppLockGate : public QWidget
{
    Q_OBJECT
public:
    AppLockGate(AppContext &context, QWidget *child, QWidget *parent = nullptr);
    ~AppLockGate() override;

    AppLockGateView *view() const { return m_view; }
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The lock view of the current state, made anew on the next turn of the
    // event loop: the change may come from a key of the view being replaced.
    void queueBuild();
    void build();
    void showChild();
    void logout();
    void shake();

    AppContext &m_context;
    AppLockGateView *m_view;
    QPointer<QWidget> m_child;
    QWidget *m_lockView = nullptr;
    QPointer<QWidget> m_dots;
    bool m_shownError = false;
    bool m_buildQueued = false;
    QVariantAnimation *m_shake = nullptr;
    bool m_childShown = false;
};
