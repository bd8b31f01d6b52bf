#pragma once

#include <QWidget>

class Navigator;

// The client's one window: "Velmora", 1280 x 720 at (10, 10). Its navigator
// holds every screen, dialog, bottom sheet and snack bar, and becomes the
// root navigator (navigatorKey).
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    Navigator *navigator() const { return m_navigator; }

private:
    Navigator *m_navigator;
};
