#include "conversation/ui/composer/sheet_header.h"

#include "core/async/detach.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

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

void openComposerSheet(QWidget *context, QWidget *content)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        delete content;
        return;
    }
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
