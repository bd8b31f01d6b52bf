/*
 * Paints the rows of a search list and turns clicks on them into signals. The mode decides between
 * the results, which have section titles and a selection tint that fades from row to row, and the
 * recents, which have a remove button. Painting goes from paint to paintTitle or paintHit, which
 * share the prepared fonts and a cache of elided texts and avatars. Each mode relies on its own
 * model class, as the casts do not check it. Selection is counted in hits while the list counts
 * rows, titles included, so the results model converts between the two.
 */
#include "home/ui/global_search_delegate.h"

#include "core/app/app_context.h"
#include "core/cache/network_image_cache.h"
#include "core/net/json_util.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/letter_avatar.h"
#include "home/global_search_recents_model.h"
#include "home/global_search_results_model.h"
#include "home/global_search_screen_view.h"
#include "home/ui/network_avatar.h"
#include "home/ui/tile_text.h"

#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

constexpr int kPadding = 16;
constexpr int kGap = 12;

} // namespace

GlobalSearchDelegate::GlobalSearchDelegate(
    AppContext &context, GlobalSearchScreenView &view, QListView &list, Mode mode)
    : QStyledItemDelegate(&list)
    , m_context(context)
    , m_view(view)
    , m_list(list)
    , m_mode(mode)
    , m_selection(new QVariantAnimation(this))
{
    // The value is the share of the tint that the newly selected row has gained; the row just left
    // keeps the rest.
    m_selection->setStartValue(0.0);
    m_selection->setEndValue(1.0);
    m_selection->setDuration(kSelectionMs);
    connect(m_selection, &QVariantAnimation::valueChanged, this, &GlobalSearchDelegate::updateSelectionRows);
    // The recents have no selection, so their animation is never started and updateSelectionRows,
    // which casts to the results model, is not reached.
    if (mode == Mode::results)
        connect(&view, &GlobalSearchScreenView::selectionChanged, this, &GlobalSearchDelegate::selectionMoved);
    refreshFonts();
    // A new theme or font reaches the list as these events; the cached
    // pieces are drawn again in it.
    list.installEventFilter(this);
    NetworkImageCache &images = context.imageCache();
    // The signal is not traced to the rows that show the picture, so the whole viewport is
    // repainted, on failure as well.
    connect(&images, &NetworkImageCache::imageLoaded, this, [this] { m_list.viewport()->update(); });
    connect(&images, &NetworkImageCache::imageFailed, this, [this] { m_list.viewport()->update(); });
}

// Prepares one font per slot, so that painting a row does not build them again. Slots are what
// drawElided takes.
void GlobalSearchDelegate::refreshFonts()
{
    m_fonts[titleFont] = textFont(12, QFont::Bold, 1.2);
    m_fonts[nameFont] = textFont(15, QFont::Bold);
    m_fonts[subtitleFont] = textFont(13, QFont::Normal);
}

bool GlobalSearchDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_list
        && (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
            || event->type() == QEvent::StyleChange)) {
        // Cached texts were shortened to fit the old fonts, so the two steps belong together.
        refreshFonts();
        m_cache.clear();
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

// Draws one line of text, left-aligned and centred in height, shortened to the box. The width is
// rounded down, so a box of 100.7 gives 100 and the text is not fitted to more room than there is.
void GlobalSearchDelegate::drawElided(
    QPainter &p, const QRectF &box, const QString &text, FontSlot font, const QColor &color) const
{
    p.setFont(m_fonts[font]);
    p.setPen(color);
    const QString shown = m_cache.elided(font, m_fonts[font], oneLine(text), int(box.width()));
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void GlobalSearchDelegate::selectionMoved(int previous)
{
    m_previousSelection = previous;
    // Starting an animation that is already running does nothing, so it is stopped first; a quick
    // second key press then begins its own fade from 0.
    m_selection->stop();
    m_selection->start();
    updateSelectionRows();
}

// Only the rows losing and taking the tint change. They are repainted here
// rather than reported as changed data: a list view lays out every row
// again on any dataChanged, which with a thousand hits made each arrow
// press cost a full layout and a full repaint.
void GlobalSearchDelegate::updateSelectionRows()
{
    const auto *model = static_cast<const GlobalSearchResultsModel *>(m_list.model());
    for (const int hit : { m_previousSelection, m_view.selectedIndex() }) {
        // Hits are turned into rows here because section titles take up rows too. The bounds test
        // drops a result that lies outside the model.
        const int row = model->rowOfHit(hit);
        if (row >= 0 && row < model->rowCount())
            m_list.viewport()->update(m_list.visualRect(model->index(row)));
    }
}

// The height depends on the kind of row alone, never on its text. The recents have no titles, so
// their model is not asked.
QSize GlobalSearchDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (m_mode == Mode::results) {
        const auto *model = static_cast<const GlobalSearchResultsModel *>(index.model());
        if (model->row(index.row()).kind != GlobalSearchResultsModel::Kind::hit)
            return { m_list.viewport()->width(), kTitleHeight };
    }
    return { m_list.viewport()->width(), kRowHeight };
}

// The base class is not called, so the style adds no selection or hover of its own; the tint comes
// from paintHit. The painter's state is restored because the following rows are drawn with the
// same painter.
void GlobalSearchDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QPainter &p = *painter;
    p.save();
    if (m_mode == Mode::results) {
        const auto *model = static_cast<const GlobalSearchResultsModel *>(index.model());
        switch (model->row(index.row()).kind) {
        case GlobalSearchResultsModel::Kind::contactsTitle:
            paintTitle(p, option.rect, QStringLiteral("ЧАТЫ И КОНТАКТЫ"));
            break;
        case GlobalSearchResultsModel::Kind::globalTitle:
            paintTitle(p, option.rect, QStringLiteral("ГЛОБАЛЬНЫЙ ПОИСК"));
            break;
        case GlobalSearchResultsModel::Kind::hit:
            paintHit(p, option.rect, index.row());
            break;
        }
    } else {
        paintHit(p, option.rect, index.row());
    }
    p.restore();
}

void GlobalSearchDelegate::paintTitle(QPainter &p, const QRect &rect, const QString &title) const
{
    const ColorScheme &c = AppTheme::current().scheme();
    // Taking 12 off the top moves the centred text 6 pixels down, away from the row above.
    drawElided(p, QRectF(rect).adjusted(kPadding, 12, -kPadding, 0), title, titleFont, c.onSurfaceVariant);
}

void GlobalSearchDelegate::paintHit(QPainter &p, const QRect &rect, int row) const
{
    const ColorScheme &c = AppTheme::current().scheme();
    // Both lists lie on the page's window colour: the results' viewport
    // fills itself with it, the recents' shows the page's through.
    const QColor window = m_list.viewport()->palette().color(QPalette::Window);
    QJsonObject item;
    bool contact = true;
    if (m_mode == Mode::results) {
        const auto *model = static_cast<const GlobalSearchResultsModel *>(m_list.model());
        item = model->item(row);
        contact = model->isContact(row);
        const int hit = model->hitAt(row);
        // Once the animation has stopped the share is 1: the selected row has the full tint and
        // the previous one none. At 0.25 the selected row is filled at opacity 0.2 * 0.25 = 0.05
        // and the previous one at 0.15.
        const double t = m_selection->state() == QAbstractAnimation::Running ? m_selection->currentValue().toDouble() : 1.0;
        double tint = 0;
        if (hit == m_view.selectedIndex())
            tint = t;
        else if (hit == m_previousSelection)
            tint = 1.0 - t;
        if (tint > 0)
            p.fillRect(rect, withOpacity(c.primary, 0.2 * tint));
        // Only a settled row has a background that stays the same at the next repaint. During the
        // fade it changes with every step, so the cache is given no backdrop then.
        if (tint == 0 || tint == 1)
            m_cache.setBackdrop(window, tint > 0 ? withOpacity(c.primary, 0.2) : QColor(Qt::transparent));
        else
            m_cache.clearBackdrop();
    } else {
        item = static_cast<const GlobalSearchRecentsModel *>(m_list.model())->item(row);
        m_cache.setBackdrop(window, Qt::transparent);
    }

    const QString name = GlobalSearchScreenView::displayName(item);
    const bool group = GlobalSearchScreenView::isGroup(item);
    const QRectF avatar(rect.left() + kPadding, rect.top() + (rect.height() - kAvatarSize) / 2.0, kAvatarSize,
        kAvatarSize);
    // Anything but a string, such as a JSON null, counts as having no picture address.
    const QJsonValue url = item.value(QLatin1String("avatar_url"));
    resultAvatar(p, avatar, name, url.isString() ? url.toString() : QString(), group,
        GlobalSearchScreenView::isChannel(item), GlobalSearchScreenView::isBot(item));

    const double left = avatar.right() + kGap;
    // The recents give up 40 more pixels, so that a long name ends before the remove button.
    const double right = rect.right() - kPadding - (m_mode == Mode::recents ? 40 : 0);
    const double middle = rect.top() + rect.height() / 2.0;
    drawElided(p, QRectF(left, middle - 22, right - left, 22), name, nameFont, c.onSurface);

    const QString handle = json::toText(item.value(QLatin1String("handle")));
    QString subtitle;
    // A handle wins over the description of the kind. The wording then depends on the section the
    // hit came from; recents keep `contact` at true and so read as contacts or group chats.
    if (!handle.isEmpty())
        subtitle = u'@' + handle;
    else if (contact)
        subtitle = group ? QStringLiteral("групповой чат") : QStringLiteral("контакт");
    else
        subtitle = group ? QStringLiteral("публичная группа") : QStringLiteral("пользователь");
    drawElided(p, QRectF(left, middle + 1, right - left, 20), subtitle, subtitleFont,
        group ? c.primary : c.onSurfaceVariant);

    if (m_mode == Mode::recents) {
        p.setFont(AppTheme::iconFont(20));
        p.setPen(c.onSurfaceVariant);
        p.drawText(removeButtonRect(rect), Qt::AlignCenter, QString(QChar(MaterialIcons::close)));
    }
    // A backdrop holds for this row only.
    m_cache.clearBackdrop();
}

// Shared by painting and click handling, so the area that reacts is where the cross is drawn. In a
// row whose right() is 399 it covers x from 347 to 390, while the text ends at 343.
QRect GlobalSearchDelegate::removeButtonRect(const QRect &row)
{
    return QRect(row.right() - kPadding - 36, row.top() + (row.height() - 40) / 2, 44, 40);
}

void GlobalSearchDelegate::resultAvatar(QPainter &p, const QRectF &box, const QString &name, const QString &avatarUrl,
    bool isGroup, bool isChannel, bool isBot) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The circle depends on the name only through its gradient and letter.
    const AvatarGradient g = avatarGradientFor(name);
    // The first match wins, so a channel that also counts as a group gets the channel's icon. With
    // no match the value is 0 and the name's letter is used.
    const char16_t glyph = isChannel ? MaterialIcons::campaign
        : isGroup                    ? MaterialIcons::group
        : isBot                      ? MaterialIcons::smartToy
                                     : 0;
    const QString letter = glyph ? QString(QChar(glyph)) : letterAvatarText(name);
    // Names that share a gradient and a letter share one cached circle. The flag keeps icons and
    // letters apart, since they are drawn in different fonts.
    const QString key = QStringLiteral("letter:%1:%2:%3:%4")
                            .arg(g.first.rgba())
                            .arg(g.second.rgba())
                            .arg(glyph ? 1 : 0)
                            .arg(letter);
    const auto letterCircle = [&] {
        // The drawing uses only the painter and rectangle handed to it, not `p` and `box`, so the
        // cache is free to choose where the circle is painted.
        m_cache.drawAvatar(p, box, key, [&](QPainter &into, const QRectF &at) {
            into.setRenderHint(QPainter::Antialiasing);
            QPainterPath circle;
            circle.addEllipse(at);
            QLinearGradient gradient(at.topLeft(), at.bottomRight());
            gradient.setColorAt(0, g.first);
            gradient.setColorAt(1, g.second);
            into.fillPath(circle, gradient);
            into.setPen(Qt::white);
            if (glyph) {
                into.setFont(AppTheme::iconFont(22));
                into.drawText(at, Qt::AlignCenter, letter);
            } else {
                into.setFont(textFont(19.8, QFont::Bold, -0.5));
                into.drawText(at, Qt::AlignCenter | Qt::TextSingleLine, letter);
            }
        });
    };

    // The letter circle is passed as a function, so it is drawn only if paintNetworkAvatar calls
    // it.
    paintNetworkAvatar(p, m_context, box, avatarUrl, letterCircle, &m_cache);
    p.restore();
}

// Acts when the left button is released; other events go to the base class. True means the click
// was used, false that it was not.
bool GlobalSearchDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !index.isValid())
        return false;
    // Tested before the row itself, because the button lies inside the row and its click would
    // otherwise also count as opening the chat.
    if (m_mode == Mode::recents && removeButtonRect(option.rect).contains(mouse->position().toPoint())) {
        Q_EMIT removeClicked(index.row());
        return true;
    }
    // Section titles belong to no hit, and a click on them does nothing.
    if (m_mode == Mode::results
        && static_cast<const GlobalSearchResultsModel *>(model)->hitAt(index.row()) < 0)
        return false;
    // The signal carries the model's row, not the hit's index; in the results the two differ by
    // the titles above.
    Q_EMIT rowClicked(index.row());
    return true;
}
