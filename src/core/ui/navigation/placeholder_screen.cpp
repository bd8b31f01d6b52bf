#include "core/ui/navigation/placeholder_screen.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/top_app_bar.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString &screenName, QWidget *parent)
    : QWidget(parent)
    , m_screenName(screenName)
{
    setObjectName(screenName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Its back button is the way out of a placeholder pushed on another page.
    layout->addWidget(new TopAppBar(QString(), this));
    auto *label = new QLabel(screenName, this);
    label->setFont(AppTheme::font(AppTheme::current().text().headlineSmall));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
