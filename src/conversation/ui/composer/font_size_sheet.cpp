#include "conversation/ui/composer/font_size_sheet.h"

#include "conversation/ui/composer/format_attributes.h"
#include "conversation/ui/composer/sheet_header.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "richtext/rich_text_controller.h"

#include <QFrame>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

FontSizeSheet::FontSizeSheet(RichTextController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
{
    setObjectName(QStringLiteral("fontSizeSheet"));
    QVBoxLayout *column = makeSheetColumn(this, QStringLiteral("Размер шрифта (Font Size)"));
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
    for (int points : FormatChoices::fontSizes()) {
        auto *row = new QPushButton(QStringLiteral("%1 pt").arg(points), rows);
        row->setObjectName(QStringLiteral("fontSizeRow"));
        row->setFlat(true);
        row->setFocusPolicy(Qt::NoFocus);
        row->setMinimumHeight(44);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 12px; border: none; }"
                                          "QPushButton:hover { background: rgba(128, 128, 128, 40); }"));
        QFont font = AppTheme::font(AppTheme::current().text().bodyLarge);
        font.setPixelSize(labelPixelSize(points));
        font.setBold(true);
        row->setFont(font);
        connect(row, &QPushButton::clicked, this, [this, points] {
            detach(hapticTap(), QStringLiteral("FontSizeSheet: tap"));
            if (m_controller)
                m_controller->formatSelection(QStringLiteral("size"), FormatChoices::sizeValue(points));
            closeComposerOverlay(this);
        });
        list->addWidget(row);
    }
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
}

int FontSizeSheet::labelPixelSize(int points)
{
    return qBound(12, points, 24);
}

void showFontSizeSheet(QWidget *context, RichTextController &controller)
{
    openComposerSheet(context, new FontSizeSheet(controller));
}
