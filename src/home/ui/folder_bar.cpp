#include "home/ui/folder_bar.h"

#include "core/async/detach.h"
#include "core/net/json_util.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/haptics.h"
#include "core/ui/widgets/scroll_row.h"
#include "home/chat_folder.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QPainter>
#include <QScrollBar>

namespace {

// One flat chip: an optional leading icon, the label and an optional pill
// with a count. A selected chip is tinted.
class FolderChip : public QAbstractButton
{
public:
    FolderChip(char16_t icon, const QString &label, qint64 unread, bool selected, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_unread(unread)
        , m_selected(selected)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
    }

    QSize sizeHint() const override
    {
        int width = 24 + QFontMetrics(labelFont()).horizontalAdvance(text());
        if (m_icon)
            width += 15 + 6;
        if (m_unread > 0)
            width += 6 + pillWidth();
        return { width, 32 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (m_selected || underMouse()) {
            p.setBrush(m_selected ? withOpacity(c.primary, 0.14) : withOpacity(c.onSurface, 0.06));
            p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        }
        double x = 12;
        if (m_icon) {
            p.setFont(AppTheme::iconFont(15));
            p.setPen(m_selected ? c.primary : c.onSurfaceVariant);
            p.drawText(QRectF(x, 0, 15, height()), Qt::AlignCenter, QString(QChar(m_icon)));
            x += 15 + 6;
        }
        const QFont font = labelFont();
        p.setFont(font);
        p.setPen(m_selected ? c.primary : c.onSurface);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text());
        p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += textWidth;
        if (m_unread <= 0)
            return;
        x += 6;
        const QRectF pill(x, (height() - 16) / 2.0, pillWidth(), 16);
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? c.primary : c.primaryContainer);
        p.drawRoundedRect(pill, 8, 8);
        p.setFont(pillFont());
        p.setPen(m_selected ? QColor(Qt::white) : c.onPrimaryContainer);
        p.drawText(pill, Qt::AlignCenter, QString::number(m_unread));
    }

    void enterEvent(QEnterEvent *event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    QFont labelFont() const { return AppTheme::font({ 13, m_selected ? QFont::Bold : QFont::DemiBold }); }
    static QFont pillFont() { return AppTheme::font({ 10, QFont::Bold }); }
    int pillWidth() const
    {
        return std::max(16, QFontMetrics(pillFont()).horizontalAdvance(QString::number(m_unread)) + 10);
    }

    char16_t m_icon;
    qint64 m_unread;
    bool m_selected;
};

} // namespace

FolderBar::FolderBar(SelectAction onSelect, QWidget *parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("folderBar"));
    setFixedHeight(kHeight);
    m_chips = addScrollRow(this, QMargins(16, 8, 16, 8), 8);
    m_strip = m_chips->parentWidget();
}

void FolderBar::setFolders(const QJsonArray &folders, std::optional<qint64> selectedFolderId,
    const QJsonArray &users, const QJsonArray &groups)
{
    clearLayout(m_chips);
    const auto add = [this](FolderChip *chip, std::optional<qint64> id) {
        connect(chip, &QAbstractButton::clicked, this, [this, id] {
            detach(hapticTap(), QStringLiteral("FolderBar: haptic"));
            if (m_onSelect)
                m_onSelect(id);
        });
        m_chips->addWidget(chip);
    };
    auto *all = new FolderChip(0, QStringLiteral("Все чаты"), 0, !selectedFolderId, m_strip);
    all->setObjectName(QStringLiteral("allChatsChip"));
    add(all, std::nullopt);
    for (const QJsonValue &value : folders) {
        const QJsonObject folder = value.toObject();
        const qint64 id = json::toInt(folder.value(QLatin1String("id"))).value_or(0);
        auto *chip = new FolderChip(folderIconFor(folder.value(QLatin1String("icon"))),
            json::toText(folder.value(QLatin1String("name"))), folderUnreadSum(folder, users, groups),
            selectedFolderId == id, m_strip);
        chip->setObjectName(QStringLiteral("folderChip_%1").arg(id));
        add(chip, id);
    }
    m_chips->addStretch(1);
}
