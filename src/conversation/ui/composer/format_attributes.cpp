/*
 * Holds the choices offered by the formatting controls, turns them into the strings the document
 * stores, and applies or removes attributes through the rich text controller. The lists are
 * function-local statics, built on first use and returned by reference, so callers may keep the
 * references. Removal is always expressed as writing a null value for the key.
 */
#include "conversation/ui/composer/format_attributes.h"

#include "richtext/rich_text_controller.h"

namespace FormatChoices {

const QList<QRgb> &palette()
{
    static const QList<QRgb> colors { 0xFF000000, 0xFFFFFFFF, 0xFFF44336, 0xFFE91E63, 0xFF9C27B0, 0xFF673AB7,
        0xFF3F51B5, 0xFF2196F3, 0xFF03A9F4, 0xFF00BCD4, 0xFF009688, 0xFF4CAF50, 0xFFCDDC39, 0xFFFFEB3B,
        0xFFFFC107, 0xFFFF9800, 0xFF795548, 0xFF9E9E9E };
    return colors;
}

const QList<int> &fontSizes()
{
    static const QList<int> sizes { 10, 12, 14, 16, 18, 20, 24, 28, 32, 36, 48 };
    return sizes;
}

const QStringList &fontFamilies()
{
    static const QStringList families { QStringLiteral("Default"), QStringLiteral("Arial"),
        QStringLiteral("Times New Roman"), QStringLiteral("Courier New"), QStringLiteral("Georgia"),
        QStringLiteral("Comic Sans MS"), QStringLiteral("Trebuchet MS"), QStringLiteral("Monospace"),
        QStringLiteral("Plus Jakarta Sans"), QStringLiteral("Roboto"), QStringLiteral("Pacifico") };
    return families;
}

// Several keys occur more than once with different values. clearFormatting reads only the key, so
// a repeated one just writes the same null again.
const QList<FormatAttribute> &clearedAttributes()
{
    const auto text = [](const char *value) { return QJsonValue(QLatin1String(value)); };
    static const QList<FormatAttribute> cleared {
        { QStringLiteral("bold") },
        { QStringLiteral("italic") },
        { QStringLiteral("underline") },
        { QStringLiteral("strike") },
        { QStringLiteral("code-block") },
        { QStringLiteral("blockquote") },
        { QStringLiteral("list"), text("bullet") },
        { QStringLiteral("list"), text("ordered") },
        { QStringLiteral("header"), 1 },
        { QStringLiteral("header"), 2 },
        { QStringLiteral("header"), 3 },
        { QStringLiteral("link") },
        { QStringLiteral("align"), text("left") },
        { QStringLiteral("align"), text("center") },
        { QStringLiteral("align"), text("right") },
        { QStringLiteral("align"), text("justify") },
        { QStringLiteral("font") },
        { QStringLiteral("size") },
        { QStringLiteral("color") },
        { QStringLiteral("background") },
    };
    return cleared;
}

// The mask drops the alpha byte and the zero padding keeps six digits: 0xFFF44336 gives "#f44336",
// and 0xFF000000 gives "#000000" rather than "#0".
QString colorValue(QRgb color)
{
    return QStringLiteral("#%1").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

QString sizeValue(int points)
{
    return QString::number(double(points), 'f', 1);
}

} // namespace FormatChoices

// Only the key is compared. On an H1 line, asking for H2 finds "header" and removes it; the next
// press finds no "header" and writes 2.
void toggleInlineAttribute(RichTextController &controller, const FormatAttribute &attribute)
{
    if (controller.selectionStyle().contains(attribute.key))
        controller.formatSelection(attribute.key, QJsonValue(QJsonValue::Null));
    else
        controller.formatSelection(attribute.key, attribute.value);
}

void clearFormatting(RichTextController &controller)
{
    // The selection is copied once before the loop, so each attribute is removed from the same
    // range even if formatting moves the live selection.
    const RichTextSelection selection = controller.selection();
    if (!selection.isValid())
        return;
    for (const FormatAttribute &attribute : FormatChoices::clearedAttributes())
        controller.formatText(
            selection.start(), selection.length(), attribute.key, QJsonValue(QJsonValue::Null));
}
