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

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 720;

// A tile of a card: an icon on a tinted square, a bold title, a small
// subtitle and a trailing arrow; the whole tile is the button.
class ActionTile : public QWidget
{
public:
    ActionTile(char16_t icon, const QColor &colour, const QString &title, const QString &subtitle,
        std::function<void()> action, QWidget *parent)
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
        m_square = square;
        m_tint = colour;
        m_tint.setAlphaF(0.08);
        row->addWidget(square);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        TextStyle titleStyle = theme.text().titleMedium;
        titleStyle.weight = QFont::Bold;
        texts->addWidget(themedLabel(title, titleStyle, c.onSurface, this));
        QLabel *sub = themedLabel(subtitle, theme.text().bodySmall, c.onSurfaceVariant, this);
        sub->setWordWrap(true);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        auto *arrow = new IconLabel(MaterialIcons::chevronRight, 24, this);
        arrow->setColor(c.onSurfaceVariant);
        row->addWidget(arrow);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(m_square->geometry()), 10, 10);
        painter.fillPath(path, m_tint);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action();
    }

private:
    std::function<void()> m_action;
    QWidget *m_square = nullptr;
    QColor m_tint;
};

} // namespace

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
        m_progress = themedLabel(QString(), theme.text().bodyMedium, c.onSurfaceVariant, holder);
        m_progress->setObjectName(QStringLiteral("importProgress"));
        m_progress->setAlignment(Qt::AlignCenter);
        column->addWidget(m_progress, 0, Qt::AlignHCenter);
        column->addStretch(1);
        bodyLayout->addWidget(holder);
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
    auto *storageColumn = new QVBoxLayout(storage);
    storageColumn->setContentsMargins(20, 16, 20, 16);
    storageColumn->setSpacing(6);
    storageColumn->addWidget(
        themedLabel(t("total_size").toUpper(), theme.text().labelMedium, c.onSurfaceVariant, storage));
    TextStyle sizeStyle = theme.text().headlineMedium;
    sizeStyle.weight = QFont::Bold;
    QLabel *total = themedLabel(
        DataManagementScreenView::formatBytes(m_view->dbSize()), sizeStyle, c.onSurface, storage);
    total->setObjectName(QStringLiteral("totalSize"));
    storageColumn->addWidget(total);
    auto *legend = new QHBoxLayout;
    legend->addWidget(themedLabel(QStringLiteral("●"), theme.text().bodySmall, c.primary, storage));
    legend->addWidget(themedLabel(t("db_size"), theme.text().bodySmall, c.onSurfaceVariant, storage));
    QLabel *db = themedLabel(DataManagementScreenView::formatBytes(m_view->dbSize()), theme.text().bodySmall,
        c.onSurface, storage);
    db->setObjectName(QStringLiteral("dbSize"));
    legend->addWidget(db);
    legend->addStretch(1);
    storageColumn->addLayout(legend);
    layout->addWidget(storage);

    TextStyle sectionStyle = theme.text().labelMedium;
    sectionStyle.weight = QFont::Bold;
    QLabel *section = themedLabel(
        QStringLiteral("Резервные копии чатов (Argon2id)").toUpper(), sectionStyle, c.primary, column);
    section->setObjectName(QStringLiteral("backupSection"));
    section->setContentsMargins(8, 12, 8, 0);
    layout->addWidget(section);

    auto *backup = new Card(column);
    auto *tiles = new QVBoxLayout(backup);
    tiles->setContentsMargins(0, 4, 0, 4);
    tiles->setSpacing(0);
    DataManagementScreenView *view = m_view;
    auto *exportTile = new ActionTile(
        MaterialIcons::backup, c.primary, QStringLiteral("Экспортировать E2E историю"),
        QStringLiteral("Создать резервную копию всей локальной переписки в зашифрованный .qbackup"),
        [view] { detach(view->exportHistory(), QStringLiteral("DataManagementScreen: export")); }, backup);
    exportTile->setObjectName(QStringLiteral("exportHistoryTile"));
    tiles->addWidget(exportTile);
    auto *line = new QFrame(backup);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    tiles->addWidget(line);
    auto *importTile = new ActionTile(
        MaterialIcons::restore, QColor::fromRgb(0, 150, 136), QStringLiteral("Импортировать и восстановить"),
        QStringLiteral("Восстановить чаты из резервного зашифрованного архива .qbackup"),
        [view] { detach(view->importHistory(), QStringLiteral("DataManagementScreen: import")); }, backup);
    importTile->setObjectName(QStringLiteral("importHistoryTile"));
    tiles->addWidget(importTile);
    layout->addWidget(backup);
    layout->addStretch(1);
}

void DataManagementScreen::showProgress()
{
    if (!m_progress)
        return;
    const std::optional<DataManagementScreenView::Progress> &progress = m_view->progress();
    m_progress->setVisible(progress.has_value());
    if (progress)
        m_progress->setText(QStringLiteral("%1: %2 %").arg(progress->step).arg(progress->percent));
}

void DataManagementScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::current().pageBackground());
}
