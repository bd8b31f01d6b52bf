/*
 * Builds one tappable file row: a TapRow holding an icon beside a column of title and time. The
 * widgets made here are children of the row, and the row is a child of `parent`, so Qt frees them
 * together. Fonts and colours are read from the current theme once, during the call, and nothing
 * here refreshes them later.
 */
#include "core/ui/widgets/shared_file_row.h"

#include "core/store/media_items.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/tap_row.h"
#include "core/ui/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Keeps its whole text and draws what fits of it on one line, ending in an
// ellipsis.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's own painting, so the cut is worked out for the present width at each paint
    // while text() stays whole.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.setFont(font());
        const QRect box = contentsRect();
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
            fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    }
};

} // namespace

QWidget *sharedFileRow(const QJsonObject &item, const QString &untitled, std::function<void()> onTap, QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *row = new TapRow(std::move(onTap), parent);
    row->setObjectName(QStringLiteral("fileRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);
    const bool voice = isVoiceItem(item);
    auto *icon = new IconLabel(voice ? MaterialIcons::mic : MaterialIcons::insertDriveFile, 24, row);
    icon->setObjectName(voice ? QStringLiteral("voiceIcon") : QStringLiteral("fileIcon"));
    icon->setColor(c.primary);
    layout->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ElidedLabel(row);
    title->setObjectName(QStringLiteral("fileTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppTheme::font(theme.text().bodyLarge));
    setTextColor(title, c.onSurface);
    title->setText(fileItemTitle(item, untitled));
    title->setMinimumWidth(0);
    // With its width hint ignored, a title 600 pixels wide cannot stretch a 300 pixel row; the
    // stretch factor given to the column below supplies its width instead.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    QLabel *time = themedLabel(fileItemTime(item), theme.text().bodySmall, c.onSurfaceVariant, row);
    time->setObjectName(QStringLiteral("fileTime"));
    time->setTextFormat(Qt::PlainText);
    texts->addWidget(time);
    layout->addLayout(texts, 1);
    // Runs after the last child is made, since only children present now are covered. A press on
    // the icon or a label then lands on the row itself.
    for (QWidget *child : row->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}
