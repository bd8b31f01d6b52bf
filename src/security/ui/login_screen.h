#pragma once

#include <QWidget>

class AppContext;
class LoginScreenView;

// The screen of a client without a session: sign-in and registration on one
// form. Its state and operations are in LoginScreenView.
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LoginScreen(AppContext &context, QWidget *parent = nullptr);

    LoginScreenView *view() const { return m_view; }

private:
    LoginScreenView *m_view;
};
