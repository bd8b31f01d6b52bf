/*
 * Builds a plain page from a title and the address it was given, and leaves through the navigator
 * on Escape. Nothing is fetched here.
 */
#include "media/ui/instant_view_screen.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "media/media_routes.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

InstantViewScreen::InstantViewScreen(QString url, QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
{
    setObjectName(QString(InstantViewRoute::name));
    // Without a focus policy the widget could not take keyboard focus by tab or click, and Escape
    // would not arrive.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *title = new QLabel(QStringLiteral("Instant View"), this);
    title->setFont(AppTheme::font(AppTheme::current().text().headlineSmall));
    auto *address = new QLabel(m_url, this);
    address->setObjectName(QStringLiteral("instantViewUrl"));
    address->setWordWrap(true);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(title);
    layout->addWidget(address);
    layout->addStretch();
}

void InstantViewScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
        // Escape counts as handled even when no navigator was found.
        return;
    }
    // The base class ignores keys it does not use, which lets them travel on to the parent widget.
    QWidget::keyPressEvent(event);
}
