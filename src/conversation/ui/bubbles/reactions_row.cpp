/*
 * Turns the reactions stored in a message into small chips that are measured first and drawn
 * later. values() reads the record into strings, the constructor merges equal strings into counted
 * chips, layout() gives each chip its rectangle, and paint() draws from those rectangles. So
 * layout() has to run before paint(), and again when the width changes.
 */
#include "conversation/ui/bubbles/reactions_row.h"

#include "conversation/ui/bubbles/bubble_text.h"
#include "core/store/chat_message.h"
#include "core/ui/theme/app_theme.h"

#include <QFontMetricsF>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kSpacing = 4;
constexpr int kPadX = 8;
constexpr int kPadY = 4;
constexpr int kCountGap = 4;
constexpr double kEmojiSize = 13;
constexpr double kCountSize = 11;

// Gives each JSON value a string, so that unusual ones can still be compared and counted: true
// becomes "true", and an object becomes its compact JSON. A JSON null and the string "null" end up
// as the same chip.
QString textForm(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    return value.toVariant().toString();
}

// Must use the same fonts as paint(), which draws the text and the count from opposite ends of one
// rectangle. A text 17.2 wide and a count 6.5 wide give 17.2 + 4 + 6.5 = 27.7, rounded up to 28,
// plus 16 of padding: 44.
QSize chipSize(const ReactionsRow::Chip &chip)
{
    const QFontMetricsF emoji(BubbleText::font(kEmojiSize));
    double w = emoji.horizontalAdvance(chip.text);
    double h = emoji.height();
    if (chip.count > 1) {
        const QFontMetricsF count(BubbleText::font(kCountSize, true));
        w += kCountGap + count.horizontalAdvance(QString::number(chip.count));
        h = std::max(h, count.height());
    }
    return { int(std::ceil(w)) + 2 * kPadX, int(std::ceil(h)) + 2 * kPadY };
}

} // namespace

QStringList ReactionsRow::values(const ChatMessage &message)
{
    const QJsonValue raw = message.json().value(QLatin1String("reactions"));
    QJsonObject map;
    if (raw.isObject()) {
        map = raw.toObject();
    } else if (raw.isString() && !raw.toString().isEmpty()) {
        // Text that does not parse, or is not an object at the top, gives an empty map and so no
        // chips.
        const QJsonDocument document = QJsonDocument::fromJson(raw.toString().toUtf8());
        map = document.object();
    }
    QStringList values;
    // QJsonObject is walked in the order of its keys, so the chips follow that order and not the
    // time of the reactions.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        values.append(textForm(it.value()));
    return values;
}

ReactionsRow::ReactionsRow(const QStringList &values, const ColorScheme &scheme)
    : m_fill(scheme.surface)
    , m_border(withOpacity(scheme.outlineVariant, 0.5))
    , m_countColour(scheme.onSurfaceVariant)
{
    for (const QString &value : values) {
        auto it
            = std::find_if(m_chips.begin(), m_chips.end(), [&](const Chip &c) { return c.text == value; });
        if (it == m_chips.end())
            m_chips.append({ value, 1, {} });
        else
            ++it->count;
    }
}

QSize ReactionsRow::layout(int width)
{
    int x = 0, y = 0, lineHeight = 0, used = 0;
    for (Chip &chip : m_chips) {
        const QSize size = chipSize(chip);
        // With a width of 100 and chips 44 wide, the second ends at 92 and the third, which would
        // end at 140, wraps. The test for x > 0 keeps a chip wider than the row on the line it
        // starts, without an empty step down before it.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + kSpacing;
            lineHeight = 0;
        }
        chip.rect = QRect(QPoint(x, y), size);
        x += size.width() + kSpacing;
        // Measured to the chip's edge, so the spacing after the last chip does not count.
        used = std::max(used, chip.rect.right() + 1);
        lineHeight = std::max(lineHeight, size.height());
    }
    return m_chips.isEmpty() ? QSize() : QSize(used, y + lineHeight);
}

void ReactionsRow::paint(QPainter &painter, QPoint topLeft) const
{
    painter.save();
    painter.translate(topLeft);
    for (const Chip &chip : m_chips) {
        QPainterPath path;
        // Half of the 0.8 pen, so the outline stays inside the chip's rectangle.
        path.addRoundedRect(QRectF(chip.rect).adjusted(0.4, 0.4, -0.4, -0.4), 12, 12);
        painter.setBrush(m_fill);
        painter.setPen(QPen(m_border, 0.8));
        painter.drawPath(path);

        const QRectF inner = QRectF(chip.rect).adjusted(kPadX, kPadY, -kPadX, -kPadY);
        painter.setFont(BubbleText::font(kEmojiSize));
        painter.setPen(m_countColour);
        BubbleText::drawLine(painter, inner, Qt::AlignLeft | Qt::AlignVCenter, chip.text);
        if (chip.count > 1) {
            painter.setFont(BubbleText::font(kCountSize, true));
            BubbleText::drawLine(
                painter, inner, Qt::AlignRight | Qt::AlignVCenter, QString::number(chip.count));
        }
    }
    painter.restore();
}
