/*
 * Builds the formatting bar: a row of tabs with a clear button, over a scrolling row that holds
 * the controls of the selected tab. Choosing a tab or showing the bar again rebuilds that lower
 * row, while changes in the rich text controller only refresh which buttons are lit. Presses
 * travel the other way: a button runs its closure, which formats the selection directly or opens a
 * sheet or dialog, and the controller's signals then bring the new state back. The buttons and the
 * keys that light them sit in two lists matched by index, which have to be filled and emptied
 * together.
 */
#include "conversation/ui/composer/formatting_toolbar.h"

#include "conversation/ui/composer/color_sheet.h"
#include "conversation/ui/composer/font_family_sheet.h"
#include "conversation/ui/composer/font_size_sheet.h"
#include "conversation/ui/composer/format_attributes.h"
#include "conversation/ui/composer/format_toggle_button.h"
#include "conversation/ui/composer/link_dialog.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/icon_button.h"
#include "richtext/rich_text_controller.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int kEntranceMs = 150;
constexpr int kSlidePx = 6;

// The colour is fixed when the line is built, so a changed theme shows at the next rebuild of the
// row.
QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("formatSeparator"));
    line->setFrameShape(QFrame::VLine);
    line->setFixedSize(9, 24);
    line->setStyleSheet(QStringLiteral("color: %1").arg(AppTheme::current().scheme().outlineVariant.name()));
    return line;
}
} // namespace

FormattingToolbar::FormattingToolbar(RichTextController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_fade(new QGraphicsOpacityEffect(this))
    , m_entrance(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("formattingToolbar"));
    setFocusPolicy(Qt::NoFocus);
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(2);

    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    // Matched by index with tabNames(), and the same index picks the case in buildControls. A new
    // tab needs an entry in all three; a name without an icon would read past the end of this
    // array.
    const char16_t tabIcons[] = { MaterialIcons::textFields, MaterialIcons::formatAlignLeft,
        MaterialIcons::title, MaterialIcons::add };
    for (int i = 0; i < tabNames().size(); ++i) {
        auto *tab = new QPushButton(QString(QChar(tabIcons[i])) + QLatin1Char(' ') + tabNames().at(i), this);
        tab->setObjectName(QStringLiteral("formattingTab"));
        // The button's text starts with the icon's character, so the bare name is kept as a
        // property by which the tab can be found.
        tab->setProperty("tabName", tabNames().at(i));
        tab->setFlat(true);
        tab->setFocusPolicy(Qt::NoFocus);
        tab->setCursor(Qt::PointingHandCursor);
        connect(tab, &QPushButton::clicked, this, [this, i] {
            detach(hapticTap(), QStringLiteral("FormattingToolbar: tap"));
            selectTab(i);
        });
        m_tabs.append(tab);
        top->addWidget(tab);
    }
    top->addStretch(1);
    // The clear button sits beside the tabs, outside m_row, so it is there on each tab and
    // survives the rebuilding of the controls. It has no active state and therefore no entry in
    // m_controls.
    auto *clear = new IconButton(MaterialIcons::formatClear, this);
    clear->setObjectName(QStringLiteral("clearFormatting"));
    clear->setToolTip(QStringLiteral("Очистить все форматирование"));
    clear->setAccessibleName(clear->toolTip());
    clear->setColor(theme.scheme().error);
    clear->setFocusPolicy(Qt::NoFocus);
    connect(clear, &QAbstractButton::clicked, this, [this] {
        detach(hapticAlert(), QStringLiteral("FormattingToolbar: alert"));
        if (m_controller)
            clearFormatting(*m_controller);
    });
    top->addWidget(clear);
    column->addLayout(top);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The row is stretched to the visible width while it fits and scrolls sideways when its
    // controls need more. In height, a 36 px button with margins of 4 above and below takes 44 of
    // the 48 px.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedHeight(48);
    m_row = new QWidget(scroll);
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 4, 0, 4);
    m_rowLayout->setSpacing(4);
    scroll->setWidget(m_row);
    column->addWidget(scroll);

    // The toolbar comes in with a short fade and a slide downwards.
    setGraphicsEffect(m_fade);
    // The effect's own default is partly transparent, so full opacity is set for the time when no
    // entrance is running.
    m_fade->setOpacity(1.0);
    m_entrance->setDuration(kEntranceMs);
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    m_entrance->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this, column](const QVariant &value) {
        const double t = value.toDouble();
        m_fade->setOpacity(t);
        column->setContentsMargins(8, 4 - int(kSlidePx * (1 - t)), 8, 4 + int(kSlidePx * (1 - t)));
    });

    // Any of the three can change what selectionStyle() reports: a moved selection, an edited
    // document, or a pending style, which may change while the other two stay as they are.
    connect(&controller, &RichTextController::selectionChanged, this, &FormattingToolbar::refresh);
    connect(&controller, &RichTextController::documentChanged, this, &FormattingToolbar::refresh);
    connect(&controller, &RichTextController::pendingStyleChanged, this, &FormattingToolbar::refresh);
    buildControls();
}

const QStringList &FormattingToolbar::tabNames()
{
    static const QStringList names { QStringLiteral("Шрифт"), QStringLiteral("Абзац"),
        QStringLiteral("Стиль"), QStringLiteral("Вставка") };
    return names;
}

// An index outside the tabs is ignored, so m_view.selectedTab always names an existing one.
// Choosing the current tab again simply rebuilds it.
void FormattingToolbar::selectTab(int tab)
{
    if (tab < 0 || tab >= tabNames().size())
        return;
    m_view.selectedTab = tab;
    buildControls();
}

void FormattingToolbar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. The user never closed the toolbar then, so the chosen tab stays and the entrance
    // is not replayed.
    if (event->spontaneous())
        return;
    // Shown again by the composer: a fresh toolbar, on the first tab.
    m_view = FormattingToolbarView {};
    buildControls();
    // start() does nothing on an animation that is already running, so it is stopped first to make
    // the entrance begin at 0 again.
    m_entrance->stop();
    m_entrance->start();
}

// Both lists grow here in step, which is what refresh() relies on. The button is created in its
// current state, so a newly built row appears with the right buttons lit instead of fading them
// in.
void FormattingToolbar::addControl(
    char16_t icon, const QString &tooltip, const QString &activeKey, std::function<void()> action)
{
    const bool active = m_controller && m_controller->selectionStyle().contains(activeKey);
    auto *button = new FormatToggleButton(icon, tooltip, std::move(action), active, m_row);
    m_controls.append(button);
    m_activeKeys.append(activeKey);
    m_rowLayout->addWidget(button);
}

void FormattingToolbar::addSeparator()
{
    m_rowLayout->addWidget(separator(m_row));
}

// The tabs are restyled before the controller is checked, so the selected one is marked even when
// there is no controller to build controls for.
void FormattingToolbar::buildControls()
{
    const AppTheme &theme = AppTheme::current();
    for (int i = 0; i < m_tabs.size(); ++i) {
        const bool selected = i == m_view.selectedTab;
        QFont font = AppTheme::font(theme.text().labelLarge);
        font.setBold(selected);
        m_tabs[i]->setFont(font);
        m_tabs[i]->setProperty("selected", selected);
        m_tabs[i]->setStyleSheet(selected
                ? QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 14px;"
                                 " padding: 4px 10px; }")
                      .arg(theme.scheme().primary.name(),
                          withOpacity(theme.scheme().primary, 0.12).name(QColor::HexArgb))
                : QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                 " border-radius: 14px; padding: 4px 10px; }")
                      .arg(theme.scheme().onSurfaceVariant.name()));
    }
    clearLayout(m_rowLayout);
    // Emptied along with the layout and before the early return, so that refresh() cannot reach
    // buttons of the previous tab.
    m_controls.clear();
    m_activeKeys.clear();
    RichTextController *c = m_controller;
    if (!c)
        return;
    // Makes the closure for one button, with copies of the key and value it will write. The value
    // defaults to true, which suits the plain on/off attributes; lists, headers and alignments
    // pass their own.
    const auto toggle = [c](QString key, QJsonValue value = true) {
        return [c, key, value] { toggleInlineAttribute(*c, { key, value }); };
    };
    const QString align = QStringLiteral("align");
    const QString list = QStringLiteral("list");
    const QString header = QStringLiteral("header");
    switch (m_view.selectedTab) {
    case 0:
        addControl(MaterialIcons::fontDownload, QStringLiteral("Шрифт (Font Family)"), QStringLiteral("font"),
            [this, c] { showFontFamilySheet(this, *c); });
        addControl(MaterialIcons::formatSize, QStringLiteral("Размер шрифта"), QStringLiteral("size"),
            [this, c] { showFontSizeSheet(this, *c); });
        addSeparator();
        addControl(MaterialIcons::formatBold, QStringLiteral("Полужирный (Ctrl+B)"), QStringLiteral("bold"),
            toggle(QStringLiteral("bold")));
        addControl(MaterialIcons::formatItalic, QStringLiteral("Курсив (Ctrl+I)"), QStringLiteral("italic"),
            toggle(QStringLiteral("italic")));
        addControl(MaterialIcons::formatUnderlined, QStringLiteral("Подчеркнутый (Ctrl+U)"),
            QStringLiteral("underline"), toggle(QStringLiteral("underline")));
        addControl(MaterialIcons::strikethroughS, QStringLiteral("Зачеркнутый"), QStringLiteral("strike"),
            toggle(QStringLiteral("strike")));
        addSeparator();
        addControl(MaterialIcons::formatColorText, QStringLiteral("Цвет текста"), QStringLiteral("color"),
            [this, c] { showColorSheet(this, *c, false); });
        addControl(MaterialIcons::formatColorFill, QStringLiteral("Цвет выделения (Маркер)"),
            QStringLiteral("background"), [this, c] { showColorSheet(this, *c, true); });
        break;
    case 1:
        // The four alignment buttons share the key "align", and being lit depends on the key
        // alone. With "center" set all four are lit, and a press on any of them removes the
        // alignment; the next press sets one. The two list buttons and the two header buttons work
        // the same way.
        addControl(MaterialIcons::formatAlignLeft, QStringLiteral("По левому краю"), align,
            toggle(align, QStringLiteral("left")));
        addControl(MaterialIcons::formatAlignCenter, QStringLiteral("По центру"), align,
            toggle(align, QStringLiteral("center")));
        addControl(MaterialIcons::formatAlignRight, QStringLiteral("По правому краю"), align,
            toggle(align, QStringLiteral("right")));
        addControl(MaterialIcons::formatAlignJustify, QStringLiteral("По ширине"), align,
            toggle(align, QStringLiteral("justify")));
        addSeparator();
        addControl(MaterialIcons::formatListBulleted, QStringLiteral("Маркированный список"), list,
            toggle(list, QStringLiteral("bullet")));
        addControl(MaterialIcons::formatListNumbered, QStringLiteral("Нумерованный список"), list,
            toggle(list, QStringLiteral("ordered")));
        break;
    case 2:
        addControl(MaterialIcons::title, QStringLiteral("Заголовок H1"), header, toggle(header, 1));
        addControl(MaterialIcons::formatSize, QStringLiteral("Заголовок H2"), header, toggle(header, 2));
        addControl(MaterialIcons::formatQuote, QStringLiteral("Цитата"), QStringLiteral("blockquote"),
            toggle(QStringLiteral("blockquote")));
        addControl(MaterialIcons::code, QStringLiteral("Блок кода"), QStringLiteral("code-block"),
            toggle(QStringLiteral("code-block")));
        break;
    case 3:
        addControl(MaterialIcons::link, QStringLiteral("Вставить ссылку"), QStringLiteral("link"),
            [this, c] { showLinkDialog(this, *c); });
        break;
    }
    // The stretch takes up the spare width of the resized row and so keeps the controls packed to
    // the left. It is added on each build because clearing the layout removes it too.
    m_rowLayout->addStretch(1);
}

// Only flips the active states and never rebuilds the row. It can run while a button's own click
// is still being handled, since the action changes the document, so that button must survive;
// keeping it also lets its tint animate.
void FormattingToolbar::refresh()
{
    if (!m_controller)
        return;
    // The style is read once for the whole row, and setActive ignores buttons whose state has not
    // changed, which keeps this cheap enough to run on each cursor move.
    const QJsonObject style = m_controller->selectionStyle();
    for (int i = 0; i < m_controls.size(); ++i)
        m_controls[i]->setActive(style.contains(m_activeKeys.at(i)));
}
