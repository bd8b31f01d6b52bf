#pragma once

#include <QWidget>

class AppContext;
class MaterialSwitch;
class PrivacySettingsScreenView;
class QComboBox;

// The page "privacy": who sees the user online, read receipts, who may call,
// anonymous mode, the way to the blocked contacts, and the app lock. Its
// state and operations are in PrivacySettingsScreenView.
class PrivacySettingsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit PrivacySettingsScreen(AppContext &context, QWidget *parent = nullptr);

    PrivacySettingsScreenView *view() const { return m_view; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The whole body again: after loading and after a theme change.
    void build();
    // The controls follow the view's values, without a rebuild.
    void refresh();
    void openBlockedUsers();

    AppContext &m_context;
    PrivacySettingsScreenView *m_view;
    QWidget *m_body;
    bool m_builtLoaded = false;
    MaterialSwitch *m_showOnline = nullptr;
    MaterialSwitch *m_readReceipts = nullptr;
    QComboBox *m_allowCalls = nullptr;
    MaterialSwitch *m_anonymous = nullptr;
    MaterialSwitch *m_appLock = nullptr;
};
