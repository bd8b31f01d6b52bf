#pragma once

#include <QPixmap>
#include <QWidget>

class AppContext;
class FormTextField;
class GlassPanel;
class IconButton;
class LoginScreenView;
class MaterialButton;
class QCheckBox;
class QLabel;

// The screen of a client without a session: sign-in and registration on one
// form. Its state and operations are in LoginScreenView; the screen holds the
// widgets, hands the typed texts to the view and shows its state.
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LoginScreen(AppContext &context, QWidget *parent = nullptr);

    LoginScreenView *view() const { return m_view; }
    // Shows the view's current state in the widgets.
    void build();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void createWidgets();
    void restyle();
    void resetForm();
    void showValidation();
    void dropFocus();
    void onPasswordSubmitted();
    void placeLanguageButton();

    AppContext &m_context;
    LoginScreenView *m_view;
    bool m_restyling = false;

    QPixmap m_wallpaper;
    QString m_wallpaperFile; // to be read at the next paint
    IconButton *m_languageButton = nullptr;
    QWidget *m_illustration = nullptr;
    QLabel *m_title = nullptr;
    GlassPanel *m_card = nullptr;
    FormTextField *m_usernameField = nullptr;
    FormTextField *m_handleField = nullptr;
    FormTextField *m_passwordField = nullptr;
    IconButton *m_passwordToggle = nullptr;
    QWidget *m_captchaRow = nullptr;
    FormTextField *m_captchaField = nullptr;
    IconButton *m_captchaRefresh = nullptr;
    QWidget *m_termsRow = nullptr;
    QCheckBox *m_termsCheck = nullptr;
    QLabel *m_termsLabel = nullptr;
    QWidget *m_lockoutBanner = nullptr;
    QLabel *m_lockoutText = nullptr;
    MaterialButton *m_submitButton = nullptr;
    MaterialButton *m_forgotButton = nullptr;
    MaterialButton *m_toggleButton = nullptr;
};
