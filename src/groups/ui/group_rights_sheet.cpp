/*
 * Builds a sheet for choosing one member's role and closes it with a QVariantMap that choiceOf
 * turns back into a Choice. The constructor lays out the fixed parts and fills the options at once
 * with the roles known so far, showing a progress ring for the rest. loadRoles then awaits the
 * group's roles and calls rebuildOptions, which refills only the two option layouts. A tap goes
 * through choose to close, which hands the result to the navigator; nothing is sent to the server
 * from here.
 */
#include "groups/ui/group_rights_sheet.h"

#include "core/async/life_guard.h"
#include "core/net/json_util.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/progress_ring.h"
#include "core/ui/widgets/themed_label.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int kOptionHeight = 64;

// One role to choose: its icon in its colour, a bold title, the description,
// and when it is the member's role a check mark on a faint wash of its colour.
class RoleOptionRow : public QWidget
{
public:
    RoleOptionRow(const GroupSettingsScreenView::RoleOption &option, char16_t icon, std::function<void()> onTap,
        QWidget *parent)
        : QWidget(parent)
        , m_option(option)
        , m_icon(icon)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("roleOption"));
        setAccessibleName(option.title);
        setProperty("selected", option.selected);
        setFixedHeight(kOptionHeight);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTheme &theme = AppTheme::current();
        const ColorScheme &c = theme.scheme();
        // The 2 px taken off at top and bottom keep the washes of neighbouring rows apart: a 64 px
        // row gets a 60 px box.
        const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
        if (m_option.selected) {
            QColor wash = m_option.color;
            wash.setAlphaF(0.08);
            p.setPen(Qt::NoPen);
            p.setBrush(wash);
            p.drawRoundedRect(box, 12, 12);
        }
        paintIcon(p, QRectF(12, box.top(), 32, box.height()), m_icon, 26, m_option.color);
        // The selected row gives up more room on the right for its check mark. At width 400 the
        // text ends at 352 and the mark covers 356 to 388; an unselected row's text runs to 388.
        const int right = m_option.selected ? width() - 48 : width() - 12;
        QFont title = AppTheme::font(theme.text().bodyLarge);
        title.setBold(true);
        p.setFont(title);
        p.setPen(c.onSurface);
        const QFontMetrics titleMetrics(title);
        // Names come from the server: drawn as they are, never as markup.
        p.drawText(QRectF(56, box.top() + 10, right - 56, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(m_option.title, Qt::ElideRight, right - 56));
        const QFont small = AppTheme::font(theme.text().bodySmall);
        p.setFont(small);
        p.setPen(c.onSurfaceVariant);
        // The title's real height is added, so the description stays 2 px below it when the
        // theme's font size changes.
        p.drawText(QRectF(56, box.top() + 12 + titleMetrics.height(), right - 56, QFontMetrics(small).height()),
            Qt::AlignLeft | Qt::AlignVCenter, m_option.description);
        if (m_option.selected)
            paintIcon(p, QRectF(width() - 44, box.top(), 32, box.height()), MaterialIcons::checkCircle, 22,
                m_option.color);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so the rect test lets the user cancel by dragging off. The callback comes last because
        // it can close the sheet that owns this row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    // A copy, since the list it comes from lives only as long as one rebuildOptions call.
    GroupSettingsScreenView::RoleOption m_option;
    char16_t m_icon;
    std::function<void()> m_onTap;
};

QLabel *heading(const QString &text, QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    TextStyle style = theme.text().labelMedium;
    style.weight = QFont::Bold;
    QLabel *label = themedLabel(text, style, theme.scheme().onSurfaceVariant, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

GroupRightsSheet::GroupRightsSheet(GroupSettingsScreenView &view, const QJsonObject &member, QWidget *parent)
    : QWidget(parent)
    , m_view(&view)
    , m_member(member)
    , m_mayManageRoles(view.mayManageRoles())
{
    setObjectName(QStringLiteral("rightsSheet"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so long names wrap or elide where they would
    // otherwise need sideways scrolling, which is switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(8);

    auto *handle = new QWidget(content);
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    QColor handleColour = c.onSurfaceVariant;
    handleColour.setAlphaF(0.4);
    // HexArgb keeps the 0.4 opacity in the colour's text form; the default name() would drop it.
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(handleColour.name(QColor::HexArgb)));
    column->addWidget(handle, 0, Qt::AlignHCenter);

    TextStyle titleStyle = theme.text().titleLarge;
    titleStyle.weight = QFont::Bold;
    QLabel *title = themedLabel(QStringLiteral("Права: ") + json::toText(member.value(QLatin1String("username"))),
        titleStyle, c.onSurface, content);
    title->setObjectName(QStringLiteral("rightsTitle"));
    // The user name may contain characters that look like markup, and plain text shows them
    // literally.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    column->addWidget(title);

    column->addSpacing(8);
    column->addWidget(heading(QStringLiteral("СИСТЕМНЫЕ РОЛИ"), content));
    // Kept as a member, like m_customPart, so that options can be replaced without touching the
    // headings or the button around them. Both must be in the column before rebuildOptions runs,
    // because it asks the layout for its parent widget.
    m_systemPart = new QVBoxLayout;
    m_systemPart->setSpacing(4);
    column->addLayout(m_systemPart);
    column->addSpacing(8);
    column->addWidget(heading(QStringLiteral("КАСТОМНЫЕ РОЛИ"), content));
    m_customPart = new QVBoxLayout;
    m_customPart->setSpacing(4);
    column->addLayout(m_customPart);

    if (m_mayManageRoles) {
        column->addSpacing(12);
        auto *manage = new MaterialButton(QStringLiteral("Управление ролями"), MaterialButton::Style::tonal, content);
        manage->setObjectName(QStringLiteral("manageRolesButton"));
        manage->setIconGlyph(MaterialIcons::tune);
        manage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The "manage" key marks this result as a request for the roles screen, and choiceOf tests
        // it before any role.
        connect(manage, &QAbstractButton::clicked, this,
            [this] { close(QVariantMap { { QStringLiteral("manage"), true } }); });
        column->addWidget(manage);
    }
    column->addStretch(1);
    // The system roles can be chosen right away, before the role list has arrived.
    rebuildOptions();
}

QCoro::Task<void> GroupRightsSheet::loadRoles()
{
    if (!m_view)
        co_return;
    // The guard has to exist before the wait. The user can close the sheet while the request runs,
    // and then no member may be touched after co_await.
    const LifeGuard self(this);
    const QJsonArray roles = co_await m_view->loadRoles();
    if (!self.alive())
        co_return;
    m_roles = roles;
    // Must be cleared before the rebuild, which otherwise would ignore the new roles and show the
    // ring again.
    m_rolesLoading = false;
    rebuildOptions();
}

void GroupRightsSheet::rebuildOptions()
{
    // Old rows, the ring and the empty text all sit in these two layouts, so clearing them
    // prevents duplicates on the second call.
    clearLayout(m_systemPart);
    clearLayout(m_customPart);
    const QList<GroupSettingsScreenView::RoleOption> options
        = GroupSettingsScreenView::roleOptions(m_member, m_rolesLoading ? QJsonArray() : m_roles);
    QWidget *content = m_systemPart->parentWidget();
    // Relies on roleOptions putting the two system roles first. With five options, 0 and 1 go to
    // the system part and 2 to 4 to the custom part.
    for (qsizetype i = 0; i < options.size(); ++i) {
        const GroupSettingsScreenView::RoleOption &option = options.at(i);
        const char16_t icon = i == 0 ? MaterialIcons::person : i == 1 ? MaterialIcons::shield : MaterialIcons::verifiedUser;
        // The option is captured by value because the list ends with this function while the row
        // lives on.
        auto *row = new RoleOptionRow(option, icon, [this, option] { choose(option); }, content);
        (i < 2 ? m_systemPart : m_customPart)->addWidget(row);
    }
    // While loading, two options only mean that the custom roles are not known yet, so the ring is
    // tested first and the "none" text waits for the answer.
    if (m_rolesLoading) {
        auto *ring = new ProgressRing(28, content);
        ring->setObjectName(QStringLiteral("rolesProgress"));
        m_customPart->addWidget(ring, 0, Qt::AlignHCenter);
    } else if (options.size() == 2) {
        const AppTheme &theme = AppTheme::current();
        QLabel *none = themedLabel(
            QStringLiteral("Кастомные роли еще не созданы."), theme.text().bodyMedium, theme.scheme().onSurfaceVariant, content);
        none->setObjectName(QStringLiteral("noRolesText"));
        m_customPart->addWidget(none);
    }
}

void GroupRightsSheet::choose(const GroupSettingsScreenView::RoleOption &option)
{
    QVariantMap result { { QStringLiteral("role"), option.role } };
    // The id is added only for a custom role; its absence is how choiceOf tells a system role.
    if (option.customRoleId)
        result.insert(QStringLiteral("custom_role_id"), *option.customRoleId);
    close(result);
}

void GroupRightsSheet::close(const QVariantMap &result)
{
    // Without a navigator above the sheet the call does nothing and the sheet stays open.
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this, result);
}

std::optional<GroupRightsSheet::Choice> GroupRightsSheet::choiceOf(const QVariant &result)
{
    // A dismissed sheet gives no map, so toMap is empty, neither key is found and the result is
    // nullopt.
    const QVariantMap map = result.toMap();
    if (map.value(QStringLiteral("manage")).toBool())
        return Choice { true, {}, std::nullopt };
    if (!map.contains(QStringLiteral("role")))
        return std::nullopt;
    Choice choice;
    choice.role = map.value(QStringLiteral("role")).toString();
    // Testing for the key keeps "no custom role" apart from an id of 0. A map with role "member"
    // and custom_role_id 7 gives exactly those two values, with manageRoles false.
    if (map.contains(QStringLiteral("custom_role_id")))
        choice.customRoleId = map.value(QStringLiteral("custom_role_id")).toLongLong();
    return choice;
}
