/*
 * Shows a centred note in place of stickers and passes a picked sticker on to the owner's
 * callback. Nothing in the panel itself calls select; it is the entry point for a pick.
 */
#include "conversation/ui/composer/sticker_picker_panel.h"

#include "core/ui/theme/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

StickerPickerPanel::StickerPickerPanel(OnSelected onSelected, QWidget *parent)
    : QWidget(parent)
    , m_onSelected(std::move(onSelected))
{
    setObjectName(QStringLiteral("stickerPickerPanel"));
    setMinimumHeight(240);
    auto *column = new QVBoxLayout(this);
    auto *empty = new QLabel(QStringLiteral("Стикеров пока нет"), this);
    empty->setObjectName(QStringLiteral("emptyStickers"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(
        QStringLiteral("color: %1").arg(AppTheme::current().scheme().onSurfaceVariant.name()));
    column->addWidget(empty, 1);
}

void StickerPickerPanel::select(const QString &stickerPathOrUrl)
{
    // An empty callback is allowed: the pick is then dropped.
    if (m_onSelected)
        m_onSelected(stickerPathOrUrl);
}
