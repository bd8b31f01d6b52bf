#pragma once

#include <QJsonValue>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

class RichTextController;

// One formatting instruction for the composer's document: a key and the value
// it writes. Whether it sits on characters or on whole lines follows from the
// key (RichTextDelta::isLineAttribute); a null value removes the key.
struct FormatAttribute
{
    QString key;
    QJsonValue value = true;

    FormatAttribute removed() const { return { key, QJsonValue(QJsonValue::Null) }; }
};

namespace FormatChoices {
// The colour sheet's swatches, in the order shown; all fully opaque.
const QList<QRgb> &palette();
// The size sheet's rows, in points.
const QList<int> &fontSizes();
// The font sheet's rows; the first, "Default", removes the font.
const QStringList &fontFamilies();
// What clearFormatting removes, in the order it removes it. "header" 3 is
// among them although no control writes it: pasted or received documents
// can carry it.
const QList<FormatAttribute> &clearedAttributes();

// "#" and six lower-case hexadecimal digits, the alpha left out.
QString colorValue(QRgb color);
// The size as the editor stores it: one fractional digit ("48.0").
QString sizeValue(int points);
} // namespace FormatChoices

// The selection's style holds the key (whatever its value): the attribute is
// removed from the selection, else applied. So a second header level, another
// alignment or the other list kind ends the block instead of switching it.
void toggleInlineAttribute(RichTextController &controller, const FormatAttribute &attribute);
// Removes every attribute the bars can write, and any header level, from the
// selected range.
void clearFormatting(RichTextController &controller);
