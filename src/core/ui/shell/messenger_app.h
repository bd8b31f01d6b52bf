#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class AppContext;
class DeepLinkSource;
class MainWindow;
class MessengerAppView;
class QWidget;

// The root of the client's screens: the main window with the root navigator
// (navigatorKey), the frame's theme, and home as the first page. When home
// is the start-up gate, its checks start as soon as it is on the navigator.
// The window's first paint marks the context's first frame.
class MessengerApp : public QObject
{
    Q_OBJECT
public:
    // links may be nullptr (no deep links).
    MessengerApp(
        AppContext &context, QWidget *home, DeepLinkSource *links = nullptr, QObject *parent = nullptr);
    ~MessengerApp() override;

    MainWindow *window() const { return m_window.get(); }
    MessengerAppView *view() const { return m_view; }

    // Brings the window to the front (a later start of the program asks for it).
    void raiseWindow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppContext &m_context;
    std::unique_ptr<MainWindow> m_window;
    MessengerAppView *m_view;
};
