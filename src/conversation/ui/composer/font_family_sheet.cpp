/*
 * Lists the font families as rows that preview themselves and, on a click, writes the chosen one
 * to the selection through the rich text controller, then closes the sheet.
 */
#include "conversation/ui/composer/font_family_sheet.h"

#include "conversation/ui/composer/format_attributes.h"
#include "conversation/ui/composer/sheet_header.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "richtext/rich_text_controller.h"

#include <QJsonValue>
#include <QPushButton>
#include <QVBoxLayout>

FontFamilySheet::FontFamilySheet(RichTextController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
{
    setObjectName(QStringLiteral("fontFamilySheet"));
    QVBoxLayout *column = makeSheetColumn(this, QStringLiteral("Шрифт (Font Family)"));
    QWidget *rows = nullptr;
    QVBoxLayout *list = makeSheetChoices(this, column, &rows);
    const QStringList &families = FormatChoices::fontFamilies();
    for (int i = 0; i < families.size(); ++i) {
        const QString family = families.at(i);
        // "Default" is recognised by its position, not its text, so it has to stay first in
        // fontFamilies(). Its row keeps the theme's font, as "Default" is no family to draw with.
        const bool standard = i == 0;
        QPushButton *row = makeSheetChoice(family, QStringLiteral("fontFamilyRow"), rows);
        QFont font = AppTheme::font(AppTheme::current().text().bodyLarge);
        if (!standard)
            font.setFamilies({ family });
        font.setWeight(QFont::DemiBold);
        row->setFont(font);
        // The sheet does not own the controller: if that is gone by the time of the click, nothing
        // is formatted but the sheet still closes. A null value is what removes the "font" key.
        connect(row, &QPushButton::clicked, this, [this, family, standard] {
            detach(hapticTap(), QStringLiteral("FontFamilySheet: tap"));
            if (m_controller)
                m_controller->formatSelection(
                    QStringLiteral("font"), standard ? QJsonValue(QJsonValue::Null) : QJsonValue(family));
            closeComposerOverlay(this);
        });
        list->addWidget(row);
    }
}

void showFontFamilySheet(QWidget *context, RichTextController &controller)
{
    openComposerSheet(context, new FontFamilySheet(controller));
}
