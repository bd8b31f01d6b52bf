/*
 * Builds a message's menu from the items it is given and closes with the chosen one. Items become
 * lines in the order of the list, except a react item, which becomes a row of emoji buttons. Each
 * click packs its action with valueOf() and passes through choose() to the navigator as the
 * overlay's result; actionOf() unpacks that result, so the two must agree on its layout.
 */
#include "conversation/ui/message_list_menu_sheet.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

char16_t iconOf(MessageListView::MenuAction action)
{
    using A = MessageListView::MenuAction;
    switch (action) {
    case A::reply:
        return MaterialIcons::reply;
    case A::edit:
        return MaterialIcons::edit;
    case A::copyText:
        return MaterialIcons::contentCopy;
    case A::pin:
    case A::unpin:
        return MaterialIcons::pushPin;
    case A::selectSeveral:
        return MaterialIcons::checkCircle;
    case A::remove:
        return MaterialIcons::deleteOutline;
    // Reactions are drawn as emoji buttons and never reach a MenuLine, so they have no icon and
    // fall through to 0.
    case A::react:
        break;
    }
    return 0;
}

// One line of the menu: an icon and a label, the whole line clickable.
class MenuLine : public QPushButton
{
public:
    MenuLine(char16_t icon, const QString &text, const QColor &color, QWidget *parent)
        : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        // A QPushButton sizes itself by its own text and icon, not by the layout inside it, so the
        // line's height has to be set here.
        setMinimumHeight(48);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(16);
        auto *glyph = new IconLabel(icon, 22, this);
        glyph->setColor(color);
        row->addWidget(glyph);
        auto *label = new QLabel(text, this);
        label->setFont(AppTheme::font(AppTheme::current().text().bodyLarge));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
        row->addWidget(label, 1);
        // The visible text belongs to the child label and the button's own stays empty, so
        // assistive tools need the name set explicitly.
        setAccessibleName(text);
        setText(QString());
        setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 12px; text-align: left; }"
                                     "QPushButton:hover { background: rgba(128, 128, 128, 40); }"));
    }
};

} // namespace

MessageListMenuSheet::MessageListMenuSheet(const QList<MessageListView::MenuItem> &items, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("messageMenuSheet"));
    const ColorScheme &c = AppTheme::current().scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 16);
    column->setSpacing(2);
    for (const MessageListView::MenuItem &item : items) {
        // A react item takes its place in the list's order but yields the whole emoji row; its
        // label and destructive flag are not used.
        if (item.action == MessageListView::MenuAction::react) {
            auto *reactions = new QHBoxLayout;
            reactions->setSpacing(4);
            for (const QString &emoji : MessageListView::reactions()) {
                auto *button = new QPushButton(emoji, this);
                button->setObjectName(QStringLiteral("reaction"));
                button->setAccessibleName(emoji);
                button->setFlat(true);
                button->setFixedSize(44, 44);
                QFont font = button->font();
                font.setPixelSize(24);
                button->setFont(font);
                button->setCursor(Qt::PointingHandCursor);
                // The radius is half of the fixed 44 px side, which makes the hover background a
                // circle; change both together.
                button->setStyleSheet(
                    QStringLiteral("QPushButton { border: none; border-radius: 22px; }"
                                   "QPushButton:hover { background: rgba(128, 128, 128, 40); }"));
                // The emoji is captured by value, because the loop's reference is gone by the time
                // of the click.
                connect(button, &QPushButton::clicked, this,
                    [this, emoji] { choose(valueOf(MessageListView::MenuAction::react, emoji)); });
                reactions->addWidget(button);
            }
            reactions->addStretch();
            column->addLayout(reactions);
            column->addSpacing(6);
            continue;
        }
        const QColor color = item.destructive ? c.error : c.onSurface;
        auto *line = new MenuLine(iconOf(item.action), item.label, color, this);
        line->setObjectName(QStringLiteral("menuItem"));
        // Copied out of the item so that the click handler does not depend on the caller's list
        // still existing.
        const MessageListView::MenuAction action = item.action;
        connect(line, &QPushButton::clicked, this, [this, action] { choose(valueOf(action)); });
        column->addWidget(line);
    }
}

// Packs a list of two: the action as an int, then the emoji, which stays empty for anything but a
// reaction.
QVariant MessageListMenuSheet::valueOf(MessageListView::MenuAction action, const QString &emoji)
{
    return QVariantList { int(action), emoji };
}

// Reads the parts in the order valueOf() wrote them; `emoji` may be null when the caller does not
// need it. A value that holds no list gives 0 cast to an action and an empty emoji, not an error,
// so a caller must tell "nothing chosen" apart before asking.
MessageListView::MenuAction MessageListMenuSheet::actionOf(const QVariant &value, QString *emoji)
{
    const QVariantList parts = value.toList();
    if (emoji)
        *emoji = parts.value(1).toString();
    return MessageListView::MenuAction(parts.value(0).toInt());
}

// Every choice ends here. Without a navigator around the sheet the choice is dropped and the sheet
// stays.
void MessageListMenuSheet::choose(const QVariant &value)
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this, value);
}
