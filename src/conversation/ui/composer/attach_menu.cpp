/*
 * Builds a grid of coloured tiles and runs one caller-supplied callback per tile. The constructor
 * walks a table that pairs each icon, colour and label with a pointer to a member of
 * AttachMenuActions, so the tiles share one click handler, which closes the sheet before it starts
 * the action. labels() gives the same captions without building a widget; it repeats the table's
 * order and its group rule, so the two must be changed together.
 */
#include "conversation/ui/composer/attach_menu.h"

#include "conversation/chat_provider.h"
#include "conversation/ui/composer/sheet_header.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kBox = 54;
constexpr int kTileWidth = 80;

// A tile that paints itself: a rounded box with the icon at the top and one line of label below
// it.
class AttachTile : public QAbstractButton
{
public:
    AttachTile(char16_t icon, const QColor &colour, const QString &label, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_colour(colour)
    {
        setObjectName(QStringLiteral("attachTile"));
        setText(label);
        setAccessibleName(label);
        setFixedSize(kTileWidth, kBox + 28);
        setCursor(Qt::PointingHandCursor);
    }

    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centres the box in the tile: (80 - 54) / 2 = 13, so it spans x from 13 to 67.
        const QRectF box((width() - kBox) / 2.0, 0, kBox, kBox);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_colour, underMouse() ? 0.22 : 0.14));
        p.drawRoundedRect(box, 16, 16);
        paintIcon(p, box, m_icon, 28, m_colour);
        const QFont font = AppTheme::font(theme.text().labelMedium);
        p.setFont(font);
        p.setPen(theme.scheme().onSurface);
        // The tile is 54 + 28 = 82 high, so the label starts at y 58 and has 24 pixels. Text wider
        // than the tile's 80 pixels ends in an ellipsis.
        const QRect labelRect(0, kBox + 4, width(), height() - kBox - 4);
        p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop,
            QFontMetrics(font).elidedText(text(), Qt::ElideRight, width()));
    }

private:
    char16_t m_icon;
    QColor m_colour;
};

} // namespace

QStringList AttachMenu::labels(bool isGroup)
{
    QStringList names { QStringLiteral("Медиа"), QStringLiteral("Файл"), QStringLiteral("Стикеры"),
        QStringLiteral("GIF"), QStringLiteral("Soundboard"), QStringLiteral("Интерактив"),
        QStringLiteral("Локация"), QStringLiteral("Опрос"), QStringLiteral("Таймер") };
    if (!isGroup)
        names.removeAll(QStringLiteral("Интерактив"));
    return names;
}

AttachMenu::AttachMenu(const ChatProvider &chat, AttachMenuActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("attachMenu"));
    QVBoxLayout *column = makeSheetColumn(this, QStringLiteral("Прикрепить к сообщению"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(16);
    // The action is a pointer to a member, not a callback: it only names a field and is looked up
    // in m_actions when the tile is clicked.
    struct Item
    {
        char16_t icon;
        QRgb colour;
        QString label;
        std::function<void()> AttachMenuActions::*action;
    };
    // Read once, while the menu is built: a timer changed later does not recolour an open menu.
    // Values below 1 count as no timer.
    const QRgb timerColour = chat.expireIn() >= 1 ? 0xFFE53935 : 0xFF9E9E9E;
    const Item items[] = {
        { MaterialIcons::photoLibrary, 0xFF2196F3, QStringLiteral("Медиа"), &AttachMenuActions::gallery },
        { MaterialIcons::insertDriveFile, 0xFF3F51B5, QStringLiteral("Файл"), &AttachMenuActions::file },
        { MaterialIcons::insertEmoticon, 0xFFFF9800, QStringLiteral("Стикеры"),
            &AttachMenuActions::stickers },
        { MaterialIcons::gif, 0xFF9C27B0, QStringLiteral("GIF"), &AttachMenuActions::gif },
        { MaterialIcons::musicNote, 0xFFE91E63, QStringLiteral("Soundboard"),
            &AttachMenuActions::soundboard },
        { MaterialIcons::videogameAsset, 0xFF009688, QStringLiteral("Интерактив"), &AttachMenuActions::room },
        { MaterialIcons::locationOn, 0xFF4CAF50, QStringLiteral("Локация"), &AttachMenuActions::location },
        { MaterialIcons::poll, 0xFF795548, QStringLiteral("Опрос"), &AttachMenuActions::poll },
        { MaterialIcons::timer, timerColour, QStringLiteral("Таймер"), &AttachMenuActions::timer },
    };
    int index = 0;
    for (const Item &item : items) {
        // The skip comes before index is advanced, so the grid has no hole: in a one-to-one chat
        // "Локация" takes index 5, row 1 and column 1, which "Интерактив" has in a group.
        if (item.action == &AttachMenuActions::room && !chat.isGroup())
            continue;
        auto *tile = new AttachTile(item.icon, QColor::fromRgba(item.colour), item.label, this);
        const auto action = item.action;
        connect(tile, &QAbstractButton::clicked, this, [this, action] {
            detach(hapticTap(), QStringLiteral("AttachMenu: tap"));
            // The menu closes first, then its item starts.
            const std::function<void()> run = m_actions.*action;
            // The callback was copied to a local first, so it can still run if closing destroys
            // this menu and m_actions with it. Nothing after this call may touch the menu's
            // members.
            closeComposerOverlay(this);
            // An action left unset gives a tile that only closes the menu.
            if (run)
                run();
        });
        grid->addWidget(tile, index / kColumns, index % kColumns, Qt::AlignCenter);
        ++index;
    }
    column->addLayout(grid);
    column->addStretch(1);
}
