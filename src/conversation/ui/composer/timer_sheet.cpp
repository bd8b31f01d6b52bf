/*
 * Lists the auto-delete choices of a chat, marks the one in force and applies the one clicked. A
 * row's index ties everything together: it selects the label, the icon and, for the first three
 * rows, the seconds, and choose receives it back on a click. The mark is worked out once, when the
 * sheet is built; a choice then closes the sheet.
 */
#include "conversation/ui/composer/timer_sheet.h"

#include "conversation/chat_provider.h"
#include "conversation/ui/composer/sheet_header.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr QRgb kBurnRed = 0xFFE53935;
// The row for one-time messages lies one past the end of kSeconds, so it must be told apart before
// that array is indexed.
constexpr int kBurn = 3;
constexpr qint64 kSeconds[] = { 0, 60, 3600 };
} // namespace

const QStringList &TimerSheet::labels()
{
    static const QStringList texts { QStringLiteral("Выключить"), QStringLiteral("1 Минута"),
        QStringLiteral("1 Час"), QStringLiteral("Сгорающее (после просмотра)") };
    return texts;
}

// One-time mode is tested first and hides any timer value. Otherwise 3600 gives row 2, while a
// value outside the list, such as 120, gives -1 and no row is marked.
int TimerSheet::currentChoice(const ChatProvider &chat)
{
    if (chat.oneTimeMode())
        return kBurn;
    for (int i = 0; i < 3; ++i) {
        if (chat.expireIn() == kSeconds[i])
            return i;
    }
    return -1;
}

TimerSheet::TimerSheet(ChatProvider &chat, QWidget *parent)
    : QWidget(parent)
    , m_chat(&chat)
{
    setObjectName(QStringLiteral("timerSheet"));
    const ColorScheme &c = AppTheme::current().scheme();
    QVBoxLayout *column = makeSheetColumn(this, QStringLiteral("Автоудаление сообщений"));
    // Same order and length as labels(); a new choice needs an entry in both.
    const char16_t icons[]
        = { MaterialIcons::timerOff, MaterialIcons::timer, MaterialIcons::timer, MaterialIcons::whatshot };
    const int current = currentChoice(chat);
    for (int i = 0; i < labels().size(); ++i) {
        const QColor colour = i == kBurn ? QColor::fromRgba(kBurnRed) : c.onSurface;
        auto *row = new QPushButton(this);
        row->setObjectName(QStringLiteral("timerChoice"));
        // The button has no text of its own, as the words sit in a child label, so its accessible
        // name is set by hand.
        row->setAccessibleName(labels().at(i));
        row->setProperty("label", labels().at(i));
        row->setProperty("current", i == current);
        row->setFlat(true);
        row->setMinimumHeight(52);
        row->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 12px; }"
                                          "QPushButton:hover { background: rgba(128, 128, 128, 40); }"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 4, 12, 4);
        auto *icon = new IconLabel(icons[i], 22, row);
        icon->setColor(i == kBurn ? colour : c.onSurfaceVariant);
        line->addWidget(icon);
        auto *label = new QLabel(labels().at(i), row);
        label->setStyleSheet(QStringLiteral("color: %1").arg(colour.name()));
        // Lets clicks on the words reach the row button beneath.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(label, 1);
        if (i == current) {
            auto *check = new IconLabel(MaterialIcons::check, 22, row);
            check->setObjectName(QStringLiteral("currentMark"));
            check->setColor(c.primary);
            line->addWidget(check);
        }
        // i is captured by value, so each row keeps its own index after the loop has moved on.
        connect(row, &QPushButton::clicked, this, [this, i] { choose(i); });
        column->addWidget(row);
    }
}

void TimerSheet::choose(int index)
{
    detach(hapticTap(), QStringLiteral("TimerSheet: tap"));
    if (m_chat) {
        if (index == kBurn) {
            // Always ends with one-time mode on and no timer, also when it was on.
            m_chat->setExpireIn(0);
            m_chat->toggleOneTime();
        } else {
            m_chat->setExpireIn(kSeconds[index]);
        }
    }
    // Closes the sheet even when there is no chat left to change.
    closeComposerOverlay(this);
}
