/*
 * Draws the icon, label and badge entries of the split view's leftmost column and builds the
 * column around them. New inputs pass through setInputs, which compares them with the held ones,
 * rebuilds the content when more than the width differs, and then sets or animates the width. The
 * build helpers read the held inputs, and a change of look replaces the widgets rather than
 * updating them. A click on an entry or button goes through runAfterTap, because the action it
 * runs may cause a rebuild that removes the clicked widget.
 */
#include "home/ui/desktop_side_panel.h"

#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "core/app/haptics.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"
#include "home/chat_folder.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVariantAnimation>

namespace {

const QColor kPurple(0x9C, 0x27, 0xB0);
const QColor kBadgeRed(0xE5, 0x39, 0x35);
// Shared by sizeHint and paintEvent, so an entry's height follows the size of the icon drawn in
// it.
constexpr double kIconSize = 20;

// The application's mark, or its fallback glyph when the picture is not shipped.
class AppMark : public QWidget
{
public:
    // The picture is loaded once here and kept, so a repaint does not go back to the resource.
    explicit AppMark(QWidget *parent)
        : QWidget(parent)
        , m_picture(appMarkPicture())
    {
        setObjectName(QStringLiteral("appMark"));
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.primaryContainer);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        // The inset of 8 on each side of the 40-pixel tile leaves a 24-pixel square for the
        // picture; the fallback glyph is drawn at 20 inside the same square.
        paintAppMark(p, QRectF(8, 8, 24, 24), m_picture, 20);
    }

private:
    QPixmap m_picture;
};

// A painted one-line text: names from the server are never read as markup.
class PanelText : public QWidget
{
public:
    // The font and colour are fixed at construction, so a text made before a theme change keeps
    // its old colour until the panel is rebuilt.
    PanelText(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
        , m_font(font)
        , m_color(color)
    {
        setFixedHeight(QFontMetrics(font).height() + 2);
        // Ignored across lets the layout make the text narrower than its words, so a long one
        // never widens the panel. The width must then come from a stretch factor or a fixed width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAccessibleName(text);
    }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(m_color);
        // Elided on each paint against the current width, so the cut follows the panel while it is
        // dragged or slides.
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
};

// A plain painted button of the panel: the show-list box, "Создать" and the
// compact toggle.
class PanelButton : public QAbstractButton
{
public:
    using Paint = std::function<void(QPainter &, const QRectF &, bool hovered)>;
    // The paint function is called without a check on each repaint, so it must not be empty. It
    // receives the whole widget rectangle and whether the pointer is over it, and leaves any inset
    // to itself.
    PanelButton(const QString &name, int height, Paint paint, QWidget *parent)
        : QAbstractButton(parent)
        , m_paint(std::move(paint))
    {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(height);
        // Makes Qt repaint the button when the pointer enters or leaves; without it the hover look
        // read in paintEvent could stay stale.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, QRectF(rect()), underMouse());
    }

private:
    Paint m_paint;
};

QFont textFont(double size, QFont::Weight weight, double spacing = 0)
{
    return AppTheme::font({ size, weight, spacing });
}

// Leaves the badge unset; the folder loop in rebuild fills it in afterwards for a folder with
// unread messages.
SidePanelEntry::Look entryLook(char16_t selectedIcon, char16_t icon, bool selected, const QString &label,
    std::optional<QColor> accent = std::nullopt)
{
    SidePanelEntry::Look look;
    look.selectedIcon = selectedIcon;
    look.icon = icon;
    look.selected = selected;
    look.label = label;
    look.accent = accent;
    return look;
}

// The line is a frame without a border, one pixel high, that shows only through its filled
// background; without the auto fill it would be invisible.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppTheme::current().scheme().outlineVariant);
    line->setPalette(palette);
    return line;
}

} // namespace

// A missing resource gives a null pixmap rather than an error, and paintAppMark takes that null as
// the sign to draw the glyph.
QPixmap appMarkPicture()
{
    return QPixmap(QStringLiteral(":/images/icon1.png"));
}

// The glyph size counts only for the fallback. A picture is scaled to fill the rectangle, rounded
// to whole pixels.
void paintAppMark(QPainter &painter, const QRectF &rect, const QPixmap &picture, double glyphSize)
{
    if (picture.isNull())
        paintIcon(painter, rect, MaterialIcons::topic, glyphSize, AppTheme::current().scheme().primary);
    else
        painter.drawPixmap(rect.toRect(), picture);
}

// An entry's look and compactness never change after construction. The panel makes a new entry
// instead, so the colours and the tooltip can be settled here once.
SidePanelEntry::SidePanelEntry(Look look, bool compact, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(std::move(look))
    , m_compact(compact)
    , m_fade(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_look.label);
    // The rail paints no label, so there the tooltip is the way to read the entry's name; the wide
    // panel already shows it.
    setToolTip(compact ? m_look.label : QString());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QColor selected = withOpacity(AppTheme::current().scheme().primaryContainer, 0.5);
    // The same red, green and blue with zero alpha, so the fade changes only the opacity. Qt's own
    // transparent colour is black underneath and would darken the box halfway.
    const QColor clear(selected.red(), selected.green(), selected.blue(), 0);
    m_background = m_look.selected ? selected : clear;
    m_fade->setDuration(150);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_background = v.value<QColor>();
        update();
    });
    if (m_look.selected) {
        // A fresh entry that comes selected fades its box in.
        m_fade->setStartValue(clear);
        m_fade->setEndValue(selected);
        m_fade->start();
    }
}

QSize SidePanelEntry::sizeHint() const
{
    // The height adds up to 44: a gap of 2, padding of 10, the icon's 20, then 10 and 2 again. The
    // vertical policy is Fixed, so this hint is the real height, while the width is only a
    // starting point.
    return { m_compact ? 48 : 160, 2 + 10 + int(kIconSize) + 10 + 2 };
}

void SidePanelEntry::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The entries' layout has no spacing of its own, so the 2 pixels cut at the top and bottom of
    // each box make a gap of 4 between neighbours.
    const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
    QColor background = m_background;
    // The hover tint replaces the background and is skipped for a selected entry, which would
    // otherwise lose its stronger fill under the pointer.
    if (underMouse() && !m_look.selected)
        background = withOpacity(c.onSurface, 0.05);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(box, 12, 12);

    const double side = m_compact ? 0 : 12;
    // In a rail entry 48 wide the centre is 24, so the icon starts at 14; in the wide panel it
    // starts 12 from the box's left edge.
    const double iconLeft = m_compact ? box.center().x() - kIconSize / 2 : box.left() + side;
    const QRectF icon(iconLeft, box.center().y() - kIconSize / 2, kIconSize, kIconSize);
    // Selection wins over the accent: the assistant's purple shows only while it is not selected.
    const QColor iconColor = m_look.selected ? c.primary : m_look.accent.value_or(c.onSurfaceVariant);
    paintIcon(p, icon, m_look.selected ? m_look.selectedIcon : m_look.icon, kIconSize, iconColor);
    if (m_look.badge) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBadgeRed);
        // The dot covers an 8-pixel square of the icon's top right corner and sticks out 4 pixels
        // above and to the right. It is drawn before the compact exit, since it is the rail's only
        // sign of unread messages.
        p.drawEllipse(QRectF(icon.right() - 8, icon.top() - 4, 12, 12));
    }
    if (m_compact)
        return;
    // The right edge left for the label; the pill, when there is one, moves it inwards before the
    // label is measured.
    double right = box.right() - side;
    if (m_look.badge) {
        const QFont font = textFont(10, QFont::Bold);
        const QString count = QString::number(*m_look.badge);
        // The padding of 12 is shared by both sides, and the minimum keeps short numbers from
        // making a pill too narrow for its round ends. Text 6 wide would need 18 and gets 20; text
        // 21 wide gets 33.
        const double w = std::max(20.0, QFontMetricsF(font).horizontalAdvance(count) + 12);
        const QRectF pill(right - w, box.center().y() - 9, w, 18);
        p.setBrush(kBadgeRed);
        p.drawRoundedRect(pill, 9, 9);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, count);
        right = pill.left() - 8;
    }
    const QFont font = textFont(13.5, m_look.selected ? QFont::Bold : QFont::DemiBold);
    // In an entry 216 wide the icon ends at 32, so the label runs from 44 to 204, which is 160. A
    // pill 20 wide starts at 184 and moves that end to 176, leaving 132. The clamp stops a very
    // narrow entry from giving a negative width.
    const QRectF label(icon.right() + 12, box.top(), std::max(0.0, right - icon.right() - 12), box.height());
    p.setFont(font);
    p.setPen(m_look.selected ? c.primary : c.onSurfaceVariant);
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetricsF(font).elidedText(m_look.label, Qt::ElideRight, label.width()));
}

// No content is built here: the panel stays an empty strip of the default width until the first
// setInputs, because the entries depend on what the home passes in.
DesktopSidePanel::DesktopSidePanel(AppContext &context, DesktopSidePanelActions actions, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_actions(std::move(actions))
    , m_column(new QVBoxLayout(this))
    , m_widthAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("desktopSidePanel"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_widthAnimation->setDuration(kWidthAnimationMs);
    m_widthAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_widthAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &v) { setFixedWidth(v.toInt()); });
    setFixedWidth(int(m_inputs.width));
    // The folded list changes what the panel offers.
    connect(&context.appSettings(), &AppSettingsProvider::changed, this, [this] {
        // The settings signal also comes for other changes, so the folded state is compared with
        // the one last built. Before the first build there is nothing to replace, and setInputs
        // will read the setting itself.
        if (m_built && m_builtCollapsed != m_context.appSettings().isChatListCollapsed())
            rebuild();
    });
}

// The rail ignores the stored width but does not erase it, so leaving compact mode goes back to
// the width held in the inputs.
int DesktopSidePanel::targetWidth() const
{
    return m_inputs.isCompact ? kCompactWidth : int(std::lround(m_inputs.width));
}

// Equal inputs are dropped, except on the first call, which must build even when they match the
// defaults. A change from 240 to 260 alone keeps the widgets and only resizes; a switch to compact
// rebuilds first and then slides from the current width to 72.
void DesktopSidePanel::setInputs(const DesktopSidePanelInputs &inputs)
{
    if (m_built && inputs == m_inputs)
        return;
    // Read before rebuild, which sets the flag this depends on.
    const bool first = !m_built;
    const bool compactChanged = inputs.isCompact != m_inputs.isCompact;
    DesktopSidePanelInputs look = inputs;
    // With the old width put into the copy, the comparison below sees only what affects the
    // content. Without it each step of a drag would rebuild the panel.
    look.width = m_inputs.width;
    const bool sameLook = m_built && look == m_inputs;
    // Must come before rebuild, since the build helpers and targetWidth read the member and not
    // the argument.
    m_inputs = inputs;
    if (!sameLook)
        rebuild();
    const int target = targetWidth();
    if (m_widthAnimation->state() == QAbstractAnimation::Running) {
        // A slide already under way keeps its start and elapsed time and is only given a new end,
        // so a refresh in the middle neither restarts it nor cuts it short.
        m_widthAnimation->setEndValue(target);
        return;
    }
    // Only the switch to and from the rail slides; a drag follows the pointer.
    if (first || !compactChanged || !isVisible()) {
        setFixedWidth(target);
        return;
    }
    m_widthAnimation->setStartValue(width());
    m_widthAnimation->setEndValue(target);
    m_widthAnimation->start();
}

// The queued call runs once control is back in the event loop, after the click handler has
// returned. It is bound to the panel, so Qt drops it if the panel is destroyed first. An empty
// action is left out here because calling it would throw.
void DesktopSidePanel::runAfterTap(std::function<void()> action)
{
    if (!action)
        return;
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

// Works only during rebuild, once the body and its layout exist. Entries appear in the order of
// the calls, and the returned entry belongs to the body.
SidePanelEntry *DesktopSidePanel::addEntry(
    const QString &name, SidePanelEntry::Look look, std::function<void()> action)
{
    auto *entry = new SidePanelEntry(std::move(look), m_inputs.isCompact, m_body);
    entry->setObjectName(name);
    connect(entry, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        detach(hapticTap(), QStringLiteral("DesktopSidePanel: haptic"));
        runAfterTap(action);
    });
    m_entries->addWidget(entry);
    return entry;
}

// Replaces the whole content from the held inputs and the folded setting. The scroll area is new
// as well, so the list starts again from its top.
void DesktopSidePanel::rebuild()
{
    m_built = true;
    // Kept so the settings handler can tell whether the built content still matches.
    m_builtCollapsed = m_context.appSettings().isChatListCollapsed();
    // The old entries go at once from sight; their deletion waits for the
    // event that may be running in one of them.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // The hidden old content stays in the column until it is deleted, but a layout gives hidden
    // widgets no room, so the two never share the height.
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto translate = [this](const char *key) { return m_context.locale().translate(QLatin1String(key)); };

    column->addWidget(buildHeader());
    column->addWidget(divider(m_content));
    column->addSpacing(16);

    auto *scroll = new QScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("sidePanelEntries"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so long labels are cut with an ellipsis instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tint is painted by the panel itself, so each layer above it, the viewport included, has
    // to stay unfilled.
    scroll->viewport()->setAutoFillBackground(false);
    m_body = new QWidget(scroll);
    m_body->setAutoFillBackground(false);
    m_entries = new QVBoxLayout(m_body);
    m_entries->setContentsMargins(12, 0, 12, 8);
    m_entries->setSpacing(0);

    addEntry(QStringLiteral("chatsEntry"),
        entryLook(MaterialIcons::chat, MaterialIcons::chatBubbleOutline, m_inputs.isChatsSelected, translate("chats")),
        m_actions.onChats);
    if (m_builtCollapsed)
        m_entries->addWidget(buildShowListEntry());
    addEntry(QStringLiteral("assistantEntry"),
        entryLook(MaterialIcons::smartToy, MaterialIcons::smartToy, m_inputs.isAssistantSelected,
            QStringLiteral("ИИ Ассистент"), kPurple),
        m_actions.onAssistant);
    addEntry(QStringLiteral("settingsEntry"),
        entryLook(MaterialIcons::settings, MaterialIcons::tune, m_inputs.isSettingsSelected, translate("settings")),
        m_actions.onSettings);
    m_entries->addSpacing(12);
    m_entries->addWidget(buildFoldersHeading());
    for (const QJsonValue &value : std::as_const(m_inputs.folders)) {
        const QJsonObject folder = value.toObject();
        const QJsonValue idValue = folder.value(QLatin1String("id"));
        // A folder without a numeric id cannot be selected and is left out. An array element that
        // is not an object ends here too, as it converts to an empty object.
        if (!idValue.isDouble())
            continue;
        // JSON numbers are held as doubles, which are exact for whole ids up to 2 to the power of
        // 53.
        const qint64 id = qint64(idValue.toDouble());
        const qint64 unread = folderUnreadSum(folder, m_inputs.users, m_inputs.groups);
        const char16_t icon = folderIconFor(folder.value(QLatin1String("icon")));
        // With no folder selected the optional is empty and equals no id, so no entry is marked.
        const bool selected = m_inputs.selectedFolderId == id;
        const QJsonValue name = folder.value(QLatin1String("name"));
        SidePanelEntry::Look look = entryLook(icon, icon, selected, name.isString() ? name.toString() : QString());
        // A sum of zero leaves the badge unset, which removes both the dot and the pill instead of
        // showing a 0.
        if (unread >= 1)
            look.badge = unread;
        // A tap on the selected folder clears the selection: with folder 7 selected its entry
        // sends no value, otherwise it sends 7. The captured flag stays right because a new
        // selection changes the inputs and rebuilds the entries.
        addEntry(QStringLiteral("folderEntry_%1").arg(id), look, [this, id, selected] {
            if (m_actions.onSelectFolder)
                m_actions.onSelectFolder(selected ? std::nullopt : std::optional<qint64>(id));
        });
    }
    // Keeps the entries at the top when they are shorter than the viewport.
    m_entries->addStretch(1);
    scroll->setWidget(m_body);
    // The panel's own tint shows through (setWidget turns the filling on).
    m_body->setAutoFillBackground(false);
    // Only the scroll area stretches, so the header and the toggle stay in view however many
    // folders there are.
    column->addWidget(scroll, 1);
    column->addWidget(divider(m_content));
    column->addWidget(buildCompactToggle());
    m_column->addWidget(m_content);
}

// The header is made a child of the panel and moves under the new content when rebuild adds it to
// the column. On the 72-pixel rail the narrower margins leave 56 for the 40-pixel mark, which the
// two stretches centre.
QWidget *DesktopSidePanel::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("sidePanelHeader"));
    auto *row = new QHBoxLayout(header);
    const int side = m_inputs.isCompact ? 8 : 16;
    row->setContentsMargins(side, 24, side, 24);
    row->setSpacing(14);
    auto *mark = new AppMark(header);
    if (m_inputs.isCompact) {
        row->addStretch(1);
        row->addWidget(mark);
        row->addStretch(1);
        return header;
    }
    row->addWidget(mark);
    auto *name = new PanelText(QStringLiteral("Velmora"), textFont(20, QFont::ExtraBold, -0.5),
        AppTheme::current().scheme().onSurface, header);
    name->setObjectName(QStringLiteral("productName"));
    row->addWidget(name, 1);
    return header;
}

QWidget *DesktopSidePanel::buildFoldersHeading()
{
    const ColorScheme &c = AppTheme::current().scheme();
    auto *heading = new QWidget(m_body);
    heading->setObjectName(QStringLiteral("foldersHeading"));
    auto *row = new QHBoxLayout(heading);
    row->setContentsMargins(m_inputs.isCompact ? 0 : 12, 8, 0, 4);
    if (m_inputs.isCompact) {
        auto *dots = new PanelText(QStringLiteral("•••"), textFont(10, QFont::Bold, 0.8), c.onSurfaceVariant, heading);
        dots->setObjectName(QStringLiteral("foldersDots"));
        // The text has an ignored width policy, so between the two stretches it would get no room
        // without a fixed width. The extra 4 keeps the dots from being elided.
        dots->setFixedWidth(QFontMetrics(textFont(10, QFont::Bold, 0.8)).horizontalAdvance(QStringLiteral("•••")) + 4);
        row->addStretch(1);
        row->addWidget(dots);
        row->addStretch(1);
        return heading;
    }
    auto *title = new PanelText(QStringLiteral("ПАПКИ"), textFont(10, QFont::Bold, 0.8), c.onSurfaceVariant, heading);
    title->setObjectName(QStringLiteral("foldersTitle"));
    row->addWidget(title, 1);
    const QFont font = textFont(11, QFont::Bold);
    // Measured with the same font the paint function captures, so the fixed width set below fits
    // the drawn word.
    const int textWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("Создать"));
    auto *create = new PanelButton(QStringLiteral("createFolder"), 24,
        [font](QPainter &p, const QRectF &r, bool hovered) {
            const QColor primary = AppTheme::current().scheme().primary;
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(primary, 0.08));
                p.drawRoundedRect(r, 6, 6);
            }
            // The icon takes 4 to 20 and the word starts at 24, the same 24 that the button's
            // fixed width reserves before the text.
            paintIcon(p, QRectF(r.left() + 4, r.center().y() - 8, 16, 16), MaterialIcons::createNewFolder, 16,
                primary);
            p.setFont(font);
            p.setPen(primary);
            p.drawText(r.adjusted(24, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Создать"));
        },
        heading);
    // The painter draws its own copy of this word, so new wording has to be changed there and in
    // the measurement above too.
    create->setText(QStringLiteral("Создать"));
    create->setAccessibleName(QStringLiteral("Создать"));
    create->setFixedWidth(24 + textWidth + 8);
    connect(create, &QAbstractButton::clicked, this, [this] {
        detach(hapticConfirm(), QStringLiteral("DesktopSidePanel: haptic"));
        runAfterTap(m_actions.onCreateFolder);
    });
    row->addWidget(create);
    return heading;
}

QWidget *DesktopSidePanel::buildShowListEntry()
{
    const bool compact = m_inputs.isCompact;
    // The height of 44 matches the other entries, so the list keeps an even rhythm when this one
    // appears.
    auto *entry = new PanelButton(QStringLiteral("showListEntry"), 44,
        [compact](QPainter &p, const QRectF &r, bool hovered) {
            const QColor primary = AppTheme::current().scheme().primary;
            // The half pixels put the one-pixel outline on whole pixels, so it stays sharp.
            const QRectF box = r.adjusted(0.5, 4.5, -0.5, -4.5);
            p.setPen(QPen(withOpacity(primary, 0.3), 1));
            p.setBrush(withOpacity(primary, hovered ? 0.14 : 0.08));
            p.drawRoundedRect(box, 12, 12);
            const double left = compact ? box.center().x() - 10 : box.left() + 12;
            const QRectF icon(left, box.center().y() - 10, 20, 20);
            paintIcon(p, icon, MaterialIcons::viewList, 20, primary);
            if (compact)
                return;
            const QFont font = textFont(12.5, QFont::Bold);
            // The 18 taken from the width is the gap of 10 after the icon and a margin of 8 before
            // the box's edge.
            const QRectF label(icon.right() + 10, box.top(), box.right() - icon.right() - 18, box.height());
            p.setFont(font);
            p.setPen(primary);
            p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetricsF(font).elidedText(QStringLiteral("Показать список чатов"), Qt::ElideRight, label.width()));
        },
        m_body);
    entry->setText(QStringLiteral("Показать список чатов"));
    entry->setAccessibleName(QStringLiteral("Показать список чатов"));
    entry->setToolTip(QStringLiteral("Показать список чатов"));
    connect(entry, &QAbstractButton::clicked, this, [this] { runAfterTap(m_actions.onExpandChatList); });
    return entry;
}

QWidget *DesktopSidePanel::buildCompactToggle()
{
    const bool compact = m_inputs.isCompact;
    auto *toggle = new PanelButton(QStringLiteral("compactToggle"), 52,
        [compact, this](QPainter &p, const QRectF &r, bool hovered) {
            const ColorScheme &c = AppTheme::current().scheme();
            // The toggle sits outside the scroll area's margins, so it insets its box by the same
            // 12 to line up with the entries above.
            const QRectF box = r.adjusted(12, 6, -12, -6);
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(c.onSurface, 0.05));
                p.drawRoundedRect(box, 12, 12);
            }
            const double left = compact ? box.center().x() - 10 : box.left() + 12;
            const QRectF icon(left, box.center().y() - 10, 20, 20);
            // The arrows point the way the panel will go, mirrored for right-to-left text.
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            // In left-to-right text the wide panel shows the first-page arrow and the rail the
            // last-page one; right-to-left swaps them. The direction is read on each paint, while
            // compactness is fixed for this button.
            const char16_t glyph = compact != rtl ? MaterialIcons::lastPage : MaterialIcons::firstPage;
            paintIcon(p, icon, glyph, 20, c.onSurfaceVariant);
            if (compact)
                return;
            p.setFont(textFont(13, QFont::DemiBold));
            p.setPen(c.onSurfaceVariant);
            p.drawText(QRectF(icon.right() + 12, box.top(), box.right() - icon.right() - 12, box.height()),
                Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Свернуть"));
        },
        this);
    toggle->setAccessibleName(QStringLiteral("Свернуть"));
    toggle->setToolTip(QStringLiteral("Свернуть"));
    connect(toggle, &QAbstractButton::clicked, this, [this] {
        detach(hapticConfirm(), QStringLiteral("DesktopSidePanel: haptic"));
        runAfterTap(m_actions.onToggleCompact);
    });
    return toggle;
}

void DesktopSidePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A translucent fill, so what lies behind the panel shows through.
    p.fillRect(rect(), withOpacity(AppTheme::current().scheme().surfaceContainer, 0.4));
}
