/*
 * Builds the whole sheet in its constructor: a centred title, then one tappable row per action. A
 * single string serves as a row's object name, its label's translation key and the result handed
 * to the navigator, so renaming one changes all three. The sheet performs neither action; it only
 * closes with the choice, and whoever opened it acts on that.
 */
#include "profile/ui/image_sheet.h"

#include "core/app/locale_provider.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/tap_row.h"
#include "core/ui/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ImageSheet::ImageSheet(const LocaleProvider &locale, bool avatar, bool hasPicture, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("imageSheet"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 8, 8);
    column->setSpacing(4);
    TextStyle titleStyle = theme.text().titleLarge;
    titleStyle.weight = QFont::Bold;
    QLabel *title = themedLabel(
        locale.translate(avatar ? QStringLiteral("profile_avatar") : QStringLiteral("profile_banner")), titleStyle,
        c.onSurface, this);
    title->setObjectName(QStringLiteral("imageSheetTitle"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(8);

    auto addEntry = [&](const QString &key, char16_t icon, const QColor &color) {
        // The key is copied into the handler, since the reference passed to addEntry is gone by
        // the time the row is tapped. The navigator is looked up at the tap, and without one the
        // tap does nothing.
        auto *row = new TapRow(
            [this, key] {
                if (Navigator *navigator = Navigator::of(this))
                    navigator->closeOverlay(this, key);
            },
            this);
        row->setObjectName(key);
        row->setFixedHeight(52);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 0, 16, 0);
        line->setSpacing(16);
        auto *glyph = new IconLabel(icon, 24, row);
        glyph->setColor(color);
        line->addWidget(glyph);
        // The stretch of 1 gives the label all the width the 24-pixel glyph leaves, which keeps
        // the glyph at the row's leading edge.
        line->addWidget(themedLabel(locale.translate(key), theme.text().titleMedium, color, row), 1);
        column->addWidget(row);
    };
    addEntry(QStringLiteral("choose_gallery"), MaterialIcons::photoLibrary, c.onSurface);
    if (hasPicture)
        addEntry(QStringLiteral("delete"), MaterialIcons::deleteOutline, c.error);
}
