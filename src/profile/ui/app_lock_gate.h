#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class AppContext;
class AppLockGateView;
class IconLabel;
class QVBoxLayout;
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
    // The motions outlive the lock view made anew on every change: they
    // belong to the gate, and each build's widgets read their current value.
    QVariantAnimation *makeAnimation(
        const char *name, int durationMs, QEasingCurve curve, std::function<void(qreal)> apply);
    static void run(QVariantAnimation *animation, qreal from, qreal to);
    void animateDots();
    void addLockoutLine(QVBoxLayout *column);

    AppContext &m_context;
    AppLockGateView *m_view;
    QPointer<QWidget> m_child;
    QWidget *m_lockView = nullptr;
    QPointer<QWidget> m_dots;
    // The lock above the PIN: it shakes with the dots after a wrong PIN.
    QPointer<QWidget> m_headerIcon;
    bool m_shownError = false;
    bool m_buildQueued = false;
    QVariantAnimation *m_shake = nullptr;
    bool m_childShown = false;

    QPointer<QWidget> m_badge;
    QPointer<QWidget> m_lockIcon;
    QPointer<QWidget> m_lockoutPill;
    QPointer<IconLabel> m_timerIcon;
    QVariantAnimation *m_badgeIn;
    QVariantAnimation *m_iconIn;
    QVariantAnimation *m_lockoutIn;
    QVariantAnimation *m_pulse;
    std::array<QVariantAnimation *, 4> m_dotGrowth {};
    qreal m_badgeProgress = 0;
    qreal m_iconScale = 0;
    qreal m_lockoutOpacity = 0;
    std::array<qreal, 4> m_dotSize {};
    std::array<qreal, 4> m_dotTarget {};
    // The face (PIN pad or not) the last build showed; none before the first.
    std::optional<bool> m_builtFace;
    bool m_lockoutWasShown = false;
    // The last countdown text, kept for the line while it fades out.
    QString m_lockoutText;
};
