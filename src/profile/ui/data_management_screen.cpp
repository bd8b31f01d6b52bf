/*
 * Draws the data management page from the state its DataManagementScreenView holds, and hands
 * clicks and picks back to that view. build() lays the body out anew whenever the view emits
 * changed(): a ring with a progress label while loading, otherwise the cards, tiles and
 * drop-downs. Progress takes a shorter path, as progressChanged() only rewrites the label the
 * loading layout left in m_progress. The constructor connects the signals before it starts
 * loadStorageInfo(), because that call can emit changed() before it returns.
 */
#include "profile/ui/data_management_screen.h"

#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/card.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/progress_ring.h"
#include "core/ui/widgets/scroll_column.h"
#include "core/ui/widgets/themed_label.h"
#include "core/ui/widgets/top_app_bar.h"
#include "profile/ui/data_management_screen_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 720;
// Fixed, where the database takes the theme's primary colour. The bar segment, the legend dot and
// the clear cache tile share it, which ties the three together for the user.
const QColor kCacheColour = QColor::fromRgb(156, 39, 176);
const QColor kErrorRed = QColor::fromRgb(255, 82, 82);

// Colour of one bar segment, read from the current theme at each paint. build() picks the colours
// of the legend's dots separately, c.primary and kCacheColour, and these have to stay equal to
// what is returned here.
QColor segmentColour(DataManagementScreenView::Segment segment)
{
    const ColorScheme &c = AppTheme::current().scheme();
    switch (segment) {
    case DataManagementScreenView::Segment::database:
        return c.primary;
    case DataManagementScreenView::Segment::cache:
        return kCacheColour;
    case DataManagementScreenView::Segment::empty:
        break;
    }
    return c.outline;
}

// The bar of the storage card: segments side by side, each as wide as its
// share of the weights. The weights are 64-bit, so the shares are taken in
// double: a terabyte cache beside a small database still draws.
class SizeBar : public QWidget
{
public:
    // Keeps its own parts and has no way to change them: new sizes come with a new bar from the
    // next build(). The height is fixed and only the width stretches.
    SizeBar(std::vector<DataManagementScreenView::BarPart> parts, QWidget *parent)
        : QWidget(parent)
        , m_parts(std::move(parts))
    {
        setFixedHeight(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        // The segments are plain rectangles; the clip is what rounds the ends of the bar, so it
        // has to be set before the first fill.
        painter.setClipPath(clip);
        // The divisor for the shares below. sizeBar() returns at least one part and gives each a
        // weight of at least 1, so the total is above zero.
        double total = 0;
        for (const auto &part : m_parts)
            total += double(part.weight);
        double x = 0;
        for (const auto &part : m_parts) {
            // Weights 3 and 1 on a bar 400 pixels wide give 300 and 100. x stays a double, so each
            // segment begins where the last one ended and rounding opens no gap.
            const double w = width() * double(part.weight) / total;
            painter.fillRect(QRectF(x, 0, w, height()), segmentColour(part.segment));
            x += w;
        }
    }

private:
    std::vector<DataManagementScreenView::BarPart> m_parts;
};

// A drop-down of one of the view's choice lists; `chosen` hears only what
// the user picks, never the selection that a rebuild shows.
QComboBox *choiceBox(const std::vector<DataManagementScreenView::Choice> &choices, std::optional<qint64> stored,
    std::function<void(int)> chosen, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    // The value rides along as the item's data, so `chosen` receives the period itself and not a
    // row number: the fourth self-destruct entry yields 6, not 3.
    for (const auto &choice : choices)
        box->addItem(QString::fromUtf8(choice.label), choice.value);
    // A stored value that could not be read or is not among the choices gives row -1, which leaves
    // the box without a selection instead of showing a period that was not chosen.
    box->setCurrentIndex(DataManagementScreenView::indexOf(choices, stored).value_or(-1));
    // The value is read before `chosen` runs, because `chosen` leads to changed() and so to a
    // build() that clears this box away.
    QObject::connect(box, &QComboBox::activated, box,
        [box, chosen = std::move(chosen)](int index) { chosen(box->itemData(index).toInt()); });
    return box;
}

// A tile of a card: an icon on a tinted square, a bold title, a small
// subtitle and a trailing arrow; the whole tile is the button.
class ActionTile : public QWidget
{
public:
    // Lays out the tile and keeps the action for mouseReleaseEvent(). The theme is read here once,
    // so a tile keeps its text and icon colours until build() makes a new one.
    ActionTile(char16_t icon, const QColor &colour, const QString &title, const QString &subtitle,
        std::function<void()> action, QWidget *parent, std::optional<QColor> titleColour = std::nullopt,
        std::optional<QColor> arrowColour = std::nullopt)
        : QWidget(parent)
        , m_action(std::move(action))
    {
        const AppTheme &theme = AppTheme::current();
        const ColorScheme &c = theme.scheme();
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 12, 12);
        row->setSpacing(14);
        auto *square = new QWidget(this);
        square->setFixedSize(44, 44);
        auto *squareLayout = new QHBoxLayout(square);
        squareLayout->setContentsMargins(0, 0, 0, 0);
        auto *glyph = new IconLabel(icon, 24, square);
        glyph->setColor(colour);
        squareLayout->addWidget(glyph, 0, Qt::AlignCenter);
        // paintEvent() needs the square's place, which is known only once the layout has run, so
        // the widget is kept and not a rectangle.
        m_square = square;
        m_tint = colour;
        m_tint.setAlphaF(0.08);
        row->addWidget(square);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        TextStyle titleStyle = theme.text().titleMedium;
        titleStyle.weight = QFont::Bold;
        texts->addWidget(themedLabel(title, titleStyle, titleColour.value_or(c.onSurface), this));
        QLabel *sub = themedLabel(subtitle, theme.text().bodySmall, c.onSurfaceVariant, this);
        sub->setWordWrap(true);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        auto *arrow = new IconLabel(MaterialIcons::chevronRight, 24, this);
        arrow->setColor(arrowColour.value_or(c.onSurfaceVariant));
        row->addWidget(arrow);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The tint is drawn by the tile, below the square, which paints no background itself. As
        // the square is a direct child, its geometry is already in the tile's coordinates.
        path.addRoundedRect(QRectF(m_square->geometry()), 10, 10);
        painter.fillPath(path, m_tint);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release, so a press can be called off by dragging out of the tile. An empty
        // action is skipped, since calling an empty std::function throws. The call comes last
        // because the action can lead to a build() that clears this very tile.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action();
    }

private:
    std::function<void()> m_action;
    QWidget *m_square = nullptr;
    QColor m_tint;
};

// A card of tiles one under another, a thin line between two.
Card *tileCard(std::initializer_list<QWidget *> tiles, QWidget *parent)
{
    auto *card = new Card(parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    bool first = true;
    for (QWidget *tile : tiles) {
        // The line goes in before each tile except the first, so two tiles get one line and none
        // sits at the card's top or bottom edge.
        if (!first) {
            auto *line = new Card(AppTheme::current().scheme().outlineVariant, QColor(), 0, card);
            line->setFixedHeight(1);
            column->addWidget(line);
        }
        first = false;
        // Adding a tile to the card's layout also makes the card its parent, so callers may create
        // the tiles on another widget first.
        column->addWidget(tile);
    }
    return card;
}

} // namespace

// The view is a child of the page and is destroyed with it, which lets the tiles and drop-downs
// keep a bare pointer to it. The top bar sits outside m_body and so survives each build().
DataManagementScreen::DataManagementScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_view(new DataManagementScreenView(context, this))
{
    setObjectName(QStringLiteral("data_management"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new TopAppBar(context.locale().translate(QStringLiteral("data_management")), this));
    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body, 1);

    DataManagementScreenView *view = m_view;
    connect(view, &DataManagementScreenView::changed, this, &DataManagementScreen::build);
    connect(view, &DataManagementScreenView::progressChanged, this, &DataManagementScreen::showProgress);
    connect(view, &DataManagementScreenView::snack, this,
        [this](const QString &message, bool isError) { showSnack(this, message, isError); });
    build();
    detach(view->loadStorageInfo(), QStringLiteral("DataManagementScreen: storage"));
}

// Makes the body's widgets afresh, so they must hold no state that is not also in the view: a
// drop-down shows a new pick after the rebuild only because the view's setter stored it first.
void DataManagementScreen::build()
{
    QLayout *bodyLayout = m_body->layout();
    clearLayout(bodyLayout);
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto t = [this](const char *key) { return m_context.locale().translate(QLatin1String(key)); };

    if (m_view->loading()) {
        auto *holder = new QWidget(m_body);
        auto *column = new QVBoxLayout(holder);
        column->setSpacing(16);
        column->addStretch(1);
        auto *ring = new ProgressRing(36, holder);
        ring->setObjectName(QStringLiteral("dataLoading"));
        column->addWidget(ring, 0, Qt::AlignHCenter);
        // Kept for showProgress(). m_progress is a QPointer, so it becomes null by itself once
        // this label is destroyed.
        m_progress = themedLabel(QString(), theme.text().bodyMedium, c.onSurfaceVariant, holder);
        m_progress->setObjectName(QStringLiteral("importProgress"));
        m_progress->setAlignment(Qt::AlignCenter);
        column->addWidget(m_progress, 0, Qt::AlignHCenter);
        column->addStretch(1);
        bodyLayout->addWidget(holder);
        // A step may already be under way when the label is created, so it is filled at once;
        // without a step this call hides it.
        showProgress();
        return;
    }

    auto *holder = new QWidget(m_body);
    bodyLayout->addWidget(holder);
    QWidget *column = addScrollColumn(holder, kColumnWidth, QMargins(16, 16, 16, 16));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *storage = new Card(column);
    storage->setObjectName(QStringLiteral("storageCard"));
    auto *storageColumn = new QVBoxLayout(storage);
    storageColumn->setContentsMargins(20, 16, 20, 16);
    storageColumn->setSpacing(8);
    storageColumn->addWidget(
        themedLabel(t("total_size").toUpper(), theme.text().labelMedium, c.onSurfaceVariant, storage));
    TextStyle sizeStyle = theme.text().headlineMedium;
    sizeStyle.weight = QFont::Bold;
    // Read once, so that the total, the bar and the legend show the same two numbers.
    const qint64 dbSize = m_view->dbSize();
    const qint64 cacheSize = m_view->cacheSizeBytes();
    QLabel *total = themedLabel(
        DataManagementScreenView::formatBytes(dbSize + cacheSize), sizeStyle, c.onSurface, storage);
    total->setObjectName(QStringLiteral("totalSize"));
    storageColumn->addWidget(total);
    auto *bar = new SizeBar(DataManagementScreenView::sizeBar(dbSize, cacheSize), storage);
    bar->setObjectName(QStringLiteral("sizeBar"));
    storageColumn->addWidget(bar);
    auto *legend = new QHBoxLayout;
    legend->setSpacing(24);
    const auto addLegend = [&](const QColor &colour, const char *key, qint64 bytes, const char *name) {
        auto *entry = new QHBoxLayout;
        entry->setSpacing(6);
        auto *dot = new Card(colour, QColor(), 5, storage);
        dot->setFixedSize(10, 10);
        entry->addWidget(dot, 0, Qt::AlignVCenter);
        entry->addWidget(themedLabel(t(key), theme.text().bodySmall, c.onSurfaceVariant, storage));
        QLabel *size = themedLabel(
            DataManagementScreenView::formatBytes(bytes), theme.text().bodySmall, c.onSurface, storage);
        size->setObjectName(QLatin1String(name));
        entry->addWidget(size);
        legend->addLayout(entry);
    };
    addLegend(c.primary, "db_size", dbSize, "dbSize");
    addLegend(kCacheColour, "cache_size", cacheSize, "cacheSize");
    legend->addStretch(1);
    storageColumn->addLayout(legend);
    layout->addWidget(storage);

    TextStyle sectionStyle = theme.text().labelMedium;
    sectionStyle.weight = QFont::Bold;
    sectionStyle.letterSpacing = 1.2;
    const auto addSection = [&](const QString &title, const char *name) {
        QLabel *section = themedLabel(title.toUpper(), sectionStyle, c.primary, column);
        section->setObjectName(QLatin1String(name));
        section->setContentsMargins(8, 12, 8, 0);
        layout->addWidget(section);
    };
    addSection(QStringLiteral("Резервные копии чатов (Argon2id)"), "backupSection");

    DataManagementScreenView *view = m_view;
    // The operations behind the tiles are coroutines, which a click handler cannot await, so each
    // tile hands its task to detach() and returns. Results come back through the view's signals.
    auto *exportTile = new ActionTile(
        MaterialIcons::backup, c.primary, QStringLiteral("Экспортировать E2E историю"),
        QStringLiteral("Создать резервную копию всей локальной переписки в зашифрованный .qbackup"),
        [view] { detach(view->exportHistory(), QStringLiteral("DataManagementScreen: export")); }, column);
    exportTile->setObjectName(QStringLiteral("exportHistoryTile"));
    auto *importTile = new ActionTile(
        MaterialIcons::restore, QColor::fromRgb(0, 150, 136), QStringLiteral("Импортировать и восстановить"),
        QStringLiteral("Восстановить чаты из резервного зашифрованного архива .qbackup"),
        [view] { detach(view->importHistory(), QStringLiteral("DataManagementScreen: import")); }, column);
    importTile->setObjectName(QStringLiteral("importHistoryTile"));
    layout->addWidget(tileCard({ exportTile, importTile }, column));

    // A card with a title, a line of explanation and a drop-down.
    const auto addChoiceCard = [&](const QString &title, const QString &text, QComboBox *choice) {
        auto *card = new Card(column);
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(20, 16, 20, 16);
        cardColumn->setSpacing(8);
        TextStyle titleStyle = theme.text().titleMedium;
        titleStyle.weight = QFont::Bold;
        cardColumn->addWidget(themedLabel(title, titleStyle, c.onSurface, card));
        QLabel *explanation = themedLabel(text, theme.text().bodySmall, c.onSurfaceVariant, card);
        explanation->setWordWrap(true);
        cardColumn->addWidget(explanation);
        choice->setParent(card);
        cardColumn->addWidget(choice);
        layout->addWidget(card);
    };
    addSection(QStringLiteral("Таймер самоуничтожения (Dead Man's Switch)"), "deadManSection");
    QComboBox *months = choiceBox(DataManagementScreenView::selfDestructChoices(), m_view->selfDestructMonths(),
        [view](int value) { view->setSelfDestructMonths(value); }, column);
    months->setObjectName(QStringLiteral("selfDestructChoice"));
    addChoiceCard(QStringLiteral("Период неактивности"),
        QStringLiteral("Если вы не зайдете в приложение в течение выбранного срока, все локальные крипто-ключи "
                       "E2E и история чатов будут бесследно и безвозвратно удалены."),
        months);
    addSection(t("auto_cleanup"), "autoCleanupSection");
    QComboBox *days = choiceBox(DataManagementScreenView::autoCleanupChoices(), m_view->autoCleanupDays(),
        [view](int value) { view->setAutoCleanupDays(value); }, column);
    days->setObjectName(QStringLiteral("autoCleanupChoice"));
    addChoiceCard(t("auto_cleanup"), t("auto_cleanup_desc"), days);

    addSection(QStringLiteral("Ручная очистка хранилища"), "manualCleanupSection");
    auto *cacheTile = new ActionTile(
        MaterialIcons::deleteSweep, kCacheColour, t("clear_cache_btn"),
        QStringLiteral("Удалит закешированные фото, видео и голосовые сообщения"),
        [view] { detach(view->clearCache(), QStringLiteral("DataManagementScreen: clear cache")); }, column);
    cacheTile->setObjectName(QStringLiteral("clear_cache_btn"));
    // The one tile that passes the two optional colours, so its title and arrow turn red together
    // with the icon.
    auto *dbTile = new ActionTile(
        MaterialIcons::deleteOutline, kErrorRed, t("clear_db_btn"),
        QStringLiteral("Сотрет всю переписку с этого устройства без возможности отката"),
        [view] { detach(view->clearDatabase(), QStringLiteral("DataManagementScreen: clear database")); },
        column, kErrorRed, kErrorRed);
    dbTile->setObjectName(QStringLiteral("clear_db_btn"));
    layout->addWidget(tileCard({ cacheTile, dbTile }, column));
    layout->addStretch(1);
}

void DataManagementScreen::showProgress()
{
    // The view may report progress while the page has no progress label; then there is nothing to
    // write to.
    if (!m_progress)
        return;
    const std::optional<DataManagementScreenView::Progress> &progress = m_view->progress();
    m_progress->setVisible(progress.has_value());
    // The step goes in first, then the number: "Расшифровка" at 40 reads "Расшифровка: 40 %". The
    // last percent sign has no digit after it, so arg() leaves it as it is.
    if (progress)
        m_progress->setText(QStringLiteral("%1: %2 %").arg(progress->step).arg(progress->percent));
}

void DataManagementScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::current().pageBackground());
}
