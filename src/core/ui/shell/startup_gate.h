#pragma once

#include <QPointer>
#include <QWidget>

class AppContext;
class QLabel;
class StartupGateView;

// The splash in front of the first screen: while it shows, its view resumes
// a ringing call and asks the server about maintenance and the minimum
// version, then hands its page over to the first screen (or to the status
// screen). It holds the first screen, hidden, until then.
class StartupGate : public QWidget
{
    Q_OBJECT
public:
    // Looked up among the resources; the splash draws a fallback icon
    // without it.
    static constexpr const char *kIconAsset = ":/assets/images/icon1.png";

    // Takes over child (the first screen). The context's clock times the splash.
    StartupGate(AppContext &context, QWidget *child, QWidget *parent = nullptr);
    ~StartupGate() override;

    StartupGateView *view() const { return m_view; }
    // The first screen while the gate still holds it.
    QWidget *child() const { return m_child; }
    // Hands the first screen over (once); nullptr afterwards.
    QWidget *takeChild();

    // Jumps the entry animations to their end (for pictures of the splash).
    void finishAnimations();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void restyle();
    void startAnimations();

    QPointer<QWidget> m_child;
    StartupGateView *m_view;
    QWidget *m_icon = nullptr;
    QLabel *m_title = nullptr;
    class QAbstractAnimation *m_animations = nullptr;
};
