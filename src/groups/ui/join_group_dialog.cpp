/*
 * Builds the whole dialog once, in the constructor, from the group's JSON and its join method.
 * lookOf turns the method into a sentence, a button label and two flags, and the constructor adds
 * the password field or leaves out the join button accordingly. A press of the button or Enter in
 * the password field hands the dialog and the typed password to the caller's onJoin, which decides
 * what happens next; the dialog does not close itself after a join.
 */
#include "groups/ui/join_group_dialog.h"

#include "core/net/json_util.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/themed_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// What one join method changes in the dialog. An empty text means no explanatory line, and closed
// means no join button, so button is then left empty.
struct MethodLook
{
    QString text;
    bool password = false;
    bool closed = false;
    QString button;
};

// Maps the server's method string to its look. For example, "password" gives the prompt, password
// = true and the usual join label, so the constructor adds the field; "by_request" differs from
// "open" only in its words.
MethodLook lookOf(const QString &method)
{
    if (method == QLatin1String("open"))
        return { QStringLiteral("Эта группа открыта для свободного вступления."), false, false, QStringLiteral("Вступить") };
    if (method == QLatin1String("by_request"))
        return { QStringLiteral("Вступление в эту группу возможно только после одобрения заявки администратором."),
            false, false, QStringLiteral("Подать заявку") };
    if (method == QLatin1String("password"))
        return { QStringLiteral("Для вступления необходимо ввести пароль:"), true, false, QStringLiteral("Вступить") };
    if (method == QLatin1String("invite_only"))
        return { QStringLiteral("Вступление в эту группу ограничено."), false, true, QString() };
    // An unknown method still offers the plain join button, with no explanation, rather than
    // shutting the user out.
    return { QString(), false, false, QStringLiteral("Вступить") };
}

} // namespace

JoinGroupDialog::JoinGroupDialog(JoinGroupDialogArguments arguments, QWidget *parent)
    : QWidget(parent)
    , m_arguments(std::move(arguments))
    , m_joinMethod(json::textOr(m_arguments.group, QLatin1StringView("join_method"), QStringLiteral("open")))
{
    setObjectName(QString(JoinGroupDialogRoute::name));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    const QJsonObject &group = m_arguments.group;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Everything the group says about itself is plain text: a name with
    // markup shows its angle brackets.
    QLabel *title = themedLabel(json::textOr(group, QLatin1StringView("name"), QStringLiteral("Вступление")),
        theme.text().headlineSmall, c.onSurface, this);
    title->setObjectName(QStringLiteral("groupTitle"));
    title->setTextFormat(Qt::PlainText);
    column->addWidget(title);
    column->addSpacing(12);
    QLabel *description = themedLabel(json::textOr(group, QLatin1StringView("description"),
                                          QStringLiteral("Публичный ресурс мессенджера Velmora")),
        theme.text().bodyMedium, c.onSurfaceVariant, this);
    description->setObjectName(QStringLiteral("groupDescription"));
    description->setTextFormat(Qt::PlainText);
    column->addWidget(description);
    column->addSpacing(16);

    const MethodLook look = lookOf(m_joinMethod);
    if (!look.text.isEmpty()) {
        TextStyle style = theme.text().bodyMedium;
        if (look.closed)
            style.weight = QFont::Bold;
        // fromRgb ignores the alpha byte, so the six-digit value gives an opaque red. The red and
        // the bold weight are kept for the closed case.
        QLabel *text = themedLabel(look.text, style, look.closed ? QColor::fromRgb(0xF44336) : c.onSurface, this);
        text->setObjectName(QStringLiteral("joinMethodText"));
        text->setTextFormat(Qt::PlainText);
        column->addWidget(text);
    }
    if (look.password) {
        column->addSpacing(8);
        m_password = new FormTextField(this);
        m_password->setObjectName(QStringLiteral("joinPassword"));
        m_password->setLabel(QStringLiteral("Пароль"));
        m_password->editor()->setEchoMode(QLineEdit::Password);
        column->addWidget(m_password);
    }
    column->addSpacing(16);

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancel
        = dialogButton(buttons, QStringLiteral("Отмена"), QStringLiteral("cancel"), MaterialButton::Style::text, this);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this);
    });
    // For a closed group the dialog ends with the cancel button. m_join stays null, so users of
    // joinButton() must check for that.
    if (look.closed)
        return;
    m_join = dialogButton(buttons, look.button, QStringLiteral("join"), MaterialButton::Style::filled, this);
    // The button stays pressable while a request runs: each press is a
    // request of its own.
    const auto join = [this] {
        // Methods without a password have no field, and onJoin then gets an empty string. The
        // dialog passes itself along so that the handler can act on it, for instance to close it.
        if (m_arguments.onJoin)
            m_arguments.onJoin(this, m_password ? m_password->text() : QString());
    };
    connect(m_join, &QAbstractButton::clicked, this, join);
    // Enter in the field runs the same lambda as the button, so both ways send the same values.
    if (m_password)
        connect(m_password, &FormTextField::submitted, this, join);
}

QSize JoinGroupDialog::sizeHint() const
{
    // Fixes the preferred width at 380 and leaves the height to the layout, which varies with the
    // optional text and password field.
    return { 380, QWidget::sizeHint().height() };
}
