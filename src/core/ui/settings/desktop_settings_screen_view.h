#pragma once

#include <QWidget>

class DesktopSettingsScreen;
class QVBoxLayout;

// The content of the desktop settings page; rebuilt whenever the settings or
// the language change.
class DesktopSettingsScreenView : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopSettingsScreenView(DesktopSettingsScreen *screen);

    void build();

protected:
    void changeEvent(QEvent *event) override;

private:
    DesktopSettingsScreen *m_screen;
    QVBoxLayout *m_column = nullptr;
    bool m_buildQueued = false;
};
