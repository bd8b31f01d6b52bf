/*
 * Builds the common parts of the composer's sheets and dialogs, and opens and closes them through
 * the Navigator. A sheet starts with makeSheetColumn and, for a list, goes on to makeSheetChoices
 * and one makeSheetChoice per row; a picker dialog ends with addPickerButtons. The overlay is
 * looked up from a widget each time, so nothing is stored here.
 */
#include "conversation/ui/composer/sheet_header.h"

#include "core/async/detach.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/dialog_buttons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Drops the QVariant that the overlay yields, so a caller who needs a picked value must await the
// navigator's task itself. The task is taken by value to stay alive in this coroutine's frame
// while it is awaited.
QCoro::Task<void> waitForOverlay(QCoro::Task<QVariant> shown)
{
    co_await std::move(shown);
}

} // namespace

QVBoxLayout *makeSheetColumn(QWidget *sheet, const QString &title)
{
    auto *column = new QVBoxLayout(sheet);
    // The overlay's frame draws the drag handle above this column.
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(8);
    if (!title.isEmpty()) {
        auto *heading = new QLabel(title, sheet);
        heading->setObjectName(QStringLiteral("sheetTitle"));
        heading->setFont(AppTheme::font(AppTheme::current().text().titleMedium));
        heading->setAlignment(Qt::AlignCenter);
        column->addWidget(heading);
    }
    return column;
}

QVBoxLayout *makeSheetChoices(QWidget *sheet, QVBoxLayout *column, QWidget **rows)
{
    auto *line = new QFrame(sheet);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1").arg(AppTheme::current().scheme().outlineVariant.name()));
    column->addWidget(line);

    auto *scroll = new QScrollArea(sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows are added after this function returns; a resizable widget follows its layout as it
    // grows and fills the width of the view.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    *rows = new QWidget(scroll);
    // The layout has to be in place before setWidget, or the rows widget would not become visible.
    auto *list = new QVBoxLayout(*rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    scroll->setWidget(*rows);
    column->addWidget(scroll, 1);
    return list;
}

// The row is only created as a child of rows; the caller still adds it to the layout from
// makeSheetChoices and connects its click.
QPushButton *makeSheetChoice(const QString &text, const QString &name, QWidget *rows)
{
    auto *row = new QPushButton(text, rows);
    row->setObjectName(name);
    row->setFlat(true);
    row->setFocusPolicy(Qt::NoFocus);
    row->setMinimumHeight(44);
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 12px; border: none; }"
                                      "QPushButton:hover { background: rgba(128, 128, 128, 40); }"));
    return row;
}

void openComposerSheet(QWidget *context, QWidget *content)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        // Ownership of content passes in with the call, so the caller must not use the pointer
        // afterwards without knowing that it was shown.
        delete content;
        return;
    }
    // Returns at once; the detached task waits for the overlay.
    detach(waitForOverlay(navigator->showBottomSheet(content)), QStringLiteral("MessageComposer: sheet"));
}

void openComposerDialog(QWidget *context, QWidget *content)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        delete content;
        return;
    }
    detach(waitForOverlay(navigator->showDialog(content)), QStringLiteral("MessageComposer: dialog"));
}

void closeComposerOverlay(QWidget *content)
{
    if (Navigator *navigator = Navigator::of(content))
        navigator->closeOverlay(content);
}

QAbstractButton *addPickerButtons(QBoxLayout *column, QWidget *dialog, std::function<QVariant()> picked)
{
    QHBoxLayout *actions = dialogButtonRow(column);
    MaterialButton *cancel = dialogButton(
        actions, QStringLiteral("Отмена"), QStringLiteral("cancel"), MaterialButton::Style::text, dialog);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { closeComposerOverlay(dialog); });
    MaterialButton *ok = dialogButton(
        actions, QStringLiteral("OK"), QStringLiteral("ok"), MaterialButton::Style::text, dialog);
    // picked runs at the click, not when the buttons are made, so it reads the dialog's latest
    // input. With dialog as the context object, the connection ends when the dialog is destroyed.
    QObject::connect(ok, &QAbstractButton::clicked, dialog, [dialog, picked = std::move(picked)] {
        if (Navigator *navigator = Navigator::of(dialog))
            navigator->closeOverlay(dialog, picked());
    });
    return ok;
}
