/*
 * Builds the titled sheet with a grid that has no entries yet; the stretch below takes the spare
 * height and keeps the grid at the top.
 */
#include "conversation/ui/composer/soundboard_sheet.h"

#include "conversation/ui/composer/sheet_header.h"

#include <QGridLayout>
#include <QVBoxLayout>

SoundboardSheet::SoundboardSheet(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("soundboardSheet"));
    QVBoxLayout *column = makeSheetColumn(this, QStringLiteral("Soundboard (Звуковая реакция)"));
    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("effects"));
    column->addLayout(grid);
    column->addStretch(1);
    setMinimumHeight(160);
}
