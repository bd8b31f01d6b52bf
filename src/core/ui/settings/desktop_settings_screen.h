#pragma once

#include <QWidget>

class DesktopSettingsScreenView;
class TopAppBar;

// The page of desktop settings (Enter sends, swapped panels, panel sizes),
// opened from the settings.
class DesktopSettingsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopSettingsScreen(QWidget *parent = nullptr);

    DesktopSettingsScreenView *view() const { return m_view; }
    // Expands the chat list and restores the default panel widths, then says so.
    void resetPanels();

private:
    void retranslate();

    TopAppBar *m_bar;
    DesktopSettingsScreenView *m_view;
};
