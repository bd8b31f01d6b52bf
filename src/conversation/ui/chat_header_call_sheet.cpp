/*
 * Builds a bottom sheet with a drag handle, a title naming the peer and two tappable rows. Both
 * rows come from the same helper and differ in their texts, icon and the flag they carry. A tap
 * closes the sheet through the navigator and passes that flag as the result, so the sheet itself
 * starts no call. Whoever opened it acts on the result.
 */
#include "conversation/ui/chat_header_call_sheet.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/tap_row.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ChatHeaderCallSheet::ChatHeaderCallSheet(const QString &peerName)
{
    const AppTheme &theme = AppTheme::current();
    setObjectName(QStringLiteral("callTypeSheet"));
    // Has to exist before the rows are added, because addRow() appends to it.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 8, 16, 16);
    auto *handle = new QFrame(this);
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setFixedSize(40, 4);
    // A corner radius of 2 on a height of 4 rounds the ends fully.
    handle->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 2px; }")
                              .arg(theme.scheme().outlineVariant.name()));
    m_column->addWidget(handle, 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("Позвонить ") + peerName, this);
    title->setObjectName(QStringLiteral("callSheetTitle"));
    title->setFont(AppTheme::font(theme.text().titleMedium));
    m_column->addWidget(title);
    addRow(QStringLiteral("voiceCallRow"), MaterialIcons::call, QStringLiteral("Голосовой звонок"),
        QStringLiteral("Звонок по аудиосвязи без камеры"), false);
    addRow(QStringLiteral("videoCallRow"), MaterialIcons::videocam, QStringLiteral("Видеозвонок"),
        QStringLiteral("Звонок с трансляцией изображения"), true);
}

void ChatHeaderCallSheet::addRow(
    const QString &name, char16_t icon, const QString &text, const QString &subtitle, bool video)
{
    const AppTheme &theme = AppTheme::current();
    // The row keeps its own copy of the flag and hands it over as the sheet's result. The
    // navigator is looked up at the time of the tap, not when the sheet is built, and a tap
    // without one does nothing.
    auto *button = new TapRow(
        [this, video] {
            if (Navigator *n = Navigator::of(this))
                n->closeOverlay(this, video);
        },
        this);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    auto *line = new QHBoxLayout(button);
    line->setContentsMargins(8, 10, 8, 10);
    line->setSpacing(16);
    auto *glyph = new IconLabel(icon, 24, button);
    glyph->setColor(theme.scheme().primary);
    line->addWidget(glyph);
    // The two lines of text share a column of their own, which takes all the spare width so that
    // the icon stays at its own size on the left.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *heading = new QLabel(text, button);
    heading->setFont(AppTheme::font(theme.text().bodyLarge));
    auto *hint = new QLabel(subtitle, button);
    hint->setFont(AppTheme::font(theme.text().bodySmall));
    texts->addWidget(heading);
    texts->addWidget(hint);
    line->addLayout(texts, 1);
    m_column->addWidget(button);
}
