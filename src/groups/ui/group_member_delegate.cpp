/*
 * Draws the member rows of a list and turns clicks on their painted buttons into actionTriggered,
 * while header and footer rows only get a height here. No button is a real widget: actionsFor
 * decides which ones a member has and actionRects where they sit, and paintMember and editorEvent
 * both call the two, so picture and hit areas stay in step. The rights and the signed-in id are
 * read from the settings view on each call, so nothing about them is stored here. Avatars come
 * from the image cache, which is asked for them during painting.
 */
#include "groups/ui/group_member_delegate.h"

#include "core/app/locale_provider.h"
#include "core/cache/network_image_cache.h"
#include "core/net/json_util.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"
#include "groups/group_member_list_model.h"
#include "groups/group_settings_screen_view.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kAvatarRadius = 18;
constexpr int kPadding = 16;
// The divider starts under the text, past the avatar.
constexpr int kDividerIndent = 56;

char16_t iconOf(GroupMemberDelegate::Action action)
{
    switch (action) {
    case GroupMemberDelegate::Action::mute:
        return MaterialIcons::volumeOff;
    case GroupMemberDelegate::Action::rights:
        return MaterialIcons::security;
    case GroupMemberDelegate::Action::exclude:
        return MaterialIcons::removeCircleOutline;
    }
    // Reached only by a value outside the enum, as each named action returns above.
    return MaterialIcons::info;
}

// A missing or non-string role counts as "member", so callers can compare the result without
// checking for absence.
QString roleOf(const QJsonObject &member)
{
    const QJsonValue role = member.value(QLatin1String("role"));
    return role.isString() ? role.toString() : QStringLiteral("member");
}

} // namespace

GroupMemberDelegate::GroupMemberDelegate(
    const GroupSettingsScreenView &view, NetworkImageCache &images, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_view(view)
    , m_images(images)
{ }

// Both are held as QPointer, so a widget destroyed elsewhere reads as null and its row falls to
// height 0 in sizeHint.
void GroupMemberDelegate::setRowWidgets(QWidget *header, QWidget *footer)
{
    m_header = header;
    m_footer = footer;
}

void GroupMemberDelegate::rowWidgetsResized()
{
    // The invalid index names no single row; the signal alone is enough to make the view lay out
    // its items again.
    Q_EMIT sizeHintChanged(QModelIndex());
}

QList<GroupMemberDelegate::Action> GroupMemberDelegate::actionsFor(const QJsonObject &member) const
{
    const bool mine = json::toInt(member.value(QLatin1String("id"))) == m_view.myId();
    // The creator's row stays without buttons whatever rights the signed-in user holds.
    if (mine || roleOf(member) == QLatin1String("creator"))
        return {};
    const bool ban = m_view.hasRight(QStringLiteral("can_ban"));
    const bool roles = m_view.hasRight(QStringLiteral("can_manage_roles"));
    QList<Action> actions;
    // The order here is the left-to-right order on screen. With both rights the row shows mute,
    // rights, exclude; with only the ban right it shows mute, exclude.
    if (ban)
        actions.append(Action::mute);
    if (roles)
        actions.append(Action::rights);
    if (ban)
        actions.append(Action::exclude);
    return actions;
}

// Places the boxes from the right edge inwards and prepends each, so the list runs left to right
// and index i matches action i. QRect::right() is inclusive, hence the + 1: in a row 360 px wide
// starting at 0, right begins at 351, the last button covers 312 to 351 and the one before it 272
// to 311.
QList<QRect> GroupMemberDelegate::actionRects(const QRect &row, qsizetype count)
{
    QList<QRect> rects;
    int right = row.right() - 8;
    for (qsizetype i = 0; i < count; ++i) {
        const QRect box(right - kButtonSize + 1, row.center().y() - kButtonSize / 2, kButtonSize, kButtonSize);
        rects.prepend(box);
        right -= kButtonSize;
    }
    return rects;
}

QSize GroupMemberDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = GroupMemberListModel::Kind(index.data(GroupMemberListModel::KindRole).toInt());
    // The option can arrive without a width, so 360 stands in and height-for-width still has
    // something to work with.
    const int width = option.rect.width() > 0 ? option.rect.width() : 360;
    if (kind == GroupMemberListModel::Kind::member)
        return QSize(width, kRowHeight);
    QWidget *widget = kind == GroupMemberListModel::Kind::header ? m_header.data() : m_footer.data();
    // isHidden is true only for a widget hidden itself, while isVisible would also be false when
    // just a parent is not shown yet. A hidden or destroyed widget collapses its row to nothing.
    if (!widget || widget->isHidden())
        return QSize(width, 0);
    const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    // The minimum hint wins when it is larger, so the row never squeezes its widget below that.
    return QSize(width, qMax(height, widget->minimumSizeHint().height()));
}

void GroupMemberDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = GroupMemberListModel::Kind(index.data(GroupMemberListModel::KindRole).toInt());
    if (kind != GroupMemberListModel::Kind::member)
        return;
    // The view hands the same painter to every row, so pen, font and hints must be put back
    // afterwards.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintMember(*painter, option.rect, index.data(GroupMemberListModel::MemberRole).toJsonObject());
    painter->restore();
}

void GroupMemberDelegate::paintMember(QPainter &p, const QRect &row, const QJsonObject &member) const
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &scheme = theme.scheme();
    const bool mine = json::toInt(member.value(QLatin1String("id"))) == m_view.myId();

    // Avatar: the picture when there is one, else a person.
    const QRectF avatar(row.left() + kPadding, row.center().y() - kAvatarRadius + 1, 2 * kAvatarRadius,
        2 * kAvatarRadius);
    const QString avatarUrl = json::textOr(member, QLatin1StringView("avatar_url"));
    QImage picture;
    if (!avatarUrl.isEmpty()) {
        // Painting does not wait for the picture: a miss sends a request and this pass shows the
        // person icon. A later paint finds the picture through peek. The size is the same in both
        // calls, 36x36.
        picture = m_images.peek(avatarUrl, avatar.size().toSize());
        if (picture.isNull())
            const_cast<NetworkImageCache &>(m_images).request(avatarUrl, avatar.size().toSize());
    }
    p.setPen(Qt::NoPen);
    // The disc is drawn in both cases, as the ground for the icon and behind any transparent parts
    // of a picture.
    p.setBrush(scheme.surfaceContainerHighest);
    p.drawEllipse(avatar);
    if (!picture.isNull()) {
        QPainterPath clip;
        clip.addEllipse(avatar);
        p.save();
        p.setClipPath(clip);
        p.drawImage(avatar, picture);
        p.restore();
    } else {
        paintIcon(p, avatar, MaterialIcons::person, 22, scheme.onSurfaceVariant);
    }

    const QList<Action> actions = actionsFor(member);
    // The buttons are placed before any text is drawn, because the leftmost one limits the text.
    // In a 360 px row the text starts at 68; three buttons begin at 232, so it ends at 224 and
    // gets 156 px. Without buttons it ends at 343 and gets 275 px.
    const QList<QRect> buttons = actionRects(row, actions.size());
    const int textLeft = int(avatar.right()) + 16;
    const int textRight = buttons.isEmpty() ? row.right() - kPadding : buttons.first().left() - 8;
    const int textWidth = qMax(0, textRight - textLeft);

    QString title = json::textOr(member, QLatin1StringView("username"));
    if (mine) {
        const QString saved = m_view.savedMessagesWord();
        title += QStringLiteral(" (") + saved + QLatin1Char(')');
    }
    QFont titleFont = AppTheme::font(theme.text().titleMedium);
    p.setFont(titleFont);
    p.setPen(scheme.onSurface);
    const QRect titleBox(textLeft, row.top() + 10, textWidth, 24);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, textWidth));

    const QJsonValue customRole = member.value(QLatin1String("custom_role_name"));
    const QRect subtitleBox(textLeft, row.top() + 34, textWidth, 20);
    // A custom role name takes the place of the system role in the subtitle, even for an admin or
    // the creator.
    if (customRole.isString()) {
        const QColor colour = GroupSettingsScreenView::parseRoleColor(member.value(QLatin1String("custom_role_color")));
        QFont chipFont = AppTheme::font(theme.text().labelSmall);
        chipFont.setBold(true);
        // The text is put in capitals before it is measured, since capitals are wider. Eliding to
        // 12 px less than the column leaves 6 px of padding on each side: with 156 px of room the
        // text gets at most 144 and the chip at most 156.
        const QString chipText = QFontMetrics(chipFont).elidedText(
            customRole.toString().toUpper(), Qt::ElideRight, qMax(0, textWidth - 12));
        const int chipWidth = QFontMetrics(chipFont).horizontalAdvance(chipText) + 12;
        const QRectF chip(subtitleBox.left(), subtitleBox.top() + 1, chipWidth, 18);
        QColor fill = colour;
        fill.setAlphaF(0.12);
        QColor border = colour;
        border.setAlphaF(0.3);
        p.setBrush(fill);
        p.setPen(QPen(border, 1));
        p.drawRoundedRect(chip, 6, 6);
        p.setFont(chipFont);
        p.setPen(colour);
        p.drawText(chip, Qt::AlignCenter, chipText);
    } else {
        const QString role = roleOf(member);
        // Any role other than creator or admin is shown as a plain member.
        const char *key = role == QLatin1String("creator") ? "owner_role"
            : role == QLatin1String("admin")               ? "admin_role"
                                                           : "member_role";
        p.setFont(AppTheme::font(theme.text().bodySmall));
        p.setPen(scheme.onSurfaceVariant);
        p.drawText(subtitleBox, Qt::AlignLeft | Qt::AlignVCenter, m_view.translated(key));
    }

    for (qsizetype i = 0; i < actions.size(); ++i) {
        const QColor colour = actions.at(i) == Action::exclude ? scheme.error : scheme.onSurfaceVariant;
        paintIcon(p, buttons.at(i), iconOf(actions.at(i)), 22, colour);
    }

    p.setPen(QPen(scheme.outlineVariant, 0.5));
    // Adding 0.5 to the inclusive bottom puts the thin line in the middle of the row's last pixel
    // line, so it stays inside this row.
    p.drawLine(QPointF(row.left() + kDividerIndent, row.bottom() + 0.5), QPointF(row.right(), row.bottom() + 0.5));
}

bool GroupMemberDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Other events, and releases on header or footer rows, keep the default handling.
    if (event->type() != QEvent::MouseButtonRelease
        || GroupMemberListModel::Kind(index.data(GroupMemberListModel::KindRole).toInt())
            != GroupMemberListModel::Kind::member)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QJsonObject member = index.data(GroupMemberListModel::MemberRole).toJsonObject();
    // Rights are evaluated again at the click, so a right lost since the last paint no longer
    // triggers its action.
    const QList<Action> actions = actionsFor(member);
    const QList<QRect> rects = actionRects(option.rect, actions.size());
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (rects.at(i).contains(mouse->position().toPoint())) {
            Q_EMIT actionTriggered(actions.at(i), member);
            return true;
        }
    }
    return false;
}
