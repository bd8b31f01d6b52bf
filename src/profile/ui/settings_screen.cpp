#include "profile/ui/settings_screen.h"

#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/settings/desktop_settings_screen.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/haptics.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/scroll_column.h"
#include "core/ui/widgets/settings_row.h"
#include "core/ui/widgets/themed_label.h"
#include "profile/ui/change_password_dialog.h"
#include "profile/ui/data_management_screen.h"
#include "profile/ui/settings_screen_view.h"
#include "security/local_sign_out.h"
#include "security/ui/recovery_methods_screen.h"
#include "security/ui/sessions_screen.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

SettingsScreen::SettingsScreen(
    AppContext &context, qint64 myId, QString myName, std::function<void()> onLogout, QWidget *parent)
    : QWidget(parent)
    , m_view(new SettingsScreenView(context, myId, std::move(myName), std::move(onLogout), this))
    , m_content(new QWidget(this))
{
    setObjectName(QStringLiteral("settings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    connect(m_view, &SettingsScreenView::changed, this, &SettingsScreen::queueBuild);
    build();
}

void SettingsScreen::queueBuild()
{
    if (m_buildQueued)
        return;
    m_buildQueued = true;
    QTimer::singleShot(0, this, [this] { build(); });
}

void SettingsScreen::open(QWidget *page)
{
    detach(hapticConfirm(), QStringLiteral("SettingsScreen: haptic"));
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(page);
    else
        delete page;
}

void SettingsScreen::build()
{
    m_buildQueued = false;
    delete m_content->layout();
    qDeleteAll(m_content->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));

    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    SettingsScreenView *view = m_view;
    auto text = [view](const char *key) { return view->text(QLatin1String(key)); };

    QWidget *column = addScrollColumn(m_content, 960, QMargins(24, 56, 24, 60));
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);

    TextStyle nameStyle = theme.text().headlineMedium;
    nameStyle.weight = QFont::Bold;
    QLabel *name = themedLabel(view->myName(), nameStyle, c.onSurface, column);
    name->setObjectName(QStringLiteral("myNameLabel"));
    name->setAlignment(Qt::AlignHCenter);
    rows->addWidget(name);
    rows->addSpacing(12);

    // The security card: the entries whose pages exist, in their fixed order.
    TextStyle headerStyle { 11.5, QFont::Bold, 1.1 };
    QLabel *header = themedLabel(text("security_privacy_header").toUpper(), headerStyle, c.primary, column);
    header->setObjectName(QStringLiteral("securityHeader"));
    header->setContentsMargins(8, 0, 8, 0);
    rows->addWidget(header);
    auto *card = new SettingsCard(column);
    card->setObjectName(QStringLiteral("securityCard"));
    auto *entries = new QVBoxLayout(card);
    entries->setContentsMargins(0, 6, 0, 6);
    entries->setSpacing(0);
    AppContext *context = &view->context();
    const LifeGuard guard(this);
    auto addEntry
        = [&](const char *key, char16_t icon, const QString &subtitle, std::function<QWidget *()> makePage) {
              if (entries->count() > 0)
                  entries->addWidget(SettingsCard::divider(card));
              auto *row = new SettingsRow(
                  icon, text(key), subtitle, SettingsRow::chevron(card),
                  [this, guard, makePage = std::move(makePage)] {
                      if (guard.alive())
                          open(makePage());
                  },
                  card);
              row->setObjectName(QString::fromLatin1(key));
              entries->addWidget(row);
          };
    addEntry("recovery_methods", MaterialIcons::key, QString(),
        [context] { return new RecoveryMethodsScreen(*context); });
    addEntry("active_sessions", MaterialIcons::devices, QString(),
        [context] { return new SessionsScreen(*context); });
    addEntry("data_management", MaterialIcons::storage, text("data_management_desc"),
        [context] { return new DataManagementScreen(*context); });
    addEntry("desktop_header", MaterialIcons::desktopWindows, QString(),
        [context] { return new DesktopSettingsScreen(*context); });
    {
        entries->addWidget(SettingsCard::divider(card));
        auto *row = new SettingsRow(
            MaterialIcons::lock, text("change_password_title"), QString(), SettingsRow::chevron(card),
            [this, guard] {
                if (!guard.alive())
                    return;
                detach(hapticConfirm(), QStringLiteral("SettingsScreen: haptic"));
                detach(showChangePasswordDialog(), QStringLiteral("SettingsScreen: password dialog"));
            },
            card);
        row->setObjectName(QStringLiteral("change_password_title"));
        entries->addWidget(row);
    }
    rows->addWidget(card);
    rows->addSpacing(24);

    auto *logout = new MaterialButton(text("logout"), MaterialButton::Style::tonal, column);
    logout->setObjectName(QStringLiteral("logout"));
    logout->setIconGlyph(MaterialIcons::logout);
    logout->setAccentColor(c.error);
    connect(logout, &QAbstractButton::clicked, this, &SettingsScreen::logout);
    rows->addWidget(logout, 0, Qt::AlignHCenter);
    rows->addStretch(1);

    // A small round back button over the content, top left.
    auto *back = new IconButton(MaterialIcons::arrowBack, m_content);
    back->setObjectName(QStringLiteral("backButton"));
    back->setColor(c.onSurface);
    back->move(16, 8);
    back->raise();
    connect(back, &QAbstractButton::clicked, this, [this] {
        detach(hapticConfirm(), QStringLiteral("SettingsScreen: haptic"));
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
}

void SettingsScreen::logout()
{
    detach(hapticAlert(), QStringLiteral("SettingsScreen: haptic"));
    AppContext &context = m_view->context();
    signOutLocally(context);
    // A copy: the home screen's sign-out may take this page away.
    if (const std::function<void()> onLogout = m_view->onLogout())
        onLogout();
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(context.screens().create<LoginRoute>());
}

void SettingsScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        queueBuild();
    QWidget::changeEvent(event);
}

void SettingsScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current().pageBackground());
}

QCoro::Task<void> SettingsScreen::showChangePasswordDialog()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    auto *dialog = new ChangePasswordDialog(m_view->context().locale());
    SettingsScreenView *view = m_view;
    connect(dialog, &ChangePasswordDialog::saveRequested, view,
        [view, dialog](const QString &oldPassword, const QString &newPassword) {
            detach(view->savePasswordChange(dialog, oldPassword, newPassword),
                QStringLiteral("SettingsScreen: password change"));
        });
    co_await navigator->showDialog(dialog, true);
}
