#pragma once

#include <QWidget>

class AppContext;
class RecoveryMethodsScreenView;
class TopAppBar;

// The page where a signed-in user makes the private key recoverable: first
// the set-up view, then the phrase and the methods. Its state and actions
// are in RecoveryMethodsScreenView; the page rebuilds whenever the view
// changes, cross-fading between the two views.
class RecoveryMethodsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit RecoveryMethodsScreen(AppContext &context, QWidget *parent = nullptr);

    RecoveryMethodsScreenView *view() const { return m_view; }
    void build();

    static constexpr int kCrossFadeMs = 500;
    static constexpr int kEntranceMs = 550;
    static constexpr int kEntranceOffset = 24;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void queueBuild();
    QWidget *buildSetUp(QWidget *column);
    void buildMethods(QWidget *column);

    RecoveryMethodsScreenView *m_view;
    TopAppBar *m_bar;
    QWidget *m_body;
    QWidget *m_content = nullptr;
    bool m_buildQueued = false;
    bool m_entered = false;
    bool m_lastMethods = false;
};
