#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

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

    using ChildMaker = std::function<QWidget *()>;

    // Takes over child (the first screen). The context's clock times the splash.
    StartupGate(AppContext &context, QWidget *child, QWidget *parent = nullptr);
    // Makes the first screen with maker once the context's first frame
    // is out, or when it is taken before: the splash's first frame does not
    // wait for a screen that stays hidden behind it. maker may give
    // nullptr (no first screen).
    StartupGate(AppContext &context, ChildMaker maker, QWidget *parent = nullptr);
    ~StartupGate() override;

    StartupGateView *view() const { return m_view; }
    // The first screen while the gate still holds it (nullptr until made).
    QWidget *child() const { return m_child; }
    // Hands the first screen over (once, made first if need be); nullptr
    // afterwards.
    QWidget *takeChild();

    // Jumps the entry animations to their end (for pictures of the splash).
    void finishAnimations();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void adopt(QWidget *child);
    void makeChild();
    void build();
    void restyle();
    void startAnimations();

    QPointer<QWidget> m_child;
    ChildMaker m_makeChild;
    StartupGateView *m_view;
    QWidget *m_icon = nullptr;
    QLabel *m_title = nullptr;
    class QAbstractAnimation *m_animations = nullptr;
};
