/*
 * Builds one of two layouts from the kind, and paintEvent chooses the background by the same kind,
 * so the two have to agree on it. The title goes into the top bar or the heading, while the
 * arguments are only stored for the getter.
 */
#include "home/ui/stand_in_screen.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/themed_label.h"
#include "core/ui/widgets/top_app_bar.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

StandInScreen::StandInScreen(
    const QString &screenType, const QString &title, Kind kind, std::any arguments, QWidget *parent)
    : QWidget(parent)
    , m_screenType(screenType)
    , m_title(title)
    , m_kind(kind)
    , m_arguments(std::move(arguments))
{
    setObjectName(screenType);
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    if (kind == Kind::page) {
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new TopAppBar(title, this));
        // The stretch takes the spare height, which holds the bar at the top.
        column->addStretch(1);
        // Returning here keeps the dialog's minimum width, margins, heading and button off a page.
        return;
    }
    setAttribute(Qt::WA_StyledBackground);
    setMinimumWidth(300);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    TextStyle titleStyle = theme.text().headlineSmall;
    QLabel *heading = themedLabel(title, titleStyle, theme.scheme().onSurface, this);
    heading->setObjectName(QStringLiteral("topBarTitle"));
    column->addWidget(heading);
    auto *close = new MaterialButton(QStringLiteral("Закрыть"), MaterialButton::Style::text, this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        // The navigator is looked up at the click, not at construction, so a parent given later
        // still counts. Without one the click does nothing.
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this);
    });
    // The alignment keeps the button at its own width instead of stretching it across the column.
    column->addWidget(close, 0, Qt::AlignRight);
}

void StandInScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const AppTheme &theme = AppTheme::current();
    if (m_kind == Kind::page) {
        p.fillRect(rect(), theme.pageBackground());
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.scheme().surfaceContainerHigh);
    // The corners outside the 28-pixel radius are left unpainted, unlike a page, which fills its
    // whole rectangle.
    p.drawRoundedRect(QRectF(rect()), 28, 28);
}
