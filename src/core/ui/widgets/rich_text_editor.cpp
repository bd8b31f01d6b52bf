#include "core/ui/widgets/rich_text_editor.h"

#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_document_converter.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// Text that a key press types, by the rule Qt's own text editors use.
bool typesText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    // Joiners and direction marks come with Ctrl+Shift on some keyboards.
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse
        || (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

} // namespace

struct RichTextEditor::Private
{
    QPointer<RichTextController> controller;
    RichTextDocumentConverter converter;
    // What the QTextDocument holds, position for position.
    RichTextDelta shown;
    // Set while one side is brought in line with the other, so that the
    // change it causes on that side does not travel back.
    bool syncing = false;
};

RichTextEditor::RichTextEditor(RichTextController *controller, QWidget *parent)
    : QTextEdit(parent)
    , d(std::make_unique<Private>())
{
    d->controller = controller;
    setAcceptRichText(false);
    d->converter.setLinkColor(palette().color(QPalette::Link));
    {
        const QScopedValueRollback guard(d->syncing, true);
        d->shown = controller->document();
        d->converter.fill(document(), d->shown);
    }
    showController();

    connect(controller, &RichTextController::documentChanged, this, &RichTextEditor::showController);
    connect(controller, &RichTextController::selectionChanged, this, &RichTextEditor::showController);
    connect(document(), &QTextDocument::contentsChanged, this, &RichTextEditor::takeEditorDocument);
    connect(this, &QTextEdit::cursorPositionChanged, this, &RichTextEditor::takeEditorSelection);
    connect(this, &QTextEdit::selectionChanged, this, &RichTextEditor::takeEditorSelection);
}

RichTextEditor::~RichTextEditor() = default;

RichTextController *RichTextEditor::controller() const
{
    return d->controller;
}

void RichTextEditor::showController()
{
    if (d->syncing || !d->controller)
        return;
    const QScopedValueRollback guard(d->syncing, true);
    const RichTextDelta target = d->controller->document();
    if (target != d->shown) {
        d->converter.update(document(), target);
        d->shown = target;
    }
    const RichTextSelection selection = d->controller->selection();
    QTextCursor cursor = textCursor();
    if (selection.isValid() && (cursor.anchor() != selection.base || cursor.position() != selection.extent)) {
        cursor.setPosition(selection.base);
        cursor.setPosition(selection.extent, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    } else if (!selection.isValid() && cursor.hasSelection()) {
        cursor.clearSelection();
        setTextCursor(cursor);
    }
}

void RichTextEditor::takeEditorDocument()
{
    if (d->syncing || !d->controller)
        return;
    {
        const QScopedValueRollback guard(d->syncing, true);
        RichTextDelta current = RichTextDocumentConverter::toDelta(document());
        if (current == d->shown)
            return;
        d->shown = std::move(current);
        d->controller->setDocument(d->shown);
        const QTextCursor cursor = textCursor();
        d->controller->setSelection(cursor.anchor(), cursor.position());
    }
    // A listener of the controller may have answered with a change of its own.
    showController();
}

void RichTextEditor::takeEditorSelection()
{
    if (d->syncing || !d->controller)
        return;
    // Qt reports the cursor of an edit before the edit itself; a position
    // in text the controller has not seen yet would be clamped away.
    if (document()->characterCount() != d->shown.length()) {
        takeEditorDocument();
        return;
    }
    {
        const QScopedValueRollback guard(d->syncing, true);
        const QTextCursor cursor = textCursor();
        d->controller->setSelection(cursor.anchor(), cursor.position());
    }
    showController();
}

void RichTextEditor::toggle(const QString &key)
{
    const bool active = d->controller->selectionStyle().contains(key);
    d->controller->formatSelection(key, active ? QJsonValue(QJsonValue::Null) : QJsonValue(true));
}

void RichTextEditor::keyPressEvent(QKeyEvent *event)
{
    RichTextController *controller = d->controller;
    if (!controller || isReadOnly()) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const int key = event->key();

    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Every Enter that reaches the editor starts a new line: the document has no soft breaks.
        controller->insertLineBreak();
    } else if (key == Qt::Key_Backspace && plain) {
        controller->deleteBackward();
    } else if (key == Qt::Key_Delete && plain && !(modifiers & Qt::ShiftModifier)) {
        controller->deleteForward();
    } else if (modifiers == Qt::ControlModifier && key == Qt::Key_B) {
        toggle(QStringLiteral("bold"));
    } else if (modifiers == Qt::ControlModifier && key == Qt::Key_I) {
        toggle(QStringLiteral("italic"));
    } else if (modifiers == Qt::ControlModifier && key == Qt::Key_U) {
        toggle(QStringLiteral("underline"));
    } else if (key == Qt::Key_Tab && plain && !tabChangesFocus()) {
        controller->typeText(QStringLiteral("\t"));
    } else if (key == Qt::Key_Backtab && !tabChangesFocus()) {
        // Qt would change list levels, which these documents do not have.
    } else if (typesText(event)) {
        controller->typeText(event->text());
    } else {
        QTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

void RichTextEditor::inputMethodEvent(QInputMethodEvent *event)
{
    const bool plainCommit = !event->commitString().isEmpty() && event->preeditString().isEmpty()
        && event->replacementLength() == 0;
    if (!d->controller || isReadOnly() || !plainCommit) {
        QTextEdit::inputMethodEvent(event);
        return;
    }
    // Qt still has to drop the composition it was showing.
    QInputMethodEvent endComposition;
    QTextEdit::inputMethodEvent(&endComposition);
    d->controller->typeText(event->commitString());
    event->accept();
}

bool RichTextEditor::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText();
}

QMimeData *RichTextEditor::createMimeDataFromSelection() const
{
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

void RichTextEditor::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText() || !d->controller || isReadOnly())
        return;
    // A drop arrives inside Qt's own edit of the document (the dragged text
    // may already be gone), so the text goes in here and is read back after.
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const RichTextDelta current = RichTextDocumentConverter::toDelta(document());
    const int position = cursor.position();
    cursor.insertText(RichTextDelta::normalizedText(source->text()),
        d->converter.charFormat(current.insertionAttributes(position), current.lineAttributes(position)));
    cursor.endEditBlock();
    setTextCursor(cursor);
}
