/*
 * Lists the font sizes as rows drawn roughly at their own size and, on a click, writes the chosen
 * one to the selection through the rich text controller, then closes the sheet.
 */
#include "conversation/ui/composer/font_size_sheet.h"

#include "conversation/ui/composer/format_attributes.h"
#include "conversation/ui/composer/sheet_header.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "richtext/rich_text_controller.h"

#include <QPushButton>
#include <QVBoxLayout>

FontSizeSheet::FontSizeSheet(RichTextController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
{
    setObjectName(QStringLiteral("fontSizeSheet"));
    QVBoxLayout *column = makeSheetColumn(this, QStringLiteral("Размер шрифта (Font Size)"));
    QWidget *rows = nullptr;
    QVBoxLayout *list = makeSheetChoices(this, column, &rows);
    for (int points : FormatChoices::fontSizes()) {
        QPushButton *row
            = makeSheetChoice(QStringLiteral("%1 pt").arg(points), QStringLiteral("fontSizeRow"), rows);
        QFont font = AppTheme::font(AppTheme::current().text().bodyLarge);
        font.setPixelSize(labelPixelSize(points));
        font.setBold(true);
        row->setFont(font);
        // The stored value comes from the points and not from the clamped label: the "48 pt" row
        // is drawn at 24 px yet writes "48.0".
        connect(row, &QPushButton::clicked, this, [this, points] {
            detach(hapticTap(), QStringLiteral("FontSizeSheet: tap"));
            if (m_controller)
                m_controller->formatSelection(QStringLiteral("size"), FormatChoices::sizeValue(points));
            closeComposerOverlay(this);
        });
        list->addWidget(row);
    }
}

// Keeps the smallest labels readable and the largest from stretching their rows: 10 becomes 12, 18
// stays 18 and 48 becomes 24.
int FontSizeSheet::labelPixelSize(int points)
{
    return qBound(12, points, 24);
}

void showFontSizeSheet(QWidget *context, RichTextController &controller)
{
    openComposerSheet(context, new FontSizeSheet(controller));
}
