#pragma once

#include <QTextEdit>

#include <memory>

class RichTextController;

// A QTextEdit that shows and edits the document of a RichTextController.
//
// Typing (also text committed by an input method), Enter, Backspace, Delete
// and Ctrl+B/I/U go through the controller, so its editing rules apply to the
// keyboard exactly as to the toolbar; the editor then shows the controller's
// document with the fewest edits, as one undo step. Whatever Qt changes on
// its own (undo, redo, cut, pasted and dropped text, input-method
// replacements) is read back from the QTextDocument into the controller.
// Pasting and dropping take plain text only, and copying gives plain text.
class RichTextEditor : public QTextEdit
{
    Q_OBJECT

public:
    // controller must not be null; it is not owned, and when it is destroyed
    // first the editor goes on as a plain QTextEdit.
    explicit RichTextEditor(RichTextController *controller, QWidget *parent = nullptr);
    ~RichTextEditor() override;

    RichTextController *controller() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // Brings the QTextDocument and the cursor in line with the controller.
    void showController();
    void takeEditorDocument();
    void takeEditorSelection();
    void toggle(const QString &key);

    struct Private;
    std::unique_ptr<Private> d;
};
