/*
 * Builds the form for a new custom role and collects its values in a GroupRoleDraft. Colour and
 * rights are written to m_draft as the user changes them, while the name stays in its field until
 * draft() joins the two. The create button emits submitted with that draft and the cancel button
 * emits cancelled; closing the form and saving the role are left to the receiver. Colours and
 * rights both come from lists in GroupRolesScreenView, so the form grows with them.
 */
#include "groups/ui/group_role_editor.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/material_switch.h"
#include "core/ui/widgets/themed_label.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kSwatchSize = 32;

// A colour to pick: a filled circle, ringed while it is the chosen one.
class ColorSwatch : public QAbstractButton
{
public:
    ColorSwatch(const QColor &color, QWidget *parent)
        : QAbstractButton(parent)
        , m_color(color)
    {
        setCheckable(true);
        // Checking one swatch unchecks the others with the same parent, and a second click on the
        // chosen one cannot uncheck it. This needs all swatches to be direct children of the
        // editor.
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        // The extra 8 px leave 4 on each side of the 32 px circle for the ring.
        setFixedSize(kSwatchSize + 8, kSwatchSize + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(circle);
        if (isChecked()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(AppTheme::current().scheme().onSurface, 2.5));
            // The ring's path has a radius of 18 and its 2.5 px pen covers 16.75 to 19.25, so it
            // clears the circle's 16 and fits within the widget's 20.
            p.drawEllipse(circle.adjusted(-2, -2, 2, 2));
        }
    }

private:
    QColor m_color;
};

} // namespace

GroupRoleEditor::GroupRoleEditor(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("roleEditorDialog"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Создать кастомную роль"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppTheme::font(theme.text().headlineSmall));
    column->addWidget(title);

    m_name = new FormTextField(this);
    m_name->setObjectName(QStringLiteral("roleNameField"));
    m_name->setLabel(QStringLiteral("Название (напр. VIP, Редактор)"));
    column->addWidget(m_name);

    auto *swatches = new QHBoxLayout;
    swatches->setSpacing(4);
    const QList<QColor> &colors = GroupRolesScreenView::swatches();
    for (int i = 0; i < colors.size(); ++i) {
        auto *swatch = new ColorSwatch(colors.at(i), this);
        swatch->setObjectName(QStringLiteral("swatch%1").arg(i));
        // setChecked does not emit clicked, so m_draft keeps the colour it was built with until
        // the user picks one.
        swatch->setChecked(i == 0);
        connect(swatch, &QAbstractButton::clicked, this, [this, i] { selectColor(i); });
        // The order must match swatches(), since selectColor uses one index for both lists.
        m_swatches.append(swatch);
        swatches->addWidget(swatch);
    }
    swatches->addStretch(1);
    column->addLayout(swatches);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    setTextColor(divider, c.outlineVariant);
    column->addWidget(divider);

    for (const auto &[text, key] : GroupRolesScreenView::rightSwitches()) {
        auto *row = new QHBoxLayout;
        QLabel *label = themedLabel(text, theme.text().bodyLarge, c.onSurface, this);
        label->setTextFormat(Qt::PlainText);
        row->addWidget(label, 1);
        auto *toggle = new MaterialSwitch(this);
        toggle->setObjectName(key);
        // The key is copied into the lambda because the loop's binding is gone when the switch is
        // toggled. right(key) gives access to the matching flag in the draft, which is set
        // straight away.
        connect(toggle, &QAbstractButton::toggled, this, [this, key = key](bool on) { m_draft.right(key) = on; });
        row->addWidget(toggle);
        column->addLayout(row);
    }

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancel
        = dialogButton(buttons, QStringLiteral("Отмена"), QStringLiteral("cancel"), MaterialButton::Style::text, this);
    MaterialButton *create
        = dialogButton(buttons, QStringLiteral("Создать"), QStringLiteral("create"), MaterialButton::Style::filled, this);
    connect(cancel, &QAbstractButton::clicked, this, &GroupRoleEditor::cancelled);
    // The draft is put together at the click, so it holds the latest text; an empty field gives an
    // empty name.
    connect(create, &QAbstractButton::clicked, this, [this] { Q_EMIT submitted(draft()); });
}

GroupRoleDraft GroupRoleEditor::draft() const
{
    // Works on a copy, so m_draft itself never receives the name.
    GroupRoleDraft draft = m_draft;
    draft.name = m_name->text();
    return draft;
}

void GroupRoleEditor::selectColor(int index)
{
    // The index must lie within the swatch list, as at() does no recovery from a wrong one.
    m_draft.color = GroupRolesScreenView::swatches().at(index);
    // After a click the swatch is already checked and this changes nothing; it matters when the
    // colour is selected from code.
    m_swatches.at(index)->setChecked(true);
    update();
}
