#pragma once

#include <QWidget>

class AppContext;
class DesktopSettingsScreenView;
class QVBoxLayout;
class TopAppBar;

// The page of desktop settings (Enter sends, swapped panels, panel sizes),
// opened from the settings. Its state and operations are in
// DesktopSettingsScreenView; the page rebuilds its content whenever the view
// changes or the palette does.
class DesktopSettingsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopSettingsScreen(AppContext &context, QWidget *parent = nullptr);

    DesktopSettingsScreenView *view() const { return m_view; }
    // Shows the current state in the widgets.
    void build();

protected:
    void changeEvent(QEvent *event) override;

private:
    void queueBuild();

    DesktopSettingsScreenView *m_view;
    TopAppBar *m_bar;
    QWidget *m_content;
    bool m_buildQueued = false;
};
