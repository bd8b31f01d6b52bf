/*
 * Edits a rich-text document as a flat list of units, each one UTF-16 code unit or one embed, so
 * positions are indexes into that list. A line's attributes sit on the line break that ends it,
 * and the code relies on a break at the very end. Document edits change a copy of the units and
 * pass it to commit(), which stores document and selection and sends their signals. A style picked
 * at a collapsed cursor waits in the pending style for the next text entered there.
 */
#include "richtext/rich_text_controller.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

using Op = RichTextDelta::Op;
using Units = QList<Op>;

const QStringList kBlockKeys { "list", "blockquote", "code-block" };

int clamped(qint64 value, int low, int high)
{
    return int(std::clamp<qint64>(value, low, high));
}

bool splitsSurrogatePair(const Units &units, int position)
{
    return position > 0 && position < units.size() && !units[position].isEmbed()
        && units[position].text.at(0).isLowSurrogate() && !units[position - 1].isEmbed()
        && units[position - 1].text.at(0).isHighSurrogate();
}

// Widens [start, end) so that it cuts no surrogate pair; an empty range stays empty.
void keepSurrogatePairsWhole(const Units &units, int &start, int &end)
{
    // Noted before start moves: with a pair at 4 and 5, a cursor at 5 must become 4 to 4, not a
    // range holding half the pair, while the range 3 to 5 grows to 3 to 6.
    const bool empty = start == end;
    if (splitsSurrogatePair(units, start))
        --start;
    if (empty)
        end = start;
    else if (splitsSurrogatePair(units, end))
        ++end;
}

int lineStartOf(const Units &units, int index)
{
    while (index > 0 && !units[index - 1].isLineBreak())
        --index;
    return index;
}

// The position of the line break that ends the line holding index.
int lineEndOf(const Units &units, int index)
{
    // Callers must pass an index with a line break at or after it, since only a break ends the
    // loop.
    while (!units[index].isLineBreak())
        ++index;
    return index;
}

QString lineText(const Units &units, int start, int end)
{
    // An embed counts as one placeholder character, which keeps offsets in the string equal to
    // offsets in the units.
    QString text;
    for (int i = start; i < end; ++i)
        text += units[i].isEmbed() ? QString(QChar::ObjectReplacementCharacter) : units[i].text;
    return text;
}

// The position one grapheme before or after position, which is inside a line.
int graphemeStep(const Units &units, int position, bool forward)
{
    const int lineStart = lineStartOf(units, position);
    QTextBoundaryFinder graphemes(
        QTextBoundaryFinder::Grapheme, lineText(units, lineStart, lineEndOf(units, position)));
    // The finder counts from the line start. With a line at 10 holding a letter and a surrogate
    // pair, going back from 13 sets offset 3, finds boundary 1 and returns 11.
    graphemes.setPosition(position - lineStart);
    const qsizetype boundary = forward ? graphemes.toNextBoundary() : graphemes.toPreviousBoundary();
    if (boundary < 0)
        return forward ? position + 1 : position - 1;
    return lineStart + int(boundary);
}

QJsonObject withValue(QJsonObject attributes, const QString &key, const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        attributes.remove(key);
    else
        attributes.insert(key, value);
    return attributes;
}

// Pending style entries with a null value take a key away.
QJsonObject withStyle(QJsonObject attributes, const QJsonObject &style)
{
    for (auto it = style.begin(); it != style.end(); ++it)
        attributes = withValue(attributes, it.key(), it.value());
    return attributes;
}

QJsonObject shared(const QJsonObject &first, const QJsonObject &other)
{
    QJsonObject result = first;
    for (const QString &key : first.keys()) {
        if (!other.contains(key))
            result.remove(key);
    }
    return result;
}

// Replaces [start, end) of the document by text; returns the new units.
Units replaceUnits(
    const RichTextDelta &document, int start, int end, const QString &text, const QJsonObject &pendingStyle)
{
    Units units = document.units();
    units.remove(start, end - start);
    // Attributes are looked up after the removal, so inserted text takes its style from what
    // remains, not from the text it replaces.
    const RichTextDelta rest = RichTextDelta::fromOps(units);
    const QJsonObject textAttributes = withStyle(rest.insertionAttributes(start), pendingStyle);
    const QJsonObject breakAttributes = rest.lineAttributes(start);
    Units inserted;
    inserted.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            inserted.append(Op { QString(c), {}, breakAttributes });
        else
            inserted.append(Op { QString(c), {}, textAttributes });
    }
    return units.mid(0, start) + inserted + units.mid(start);
}

} // namespace

RichTextController::RichTextController(QObject *parent)
    : QObject(parent)
{ }

RichTextController::~RichTextController() = default;

void RichTextController::setDocument(const RichTextDelta &document)
{
    if (document == m_document)
        return;
    commit(document, m_selection);
    setPendingStyle({});
}

void RichTextController::clear()
{
    setDocument(RichTextDelta());
}

void RichTextController::setSelection(int base, int extent)
{
    RichTextSelection selection = RichTextSelection::none();
    if (base >= 0 && extent >= 0) {
        // The last cursor position is before the final line break: with three units, a selection
        // of 0 to 9 becomes 0 to 2. Base and extent are limited separately, so a backward
        // selection keeps its direction.
        const int last = length() - 1;
        selection = { std::min(base, last), std::min(extent, last) };
    }
    if (selection == m_selection)
        return;
    m_selection = selection;
    emit selectionChanged();
    setPendingStyle({});
}

QJsonObject RichTextController::style(int index, int length) const
{
    const Units units = m_document.units();
    const int size = int(units.size());
    const int start = clamped(index, 0, size - 1);
    // Added in 64 bits so that a very large length cannot overflow before it is limited.
    const int end = clamped(qint64(start) + std::max(length, 0), start, size);

    QJsonObject result;
    if (start == end) {
        result = m_document.insertionAttributes(start);
    } else {
        bool first = true;
        for (int i = start; i < end; ++i) {
            if (units[i].isLineBreak())
                continue;
            result = first ? units[i].attributes : shared(result, units[i].attributes);
            first = false;
        }
    }

    // The last unit inside the range, so a range ending right after a line break leaves out the
    // next line. With breaks at 2 and 5, the range 0 to 3 reads one line and 1 to 4 reads both.
    const int last = end > start ? end - 1 : start;
    const int firstLineEnd = lineEndOf(units, start);
    QJsonObject lines = units[firstLineEnd].attributes;
    for (int i = firstLineEnd; i < last;) {
        i = lineEndOf(units, i + 1);
        lines = shared(lines, units[i].attributes);
    }
    for (auto it = lines.begin(); it != lines.end(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

QJsonObject RichTextController::selectionStyle() const
{
    if (!m_selection.isValid())
        return {};
    QJsonObject result = style(m_selection.start(), m_selection.length());
    if (m_selection.isCollapsed())
        result = withStyle(result, m_pendingStyle);
    return result;
}

void RichTextController::formatSelection(const QString &key, const QJsonValue &value)
{
    if (!m_selection.isValid())
        return;
    formatText(m_selection.start(), m_selection.length(), key, value);
}

void RichTextController::formatText(int index, int length, const QString &key, const QJsonValue &value)
{
    Units units = m_document.units();
    const int size = int(units.size());
    int start = clamped(index, 0, size - 1);
    int end = clamped(qint64(start) + std::max(length, 0), start, size);
    keepSurrogatePairsWhole(units, start, end);

    if (RichTextDelta::isLineAttribute(key)) {
        // Each line the range touches is formatted through its break; an empty range still formats
        // the line it is in.
        const int last = end > start ? end - 1 : start;
        for (int i = lineEndOf(units, start);; i = lineEndOf(units, i + 1)) {
            units[i].attributes = withValue(units[i].attributes, key, value);
            if (i >= last)
                break;
        }
    } else if (start == end) {
        // An empty range has no text to format; at the cursor the choice is kept for the next
        // typed text, elsewhere it has no effect.
        if (m_selection.isValid() && m_selection.isCollapsed() && m_selection.base == start) {
            QJsonObject style = m_pendingStyle;
            // Null has to stay in the pending style, as it is what takes the key away from the
            // next typed text. Inserting an undefined value into a QJsonObject would delete the
            // entry instead.
            style.insert(key, value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
            setPendingStyle(style);
        }
        return;
    } else {
        for (int i = start; i < end; ++i) {
            if (!units[i].isLineBreak())
                units[i].attributes = withValue(units[i].attributes, key, value);
        }
    }
    commit(RichTextDelta::fromOps(units), m_selection);
}

void RichTextController::replaceText(int index, int length, const QString &text)
{
    const Units units = m_document.units();
    const int size = int(units.size());
    int start = clamped(index, 0, size - 1);
    // The final line break stays.
    int end = clamped(qint64(start) + std::max(length, 0), start, size - 1);
    keepSurrogatePairsWhole(units, start, end);

    const QString inserted = RichTextDelta::normalizedText(text);
    // An edit away from the cursor, or over a selection, goes without the pending style.
    const bool atCursor = m_selection.isValid() && m_selection.isCollapsed() && m_selection.base == start;
    const Units result
        = replaceUnits(m_document, start, end, inserted, atCursor ? m_pendingStyle : QJsonObject());

    const int removed = end - start;
    const int added = int(inserted.size());
    // Replacing 2 to 5 by one character sends 1 to 1, 3 to 3, 5 to 3 and 7 to 5. A cursor at the
    // place of a plain insertion ends up behind the new text.
    auto moved = [&](int position) {
        if (position < start)
            return position;
        if (position < end)
            return start + added;
        return position - removed + added;
    };
    RichTextSelection selection = m_selection;
    if (selection.isValid())
        selection = { moved(selection.base), moved(selection.extent) };
    commit(RichTextDelta::fromOps(result), selection);
    setPendingStyle({});
}

void RichTextController::typeText(const QString &text)
{
    if (m_selection.isValid())
        replaceText(m_selection.start(), m_selection.length(), text);
}

void RichTextController::insertLineBreak()
{
    if (!m_selection.isValid())
        return;
    const Units units = m_document.units();
    const int start = m_selection.start();
    const int end = m_selection.end();
    const int lineEnd = lineEndOf(units, end);
    QJsonObject attributes = units[lineEnd].attributes;

    // Enter on an empty line of a block takes the line out of the block and adds no break.
    if (m_selection.isCollapsed() && lineStartOf(units, start) == lineEnd) {
        bool inBlock = false;
        // take() stands on the left of the ||, so each key is removed even after an earlier one
        // was found.
        for (const QString &key : kBlockKeys)
            inBlock = !attributes.take(key).isUndefined() || inBlock;
        if (inBlock) {
            setLineAttributes(start, attributes);
            return;
        }
    }

    Units result = replaceUnits(m_document, start, end, QStringLiteral("\n"), {});
    // A new line started at the end of a header is a plain line.
    if (end == lineEnd && attributes.contains(QLatin1StringView("header"))) {
        // With a two-character header and the cursor at 2, the old break moves to 3 and loses the
        // header there.
        attributes.remove(QLatin1StringView("header"));
        result[lineEndOf(result, start + 1)].attributes = attributes;
    }
    commit(RichTextDelta::fromOps(result), RichTextSelection::collapsed(start + 1));
    setPendingStyle({});
}

void RichTextController::deleteBackward()
{
    if (!m_selection.isValid() || deleteSelectedText())
        return;
    const Units units = m_document.units();
    const int position = m_selection.base;
    // At a line start the first press removes a list and only the next joins the line to the one
    // above; at position 0 without a list nothing happens.
    if (position == lineStartOf(units, position)) {
        QJsonObject attributes = units[lineEndOf(units, position)].attributes;
        if (!attributes.take(QLatin1StringView("list")).isUndefined())
            setLineAttributes(position, attributes);
        else if (position > 0)
            joinLines(position - 1);
        return;
    }
    // Steps by grapheme so that a letter and its combining marks go together.
    const int from = graphemeStep(units, position, false);
    replaceText(from, position - from, QString());
}

void RichTextController::deleteForward()
{
    if (!m_selection.isValid() || deleteSelectedText())
        return;
    const Units units = m_document.units();
    const int position = m_selection.base;
    // The final line break cannot be deleted. Past this check another break follows, which
    // joinLines() needs when the cursor is on a break.
    if (position >= units.size() - 1)
        return;
    if (units[position].isLineBreak()) {
        joinLines(position);
        return;
    }
    const int to = graphemeStep(units, position, true);
    replaceText(position, to - position, QString());
}

bool RichTextController::deleteSelectedText()
{
    if (m_selection.isCollapsed())
        return false;
    replaceText(m_selection.start(), m_selection.length(), QString());
    return true;
}

void RichTextController::joinLines(int lineBreak)
{
    Units units = m_document.units();
    // Must be read before the removal. The joined line keeps the upper line's attributes unless
    // that line was empty: a header above a list item gives a header, an empty line above it
    // leaves the list item.
    const bool upperEmpty = lineStartOf(units, lineBreak) == lineBreak;
    const QJsonObject upper = units[lineBreak].attributes;
    units.remove(lineBreak);
    if (!upperEmpty)
        units[lineEndOf(units, lineBreak)].attributes = upper;
    commit(RichTextDelta::fromOps(units), RichTextSelection::collapsed(lineBreak));
    setPendingStyle({});
}

void RichTextController::setLineAttributes(int index, const QJsonObject &attributes)
{
    Units units = m_document.units();
    // Replaces the whole set instead of merging, so callers include the attributes to keep.
    units[lineEndOf(units, index)].attributes = attributes;
    commit(RichTextDelta::fromOps(units), m_selection);
}

void RichTextController::setPendingStyle(const QJsonObject &style)
{
    if (style == m_pendingStyle)
        return;
    m_pendingStyle = style;
    emit pendingStyleChanged();
}

void RichTextController::commit(const RichTextDelta &document, RichTextSelection selection)
{
    // Compared before the members are overwritten. Both are set before either signal, so a slot
    // for documentChanged() already reads a selection that fits the new document.
    const bool documentDiffers = document != m_document;
    m_document = document;
    if (selection.isValid()) {
        const int last = m_document.length() - 1;
        selection = { std::min(selection.base, last), std::min(selection.extent, last) };
    }
    const bool selectionDiffers = selection != m_selection;
    m_selection = selection;
    if (documentDiffers)
        emit documentChanged();
    if (selectionDiffers)
        emit selectionChanged();
}
