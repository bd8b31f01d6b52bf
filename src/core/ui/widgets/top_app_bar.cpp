#include "core/ui/widgets/top_app_bar.h"

#include "core/ui/navigation/close_request.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

TopAppBar::TopAppBar(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_back(new IconButton(MaterialIcons::arrowBack, this))
    , m_title(new QLabel(title, this))
{
    setFixedHeight(kHeight);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAccessibleName(QStringLiteral("back"));
    m_back->hide();
    m_title->setObjectName(QStringLiteral("topBarTitle"));
    // Titles often hold names from the server: shown as they are, never as markup.
    m_title->setTextFormat(Qt::PlainText);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 16, 0);
    layout->setSpacing(4);
    layout->addWidget(m_back);
    layout->addSpacing(4);
    layout->addWidget(m_title, 1);
    connect(m_back, &QAbstractButton::clicked, this, [this] { requestClose(this); });
    restyle();
}

void TopAppBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString TopAppBar::title() const
{
    return m_title->text();
}

void TopAppBar::showEvent(QShowEvent *event)
{
    // Whether there is a page to go back to is known only once the page is on
    // a stack; a pane that shows the page beside others closes it itself.
    bool canGoBack = hasClosingPane(this);
    if (Navigator *navigator = Navigator::of(this)) {
        const QList<QWidget *> pages = navigator->pages();
        for (int i = 1; i < pages.size(); ++i)
            canGoBack = canGoBack || pages[i] == this || pages[i]->isAncestorOf(this);
    }
    m_back->setVisible(canGoBack);
    QWidget::showEvent(event);
}

void TopAppBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        restyle();
    QWidget::changeEvent(event);
}

void TopAppBar::restyle()
{
    const AppTheme &theme = AppTheme::current();
    m_title->setFont(AppTheme::font(theme.text().titleLarge));
    setTextColor(m_title, theme.scheme().onSurface);
}
