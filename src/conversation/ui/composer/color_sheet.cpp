/*
 * Lets the user give the selected text a colour or a highlight through a rich text controller. The
 * swatches and the reset button all end in apply(), which formats the selection under the
 * attribute named by key() and then closes the sheet. The highlight flag fixes both that attribute
 * and the title for the sheet's lifetime, and showColorSheet() builds a new sheet for each
 * opening.
 */
#include "conversation/ui/composer/color_sheet.h"

#include "conversation/ui/composer/format_attributes.h"
#include "conversation/ui/composer/sheet_header.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/material_button.h"
#include "richtext/rich_text_controller.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QJsonValue>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kColumns = 6;

class Swatch : public QAbstractButton
{
public:
    Swatch(QRgb color, QWidget *parent)
        : QAbstractButton(parent)
        , m_color(QColor::fromRgba(color))
    {
        setObjectName(QStringLiteral("colorSwatch"));
        setProperty("colorValue", FormatChoices::colorValue(color));
        setAccessibleName(FormatChoices::colorValue(color));
        setFixedSize(40, 40);
        // A click must not pull the keyboard focus to the swatch, since the choice is meant for a
        // selection made elsewhere.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A thin ring keeps white visible on a light sheet and black on a dark one.
        p.setPen(QPen(withOpacity(AppTheme::current().scheme().outline, 0.6), 1));
        p.setBrush(m_color);
        // The inset of 2 leaves a 36 pixel disc in the 40 pixel button, so the ring is not cut off
        // at the edges.
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }

private:
    QColor m_color;
};

} // namespace

ColorSheet::ColorSheet(RichTextController &controller, bool highlight, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_highlight(highlight)
{
    setObjectName(QStringLiteral("colorSheet"));
    QVBoxLayout *column = makeSheetColumn(
        this, highlight ? QStringLiteral("Цвет выделения (Маркер)") : QStringLiteral("Цвет текста"));
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    const QList<QRgb> &palette = FormatChoices::palette();
    for (int i = 0; i < palette.size(); ++i) {
        auto *swatch = new Swatch(palette.at(i), this);
        const QString value = FormatChoices::colorValue(palette.at(i));
        // The value is captured as a copy, so each swatch keeps its own colour after the loop
        // ends.
        connect(swatch, &QAbstractButton::clicked, this, [this, value] { apply(value); });
        // Fills the rows from the left, six to a row: palette entry 7 lands in row 1, column 1.
        grid->addWidget(swatch, i / kColumns, i % kColumns, Qt::AlignCenter);
    }
    column->addLayout(grid);
    auto *reset = new MaterialButton(QStringLiteral("Сбросить цвет"), MaterialButton::Style::text, this);
    reset->setObjectName(QStringLiteral("resetColor"));
    reset->setAccentColor(AppTheme::current().scheme().error);
    // Reset takes the same path as a swatch, with a JSON null in place of the colour string.
    connect(reset, &QAbstractButton::clicked, this, [this] { apply(QJsonValue(QJsonValue::Null)); });
    column->addWidget(reset, 0, Qt::AlignCenter);
}

QString ColorSheet::key() const
{
    return m_highlight ? QStringLiteral("background") : QStringLiteral("color");
}

void ColorSheet::apply(const QJsonValue &value)
{
    detach(hapticTap(), QStringLiteral("ColorSheet: tap"));
    // The controller is held by a QPointer, as it may be destroyed while the sheet is open; the
    // sheet then just closes.
    if (m_controller)
        m_controller->formatSelection(key(), value);
    closeComposerOverlay(this);
}

void showColorSheet(QWidget *context, RichTextController &controller, bool highlight)
{
    // The sheet is made without a parent, so its lifetime rests with openComposerSheet().
    openComposerSheet(context, new ColorSheet(controller, highlight));
}
