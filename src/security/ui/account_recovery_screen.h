#pragma once

#include <QWidget>

class AccountRecoveryScreenView;
class AppContext;
class FormTextField;
class IconButton;
class MaterialButton;
class QLabel;
class QPlainTextEdit;
class TopAppBar;

// The page on which a user who lost the password sets a new one with the
// recovery phrase and gets the private key back. Opened by the login screen's
// "forgot_password"; its state and operations are in AccountRecoveryScreenView.
class AccountRecoveryScreen : public QWidget
{
    Q_OBJECT
public:
    explicit AccountRecoveryScreen(AppContext &context, QWidget *parent = nullptr);

    AccountRecoveryScreenView *view() const { return m_view; }

    static constexpr int kEntranceMs = 600;
    static constexpr int kEntranceOffset = 30;

    // Shows the view's state and texts.
    void build();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void startEntrance();

    AccountRecoveryScreenView *m_view;
    TopAppBar *m_bar = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_description = nullptr;
    FormTextField *m_handleField = nullptr;
    QLabel *m_phraseLabel = nullptr;
    QPlainTextEdit *m_phraseField = nullptr;
    MaterialButton *m_importButton = nullptr;
    MaterialButton *m_friendsButton = nullptr;
    FormTextField *m_passwordField = nullptr;
    IconButton *m_passwordToggle = nullptr;
    MaterialButton *m_recoverButton = nullptr;
    bool m_entered = false;
};
