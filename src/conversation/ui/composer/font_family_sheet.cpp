#include "conversation/ui/composer/font_family_sheet.h"

#include "conversation/ui/composer/format_attributes.h"
#include "conversation/ui/composer/sheet_header.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "richtext/rich_text_controller.h"

#include <QFrame>
#include <QJsonValue>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

FontFamilySheet::FontFamilySheet(RichTextController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
{
    setObjectName(QStringLiteral("fontFamilySheet"));
    QVBoxLayout *column = makeSheetColumn(this, QStringLiteral("Шрифт (Font Family)"));
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1").arg(AppTheme::current().scheme().outlineVariant.name()));
    column->addWidget(line);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *rows = new QWidget(scroll);
    auto *list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    const QStringList &families = FormatChoices::fontFamilies();
    for (int i = 0; i < families.size(); ++i) {
        const QString family = families.at(i);
        const bool standard = i == 0;
        auto *row = new QPushButton(family, rows);
        row->setObjectName(QStringLiteral("fontFamilyRow"));
        row->setFlat(true);
        row->setFocusPolicy(Qt::NoFocus);
        row->setMinimumHeight(44);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 12px; border: none; }"
                                          "QPushButton:hover { background: rgba(128, 128, 128, 40); }"));
        QFont font = AppTheme::font(AppTheme::current().text().bodyLarge);
        if (!standard)
            font.setFamilies({ family });
        font.setWeight(QFont::DemiBold);
        row->setFont(font);
        connect(row, &QPushButton::clicked, this, [this, family, standard] {
            detach(hapticTap(), QStringLiteral("FontFamilySheet: tap"));
            if (m_controller)
                m_controller->formatSelection(
                    QStringLiteral("font"), standard ? QJsonValue(QJsonValue::Null) : QJsonValue(family));
            closeComposerOverlay(this);
        });
        list->addWidget(row);
    }
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
}

void showFontFamilySheet(QWidget *context, RichTextController &controller)
{
    openComposerSheet(context, new FontFamilySheet(controller));
}
