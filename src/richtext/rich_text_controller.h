#pragma once

#include "richtext/rich_text_delta.h"
#include "richtext/rich_text_selection.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>

// The editing state of one rich-text document: the document, the selection
// and the style waiting to be applied to the next typed text. It needs no
// widget; RichTextEditor shows it and feeds the user's input into it.
//
// Positions are UTF-16 code units (see RichTextDelta). The final line break
// can be formatted but never deleted, so a cursor position runs from 0 to
// length() - 1. Ranges that would split a surrogate pair are widened to keep
// it whole.
//
// Attributes are applied as Quill applies them: an inline attribute (and any
// key that is not a line attribute) changes the text of the range, never its
// line breaks; a line attribute changes every line that the range touches,
// also when the range is empty. A null value removes the key.
class RichTextController : public QObject
{
    Q_OBJECT

public:
    explicit RichTextController(QObject *parent = nullptr);
    ~RichTextController() override;

    const RichTextDelta &document() const { return m_document; }
    // Replaces the whole document; the selection is kept as far as it fits.
    void setDocument(const RichTextDelta &document);
    void clear();

    QString plainText() const { return m_document.toPlainText(); }
    QString toJson() const { return m_document.toJson(); }
    int length() const { return m_document.length(); }

    RichTextSelection selection() const { return m_selection; }
    // Negative positions mean no selection; others are clamped to the document.
    void setSelection(int base, int extent);
    void setSelection(RichTextSelection selection) { setSelection(selection.base, selection.extent); }
    void moveCursor(int position) { setSelection(position, position); }

    // The attributes that the whole selection shares (a key counts when every
    // character, or every line, has it; the value is the first one's). For a
    // collapsed selection: what typed text would get, and the line's attributes.
    QJsonObject selectionStyle() const;
    QJsonObject style(int index, int length) const;
    // Inline attributes set on a collapsed selection for the next typed text;
    // null values remove. Cleared when the selection moves or the text changes.
    QJsonObject pendingStyle() const { return m_pendingStyle; }

    void formatSelection(const QString &key, const QJsonValue &value);
    // An inline attribute on an empty range at the collapsed cursor becomes
    // part of the pending style.
    void formatText(int index, int length, const QString &key, const QJsonValue &value);

    // Inserted text takes the insertion attributes at index (see RichTextDelta)
    // and, at the collapsed cursor, the pending style; inserted line breaks
    // take the attributes of the line they split. The selection moves with the
    // text; positions inside the replaced range end up after the new text.
    void replaceText(int index, int length, const QString &text);

    // Keyboard editing at the selection.
    void typeText(const QString &text);
    // Enter: splits the line, keeping its attributes on both parts, except
    // that the line after a header is plain; on an empty list, quote or code
    // line it ends that block instead.
    void insertLineBreak();
    // Backspace: removes the selection, or the character (grapheme) before
    // the cursor; at the start of a list line it ends the list. Two lines
    // joined keep the attributes of the upper one unless it was empty.
    void deleteBackward();
    // Delete: the same forwards.
    void deleteForward();

signals:
    void documentChanged();
    void selectionChanged();
    void pendingStyleChanged();

private:
    void commit(const RichTextDelta &document, RichTextSelection selection);
    void setLineAttributes(int index, const QJsonObject &attributes);
    void setPendingStyle(const QJsonObject &style);
    // Deletes the selected text; false when the selection is only a cursor.
    bool deleteSelectedText();
    // Takes out the line break at lineBreak and leaves the cursor there: the
    // lower line joins the upper one, whose attributes stay unless it was empty.
    void joinLines(int lineBreak);

    RichTextDelta m_document;
    RichTextSelection m_selection;
    QJsonObject m_pendingStyle;
};
