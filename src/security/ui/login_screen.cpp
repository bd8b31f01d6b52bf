#include "security/ui/login_screen.h"

#include "security/ui/login_screen_view.h"

#include <QVBoxLayout>

LoginScreen::LoginScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new LoginScreenView(context, this);
    layout->addWidget(m_view);
}
