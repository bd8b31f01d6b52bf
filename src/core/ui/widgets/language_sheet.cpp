/*
 * Builds a column with a translated title and one tappable row per language code, then applies the
 * tapped choice. The constructor reads the current language once and passes it to each row as a
 * flag, so the title text, the highlight and the check mark stay as they were when the sheet was
 * made. A tap runs the callback handed to TapRow, which calls select(): that sets the language on
 * the LocaleProvider first and then asks the Navigator to close the sheet.
 */
#include "core/ui/widgets/language_sheet.h"

#include "core/app/locale_provider.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/tap_row.h"
#include "core/ui/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace {

// One language: the code in capitals and, for the current one, a check mark.
class LanguageRow : public TapRow
{
public:
    LanguageRow(const QString &code, bool current, std::function<void()> onTap, QWidget *parent)
        : TapRow(std::move(onTap), parent)
        , m_current(current)
    {
        const AppTheme &theme = AppTheme::current();
        const ColorScheme &c = theme.scheme();
        setObjectName(QStringLiteral("languageRow_") + code);
        setFixedHeight(52);
        setAccessibleName(code.toUpper());
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(20, 0, 16, 0);
        auto *label = new QLabel(code.toUpper(), this);
        TextStyle style = theme.text().titleMedium;
        style.weight = current ? QFont::Bold : QFont::Medium;
        label->setFont(AppTheme::font(style));
        setTextColor(label, current ? c.primary : c.onSurface);
        // Stretch 1 gives the label all the spare width, which pushes the check mark to the far
        // end of the row.
        row->addWidget(label, 1);
        if (current) {
            auto *check = new IconLabel(MaterialIcons::check, 22, this);
            check->setObjectName(QStringLiteral("currentLanguageCheck"));
            check->setColor(c.primary);
            row->addWidget(check);
        }
    }

protected:
    // A row that is neither current nor hovered paints nothing. The current row keeps its primary
    // tint under the pointer too, because m_current is tested first.
    void paintEvent(QPaintEvent *) override
    {
        if (!m_current && !hovered())
            return;
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_current ? withOpacity(c.primary, 0.10) : withOpacity(c.onSurface, 0.06));
        // Two pixels off the top and bottom leave a 48 px pill in the 52 px row; with the column
        // spacing of 4, neighbouring pills are 8 px apart.
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 14, 14);
    }

private:
    bool m_current;
};

} // namespace

const QStringList &LanguageSheet::codes()
{
    static const QStringList list { QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("tj"),
        QStringLiteral("uz") };
    return list;
}

LanguageSheet::LanguageSheet(LocaleProvider &locale, QWidget *parent)
    : QWidget(parent)
    , m_locale(locale)
{
    setObjectName(QStringLiteral("languageSheet"));
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 8, 8);
    column->setSpacing(4);
    auto *title = new QLabel(m_locale.translate(QStringLiteral("select_language")), this);
    title->setObjectName(QStringLiteral("languageSheetTitle"));
    TextStyle titleStyle = theme.text().titleLarge;
    titleStyle.weight = QFont::Bold;
    title->setFont(AppTheme::font(titleStyle));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(8);
    const QString current = m_locale.language();
    // Each callback holds its own copy of the code; the rows are children of the sheet, so the
    // captured this outlives them.
    for (const QString &code : codes())
        column->addWidget(new LanguageRow(
            code, code == current, [this, code] { select(code); }, this));
}

void LanguageSheet::select(const QString &code)
{
    m_locale.setLanguage(code);
    // With no Navigator found, the language still changes and the sheet stays open.
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this, code);
}
