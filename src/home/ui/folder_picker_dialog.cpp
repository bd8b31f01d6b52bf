/*
 * Builds the whole picker in its constructor: a title, then a hint or one row per folder, then the
 * closing button. The folders are read once, so changes made to them while the dialog is open do
 * not show. The outcome leaves through Navigator::closeOverlay: a row passes its position in the
 * array, the button passes no value. Nothing here writes to a folder.
 */
#include "home/ui/folder_picker_dialog.h"

#include "core/net/json_util.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/themed_label.h"
#include "home/chat_folder.h"
#include "home/ui/chat_list_menus.h"
#include "home/ui/chat_menu_row.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The dialog's content is this wide, whatever the window.
constexpr int kWidth = 300;
// Green whatever the theme: the tick says "in the folder".
const QColor kTickGreen(0x4C, 0xAF, 0x50);

} // namespace

FolderPickerDialog::FolderPickerDialog(
    const QJsonArray &folders, std::optional<qint64> groupId, std::optional<qint64> userId)
{
    setObjectName(QStringLiteral("folderPicker"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Добавить в папку"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppTheme::font(theme.text().headlineSmall));
    column->addWidget(title);

    if (folders.isEmpty()) {
        QLabel *hint = themedLabel(QStringLiteral("Сначала создайте папку в разделе 'Папки' на главном экране"),
            theme.text().bodyMedium, c.onSurfaceVariant, this);
        hint->setObjectName(QStringLiteral("noFoldersHint"));
        hint->setTextFormat(Qt::PlainText);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
    }
    // Rows keep the array's order because the position itself is the result: with three folders, a
    // tap on the last closes with 2.
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QJsonObject folder = folders.at(i).toObject();
        // This only picks the trailing mark. A tap gives the same index whether or not the folder
        // holds the chat, so the receiver has to tell the two cases apart itself.
        const bool holds = ChatListMenus::folderHolds(folder, groupId, userId);
        auto *row = new ChatMenuRow(folderIconFor(folder.value(QLatin1String("icon"))),
            json::toText(folder.value(QLatin1String("name"))),
            [this, i] {
                // The dialog is built without a parent, so the navigator is looked up at the tap
                // rather than here; if none is found, the tap does nothing.
                if (Navigator *navigator = Navigator::of(this))
                    navigator->closeOverlay(this, int(i));
            },
            this);
        row->setObjectName(QStringLiteral("folderRow"));
        row->setIconColor(c.primary);
        if (holds)
            row->setTrailing(MaterialIcons::checkCircle, kTickGreen);
        else
            row->setTrailing(MaterialIcons::add, c.onSurfaceVariant);
        column->addWidget(row);
    }

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *close = dialogButton(
        buttons, QStringLiteral("Закрыть"), QStringLiteral("closePicker"), MaterialButton::Style::text, this);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this);
    });
}
