/*
 * Builds one clickable entry for each message it is given, once, in the constructor; later changes
 * to the pinned messages don't reach an open sheet. Both the entry and its close button end in
 * choose(), which closes the overlay with the action and the message's id.
 * PinnedMessageBar::openSheet() waits for that pair and does the actual work, so the sheet itself
 * changes no message.
 */
#include "conversation/ui/pinned_messages_sheet.h"

#include "conversation/pinned_message_bar_view.h"
#include "conversation/ui/pinned_message_bar.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/icon_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PinnedMessagesSheet::PinnedMessagesSheet(
    const QString &title, const QList<ChatMessage> &pinned, qint64 myId, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pinnedMessagesSheet"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(4);
    auto *heading = new QLabel(title, this);
    heading->setFont(AppTheme::font(theme.text().titleMedium));
    column->addWidget(heading);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1").arg(c.outlineVariant.name()));
    column->addWidget(line);
    const QFont textFont = AppTheme::font(theme.text().bodyMedium);
    for (const ChatMessage &message : pinned) {
        // Copied into the click handlers, which outlive this loop. A message without an id is
        // passed as 0.
        const qint64 id = message.id().value_or(0);
        auto *entry = new QPushButton(this);
        entry->setObjectName(QStringLiteral("pinnedEntry"));
        entry->setFlat(true);
        entry->setMinimumHeight(56);
        entry->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 12px; }"
                                            "QPushButton:hover { background: rgba(128, 128, 128, 40); }"));
        // The layout sits inside the button, so the whole entry is the tap target and the icon and
        // text lie on it.
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(8, 4, 0, 4);
        auto *pin = new IconLabel(MaterialIcons::pushPin, 20, entry);
        pin->setColor(c.primary);
        row->addWidget(pin);
        const QString text = PinnedMessageBarView::shownText(message, myId);
        // The text is broken for a fixed 360 px, not for the label's real width, and measured in
        // the same font the label gets below.
        auto *label = new QLabel(PinnedMessageBar::twoLines(text, textFont, 360), entry);
        label->setObjectName(QStringLiteral("pinnedText"));
        label->setFont(textFont);
        // Lets a click on the text fall through to the entry.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 1);
        auto *unpin = new IconButton(MaterialIcons::close, entry);
        unpin->setObjectName(QStringLiteral("unpin"));
        unpin->setColor(c.onSurfaceVariant);
        row->addWidget(unpin);
        // The button has no text of its own, so the full, uncut message serves as its name.
        entry->setAccessibleName(text);
        connect(entry, &QPushButton::clicked, this, [this, id] { choose(QLatin1String(kOpen), id); });
        // The close button takes its own mouse press, so the entry's click isn't triggered as
        // well.
        connect(unpin, &QAbstractButton::clicked, this, [this, id] { choose(QLatin1String(kUnpin), id); });
        column->addWidget(entry);
    }
}

void PinnedMessagesSheet::choose(const QString &what, qint64 id)
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this, QVariantList { what, id });
}
