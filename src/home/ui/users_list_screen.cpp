#include "home/ui/users_list_screen.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/letter_avatar.h"
#include "core/ui/widgets/themed_label.h"

#include <QLabel>
#include <QPainter>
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
    qint64 myId, QString myName, std::optional<QString> myAvatarUrl, QWidget *parent)
    : QWidget(parent)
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
    column->addStretch(1);
}

void UsersListScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current().pageBackground());
}
