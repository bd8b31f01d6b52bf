/*
 * Builds the desktop settings page from the state of its view object and passes clicks back to it.
 * A click on a row or switch calls a setter of the view, which writes the settings; the view's
 * changed() signal then queues a rebuild that reads the new state. The bar and the content widget
 * stay for the life of the page, while build() throws away and recreates what lies inside the
 * content widget. Nothing outside build() may therefore keep a pointer to a row or switch.
 */
#include "core/ui/settings/desktop_settings_screen.h"

#include "core/async/life_guard.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/settings/desktop_settings_screen_view.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/material_switch.h"
#include "core/ui/widgets/scroll_column.h"
#include "core/ui/widgets/settings_row.h"
#include "core/ui/widgets/themed_label.h"
#include "core/ui/widgets/top_app_bar.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// Clicks on the text belong to the row under it.
QLabel *label(const QString &content, const TextStyle &style, const QColor &color, QWidget *parent)
{
    QLabel *l = themedLabel(content, style, color, parent);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace

DesktopSettingsScreen::DesktopSettingsScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_view(new DesktopSettingsScreenView(context, this))
    , m_bar(new TopAppBar(QString(), this))
    , m_content(new QWidget(this))
{
    setObjectName(QStringLiteral("DesktopSettingsScreen"));
    m_content->setObjectName(QStringLiteral("desktopSettingsView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_content, 1);
    connect(m_view, &DesktopSettingsScreenView::changed, this, &DesktopSettingsScreen::queueBuild);
    connect(m_view, &DesktopSettingsScreenView::snack, this,
        [this](const QString &message) { showSnack(this, message); });
    // Called directly, so the page has its content before it is first shown; the changes connected
    // above go through the queue instead.
    build();
}

void DesktopSettingsScreen::queueBuild()
{
    // Merges changes: three signals before the timer fires lead to one build.
    if (m_buildQueued)
        return;
    m_buildQueued = true;
    // Rebuilt from the event loop: a change may come from one of the rows being replaced.
    QTimer::singleShot(0, this, [this] { build(); });
}

void DesktopSettingsScreen::build()
{
    // Cleared before the work starts, so that a change arriving during the build queues another
    // one instead of being lost.
    m_buildQueued = false;
    m_bar->setTitle(m_view->text(QStringLiteral("desktop_header")));
    // A widget holds one layout at a time, so the old one must go before a new one can be set.
    // Deleting a layout leaves its widgets alive, hence the next step.
    delete m_content->layout();
    // Direct children only: each deletes its own descendants, and a recursive list would still
    // hold pointers to those and delete them twice.
    qDeleteAll(m_content->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));

    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    DesktopSettingsScreenView *view = m_view;
    auto text = [view](const char *key) { return view->text(QLatin1String(key)); };

    QWidget *columnWidget = addScrollColumn(m_content, 800, QMargins(24, 8, 24, 24));

    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    TextStyle headerStyle { 11.5, QFont::Bold, 1.1 };
    QLabel *header = label(text("desktop_header").toUpper(), headerStyle, c.primary, columnWidget);
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setContentsMargins(8, 8, 8, 10);
    column->addWidget(header);

    auto *card = new SettingsCard(columnWidget);
    card->setObjectName(QStringLiteral("desktopCard"));
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 6, 0, 6);
    rows->setSpacing(0);

    // Adds a row whose object names derive from name: "swapPanels" gives "swapPanelsSwitch" and
    // "swapPanelsRow". The lambda captures by reference, so it must not be kept beyond this call
    // of build().
    auto addSwitchRow = [&](const char *name, char16_t icon, const char *titleKey, const char *subtitleKey,
                            bool on, void (DesktopSettingsScreenView::*apply)(bool)) {
        auto *toggle = new MaterialSwitch(card);
        toggle->setObjectName(QString::fromLatin1(name) + QStringLiteral("Switch"));
        // Set before the connection below; otherwise showing a stored "on" would emit toggled()
        // and write the setting back during the build.
        toggle->setChecked(on);
        connect(toggle, &QAbstractButton::toggled, view, apply);
        // A click on the row flips the switch, so both ways of clicking reach the setter through
        // the same toggled() signal.
        auto *row = new SettingsRow(
            icon, text(titleKey), text(subtitleKey), toggle, [toggle] { toggle->toggle(); }, card);
        row->setObjectName(QString::fromLatin1(name) + QStringLiteral("Row"));
        rows->addWidget(row);
    };
    addSwitchRow("sendWithEnter", MaterialIcons::keyboardReturn, "send_with_enter", "send_with_enter_desc",
        view->sendWithEnter(), &DesktopSettingsScreenView::setSendWithEnter);
    rows->addWidget(SettingsCard::divider(card));
    addSwitchRow("swapPanels", MaterialIcons::swapHoriz, "swap_panels", "swap_panels_desc",
        view->swapPanels(), &DesktopSettingsScreenView::setSwapPanels);
    rows->addWidget(SettingsCard::divider(card));

    auto *trailing = new IconLabel(MaterialIcons::restartAlt, 22, card);
    trailing->setColor(c.onSurfaceVariant);
    // The row's callback holds a plain pointer to the view, so it checks this guard before using
    // it.
    const LifeGuard viewAlive(view);
    auto *reset = new SettingsRow(
        MaterialIcons::verticalSplit, text("reset_panels"), QString(), trailing,
        [view, viewAlive] {
            if (viewAlive.alive())
                view->resetPanels();
        },
        card);
    reset->setObjectName(QStringLiteral("resetPanelsRow"));
    rows->addWidget(reset);
    column->addWidget(card);
    // Takes up the spare height, which keeps the card at the top of a tall window.
    column->addStretch(1);
}

void DesktopSettingsScreen::changeEvent(QEvent *event)
{
    // The build reads colours from the current scheme, so a new palette needs new widgets. It is
    // queued because the event may be delivered while the children are still being updated.
    if (event->type() == QEvent::PaletteChange)
        queueBuild();
    QWidget::changeEvent(event);
}
