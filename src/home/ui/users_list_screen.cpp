#include "home/ui/users_list_screen.h"

#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/app/settings_screen_arguments.h"
#include "core/async/detach.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/haptics.h"
#include "core/ui/widgets/letter_avatar.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/themed_label.h"
#include "security/local_sign_out.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The user's letter avatar, large.
class AvatarCircle : public QWidget
{
public:
    AvatarCircle(const QString &name, QWidget *parent)
        : QWidget(parent)
        , m_name(name)
    {
        setFixedSize(96, 96);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintLetterAvatar(p, QRectF(rect()), m_name);
    }

private:
    QString m_name;
};

} // namespace

UsersListScreen::UsersListScreen(
    AppContext &context, qint64 myId, QString myName, std::optional<QString> myAvatarUrl, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_myId(myId)
    , m_myName(std::move(myName))
    , m_myAvatarUrl(std::move(myAvatarUrl))
{
    setObjectName(QStringLiteral("UsersListScreen"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new AvatarCircle(m_myName, this), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    TextStyle nameStyle = theme.text().headlineMedium;
    nameStyle.weight = QFont::Bold;
    QLabel *name = themedLabel(m_myName, nameStyle, c.onSurface, this);
    name->setObjectName(QStringLiteral("myNameLabel"));
    name->setAlignment(Qt::AlignHCenter);
    column->addWidget(name);
    QLabel *note = themedLabel(QStringLiteral("Список чатов появится здесь в следующей версии."),
        theme.text().bodyLarge, c.onSurfaceVariant, this);
    note->setObjectName(QStringLiteral("chatListNote"));
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    column->addSpacing(16);
    auto *settings = new MaterialButton(
        context.locale().translate(QStringLiteral("settings")), MaterialButton::Style::tonal, this);
    settings->setObjectName(QStringLiteral("openSettingsButton"));
    settings->setIconGlyph(MaterialIcons::settings);
    connect(settings, &QAbstractButton::clicked, this, &UsersListScreen::openSettings);
    column->addWidget(settings, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void UsersListScreen::openSettings()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    detach(hapticConfirm(), QStringLiteral("UsersListScreen: haptic"));
    QPointer<UsersListScreen> self = this;
    const SettingsScreenArguments arguments { m_myId, m_myName, [self] {
                                                 if (self)
                                                     self->logout();
                                             } };
    navigator->push(m_context.screens().create(QStringLiteral("SettingsScreen"), arguments.toMap()));
}

void UsersListScreen::logout()
{
    detach(hapticAlert(), QStringLiteral("UsersListScreen: haptic"));
    signOutLocally(m_context);
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(m_context.screens().create(QStringLiteral("LoginScreen")));
}

void UsersListScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current().pageBackground());
}
