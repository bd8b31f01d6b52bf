/*
 * Shows the privacy switches, the choice of who may call and the way to the blocked contacts,
 * while the values themselves live in PrivacySettingsScreenView. A user's action goes to a method
 * of the view; when the view emits changed(), refresh() copies its values back into the controls.
 * The body is built anew only when loading begins or ends or the palette changes, and
 * m_builtLoaded remembers which of the two bodies, spinner or settings, is on screen.
 */
#include "profile/ui/privacy_settings_screen.h"

#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/material_switch.h"
#include "core/ui/widgets/progress_ring.h"
#include "core/ui/widgets/scroll_column.h"
#include "core/ui/widgets/settings_row.h"
#include "core/ui/widgets/themed_label.h"
#include "core/ui/widgets/top_app_bar.h"
#include "profile/ui/blocked_users_screen.h"
#include "profile/ui/privacy_settings_screen_view.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 720;

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    const ColorScheme &c = AppTheme::current().scheme();
    QLabel *label = themedLabel(text, TextStyle { 12, QFont::Bold, 1.1 }, c.primary, parent);
    label->setContentsMargins(8, 8, 8, 0);
    return label;
}

} // namespace

PrivacySettingsScreen::PrivacySettingsScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_view(new PrivacySettingsScreenView(context, this))
    , m_body(new QWidget(this))
{
    setObjectName(QStringLiteral("privacy"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new TopAppBar(context.locale().translate(QStringLiteral("privacy")), this));
    // The layout installs itself on m_body, so build() can fetch it back through layout() and cast
    // it to QVBoxLayout.
    new QVBoxLayout(m_body);
    m_body->layout()->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body, 1);

    // When the body on screen still fits the loading state, the values are updated in place, which
    // keeps the controls, their focus and the scroll position. With the spinner up m_builtLoaded
    // is false; once loading ends the comparison is false == true, so the settings are built. The
    // next change compares true with true and only refreshes.
    connect(m_view, &PrivacySettingsScreenView::changed, this, [this] {
        if (m_builtLoaded == !m_view->loading())
            refresh();
        else
            build();
    });
    connect(m_view, &PrivacySettingsScreenView::snack, this,
        [this](const QString &message, bool isError) { showSnack(this, message, isError); });
    // The body exists and both signals are connected before load() starts, because the coroutine
    // runs at once up to its first suspension and may already report something by then.
    build();
    detach(m_view->load(), QStringLiteral("PrivacySettingsScreen: load"));
}

// Replaces the whole body, with either the spinner or the settings. It can run many times, so what
// it creates belongs under m_body, and each control that refresh() fills needs its pointer reset
// here.
void PrivacySettingsScreen::build()
{
    clearLayout(m_body->layout());
    // The old controls go with the cleared layout. Null pointers keep refresh() off them, and they
    // stay null while the spinner shows.
    m_showOnline = m_readReceipts = m_anonymous = m_appLock = nullptr;
    m_allowCalls = nullptr;
    m_builtLoaded = !m_view->loading();
    auto *bodyLayout = static_cast<QVBoxLayout *>(m_body->layout());
    if (m_view->loading()) {
        auto *ring = new ProgressRing(32, m_body);
        ring->setObjectName(QStringLiteral("loadingIndicator"));
        bodyLayout->addWidget(ring, 0, Qt::AlignCenter);
        return;
    }

    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *holder = new QWidget(m_body);
    bodyLayout->addWidget(holder);
    QWidget *column = addScrollColumn(holder, kColumnWidth, QMargins(16, 8, 16, 32));
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    PrivacySettingsScreenView *view = m_view;

    // Makes a switch with its row and returns the switch for refresh() to fill. It captures by
    // reference, which holds only because it is called within build(); the handlers that outlive
    // it copy what they need.
    auto addSwitch = [&](const char *name, char16_t icon, const QString &title, const QString &text,
                         std::function<void(bool)> onToggle) {
        auto *toggle = new MaterialSwitch(column);
        toggle->setObjectName(QLatin1String(name));
        toggle->setAccessibleName(title);
        // clicked comes from the user or from click(), never from setChecked(), so filling in a
        // value from the view does not call the view's setter again.
        connect(toggle, &QAbstractButton::clicked, this, [onToggle](bool checked) { onToggle(checked); });
        // A tap on the row clicks the switch, so both ways flip it and run the same handler.
        auto *row = new SettingsRow(
            icon, title, text, toggle, [toggle] { toggle->click(); }, column);
        row->setObjectName(QLatin1String(name) + QStringLiteral("Row"));
        rows->addWidget(row);
        return toggle;
    };
    auto divider = [&] {
        rows->addSpacing(8);
        rows->addWidget(SettingsCard::divider(column));
        rows->addSpacing(8);
    };

    rows->addWidget(sectionTitle(QStringLiteral("ЛИЧНЫЕ ДАННЫЕ И СТАТУСЫ"), column));
    m_showOnline
        = addSwitch("showOnline", MaterialIcons::visibility, QStringLiteral("Показывать статус \"В сети\""),
            QStringLiteral("Если отключено, другие пользователи не увидят ваш статус активности."),
            [view](bool on) { view->setShowOnline(on); });
    m_readReceipts = addSwitch("showReadReceipts", MaterialIcons::doneAll,
        QStringLiteral("Отчеты о прочтении сообщений"),
        QStringLiteral("Собеседники не увидят двойные синие галочки, подтверждающие прочтение."),
        [view](bool on) { view->setShowReadReceipts(on); });

    // Each item carries the stored value as its data beside the visible label. The handler and
    // refresh() work with the data alone, so labels can be reworded or reordered freely.
    m_allowCalls = new QComboBox(column);
    m_allowCalls->setObjectName(QStringLiteral("allowCalls"));
    m_allowCalls->addItem(QStringLiteral("Все"), QString::fromLatin1(PrivacySettingsScreenView::kEveryone));
    m_allowCalls->addItem(QStringLiteral("Никто"), QString::fromLatin1(PrivacySettingsScreenView::kNobody));
    // activated is emitted for a user's choice only, not for setCurrentIndex(), and also when the
    // current item is picked again.
    connect(m_allowCalls, &QComboBox::activated, this,
        [this, view](int index) { view->setAllowCalls(m_allowCalls->itemData(index).toString()); });
    // The empty braces stand for no tap action: only the drop-down itself responds.
    auto *calls = new SettingsRow(MaterialIcons::call, QStringLiteral("Кто может мне звонить"),
        QStringLiteral("Ограничение входящих аудио и видеовызовов."), m_allowCalls, {}, column);
    calls->setObjectName(QStringLiteral("allowCallsRow"));
    rows->addWidget(calls);

    divider();
    rows->addWidget(sectionTitle(QStringLiteral("АНОНИМНОСТЬ"), column));
    m_anonymous = addSwitch("anonymous", MaterialIcons::visibilityOff, QStringLiteral("Анонимный режим"),
        QStringLiteral("Скрывает имя, фото и статус \"В сети\". Вам нельзя будет позвонить."),
        [view](bool on) { view->setAnonymous(on); });

    divider();
    rows->addWidget(sectionTitle(QStringLiteral("БЕЗОПАСНОСТЬ И МОДЕРАЦИЯ"), column));
    auto *blocked = new SettingsRow(
        MaterialIcons::block, QStringLiteral("Заблокированные контакты"),
        QStringLiteral("Список всех заблокированных вами пользователей"), SettingsRow::chevron(column),
        [this] { openBlockedUsers(); }, column);
    blocked->setObjectName(QStringLiteral("blockedUsers"));
    blocked->setAccentColor(c.error);
    rows->addWidget(blocked);

    divider();
    rows->addWidget(sectionTitle(m_context.locale().translate(QStringLiteral("security")).toUpper(), column));
    // Unlike the other switches, this one starts a coroutine. The switch has already flipped when
    // it begins, so until the next refresh() it may differ from isAppLocked().
    m_appLock = addSwitch("appLock", MaterialIcons::lock,
        m_context.locale().translate(QStringLiteral("app_lock_biometric")),
        m_context.locale().translate(QStringLiteral("app_lock_desc")), [view](bool on) {
            detach(view->toggleAppLock(on), QStringLiteral("PrivacySettingsScreen: app lock"));
        });
    rows->addStretch(1);
    // The new controls hold no values yet; this fills them before they are first painted.
    refresh();
}

// Copies the view's values into the existing controls without setting off their handlers. A new
// switch needs an entry in this list, or it will keep its initial state whatever the view holds.
void PrivacySettingsScreen::refresh()
{
    // One pointer stands for all five, since build() sets them together and clears them together.
    if (!m_showOnline)
        return;
    for (auto [toggle, on] :
        { std::pair { m_showOnline, m_view->showOnline() }, { m_readReceipts, m_view->showReadReceipts() },
            { m_anonymous, m_view->isAnonymous() }, { m_appLock, m_view->isAppLocked() } }) {
        // The blocker lives for one turn of the loop, so each switch is silent only while its own
        // value is written.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
    }
    const QSignalBlocker quiet(m_allowCalls);
    // findData() gives -1 for a value that is neither of the two items, and the box then shows no
    // selection instead of a wrong one.
    m_allowCalls->setCurrentIndex(m_allowCalls->findData(m_view->allowCalls()));
}

void PrivacySettingsScreen::openBlockedUsers()
{
    // Detached, so opening the page does not wait for the vibration to finish.
    detach(hapticConfirm(), QStringLiteral("PrivacySettingsScreen: haptic"));
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(new BlockedUsersScreen(m_context));
}

// The rebuild is queued so that it runs after the palette change has been delivered, not while Qt
// is still passing it to the very children that would be removed. A queued call is dropped if the
// screen is destroyed first. The spinner body is left as it is.
void PrivacySettingsScreen::changeEvent(QEvent *event)
{
    // The colours are taken when the body is built.
    if (event->type() == QEvent::PaletteChange && m_builtLoaded)
        QMetaObject::invokeMethod(
            this, [this] { build(); }, Qt::QueuedConnection);
    QWidget::changeEvent(event);
}

// The background colour is read at each paint, so it follows the theme without a rebuild.
void PrivacySettingsScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current().pageBackground());
}
