/*
 * Feeds a visible RichTextEditor with key, mouse, clipboard and input-method events and checks
 * that it and its RichTextController keep the same document. Changes run both ways: input in the
 * editor reaches the controller's document and selection, and calls on the controller are written
 * into the editor's QTextDocument. The tests read the displayed text back as a delta, so comparing
 * it with the controller's document reveals any drift between the two. A document ends with a
 * newline that belongs to its last line, and positions count UTF-16 units.
 */
#include "core/ui/widgets/rich_text_editor.h"
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_document_converter.h"
#include "richtext/rich_text_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextList>

#include <gtest/gtest.h>

namespace {

class RichTextEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The cursor rectangles and the keyboard focus that the tests use need an editor that has
        // a size and is shown.
        editor.resize(400, 200);
        editor.show();
        editor.setFocus();
    }

    // One key press per character, as a keyboard sends them; an emoji is one press.
    void type(const QString &text)
    {
        // Going by code point keeps a surrogate pair in one event. An emoji with a skin tone is
        // two code points and so arrives as two presses.
        for (const char32_t c : text.toUcs4()) {
            QTest::sendKeyEvent(
                QTest::Click, &editor, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
        }
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&editor, key, modifiers);
    }

    // Built from what the editor displays and not from the controller, so it can serve as an
    // independent check on it.
    RichTextDelta shown() const { return RichTextDocumentConverter::toDelta(editor.document()); }

    // Declared before the editor, which takes its address: members are destroyed in reverse order,
    // so the controller outlives the editor.
    RichTextController controller;
    RichTextEditor editor { &controller };
};

} // namespace

TEST_F(RichTextEditorTest, TypingAndFormattingGiveTheExpectedDocument)
{
    type(QStringLiteral("Hello "));
    // With nothing selected, bold applies to the text typed next, until the same keys switch it
    // off.
    press(Qt::Key_B, Qt::ControlModifier);
    type(QString::fromUtf8("мир"));
    press(Qt::Key_B, Qt::ControlModifier);
    type(QString::fromUtf8(" 👋🏽"));
    // Shift+Return starts a new paragraph here and not a soft line break: "one" is found in block
    // 1 below.
    press(Qt::Key_Return, Qt::ShiftModifier);
    // The toolbar works on the controller.
    controller.formatSelection(QStringLiteral("list"), QStringLiteral("ordered"));
    type(QStringLiteral("one"));
    press(Qt::Key_Return);
    type(QStringLiteral("two"));
    // The keypad's Enter acts like Return and opens a third, still empty item.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    // An empty item ends the list.
    press(Qt::Key_Return);
    type(QStringLiteral("end"));

    const RichTextDelta expected
        = delta("[{\"insert\":\"Hello \"},{\"insert\":\"мир\",\"attributes\":{\"bold\":true}},{\"insert\":\" "
                "👋🏽\\none\"},"
                "{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\"}},{\"insert\":\"two\"},"
                "{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\"}},{\"insert\":\"end\\n\"}]");
    EXPECT_EQ(controller.document(), expected);
    EXPECT_EQ(shown(), expected);

    // Block 0 is the greeting, 1 and 2 are the list items, and 3 is "end", which has left the
    // list.
    const QTextList *list = editor.document()->findBlockByNumber(1).textList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(editor.document()->findBlockByNumber(3).textList(), nullptr);
    // The length counts the closing newline, and the cursor stops before it. Here the lines take
    // 15, 4, 4 and 4 units with their newlines, 27 in all, so the cursor is at 26.
    EXPECT_EQ(controller.selection(), RichTextSelection::collapsed(expected.length() - 1));
    EXPECT_EQ(editor.textCursor().position(), expected.length() - 1);
}

TEST_F(RichTextEditorTest, KeysSelectAndTheControllerFormatsTheSelection)
{
    type(QStringLiteral("abc def"));
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Left, Qt::ShiftModifier);
    // The anchor comes first: three steps left from the end at 7 give 7, 4. The direction must
    // survive the formatting below.
    EXPECT_EQ(controller.selection(), (RichTextSelection { 7, 4 }));

    controller.formatSelection(QStringLiteral("color"), QStringLiteral("#f44336"));
    controller.formatSelection(QStringLiteral("header"), 1);
    EXPECT_EQ(controller.selection(), (RichTextSelection { 7, 4 }));
    EXPECT_EQ(editor.textCursor().anchor(), 7);
    EXPECT_EQ(editor.textCursor().position(), 4);
    QTextCursor afterD(editor.document());
    // charFormat describes the character before the cursor, so position 5 reads the "d" at index
    // 4.
    afterD.setPosition(5);
    EXPECT_EQ(afterD.charFormat().foreground().color(), QColor(0xf4, 0x43, 0x36));
    EXPECT_EQ(editor.document()->firstBlock().blockFormat().headingLevel(), 1);
    EXPECT_EQ(shown(), controller.document());

    // Typing over everything keeps the line's header.
    press(Qt::Key_A, Qt::ControlModifier);
    // Select all stops at 7, before the closing newline. The header is stored on that newline,
    // which is why it outlives the text.
    EXPECT_EQ(controller.selection(), (RichTextSelection { 0, 7 }));
    type(QStringLiteral("X"));
    EXPECT_EQ(controller.document(), delta(R"([{"insert":"X"},{"insert":"\n","attributes":{"header":1}}])"));
    EXPECT_EQ(shown(), controller.document());
}

TEST_F(RichTextEditorTest, BackspaceAndUndoStayInStep)
{
    type(QString::fromUtf8("ab👍🏽"));
    // The thumb and its skin tone take four UTF-16 units, and one Backspace has to remove them
    // together.
    press(Qt::Key_Backspace);
    EXPECT_EQ(controller.plainText(), QStringLiteral("ab\n"));
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(
        controller.document(), delta(R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"\n"}])"));

    // Undo and redo are the editor's own; the controller follows them.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controller.document(), delta(R"([{"insert":"ab\n"}])"));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controller.plainText(), QString::fromUtf8("ab👍🏽\n"));
    // Redo repeats one step only: the emoji is deleted again, while the bold stays undone.
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(controller.plainText(), QStringLiteral("ab\n"));

    press(Qt::Key_End);
    type(QStringLiteral("c"));
    EXPECT_EQ(controller.plainText(), QStringLiteral("abc\n"));
    EXPECT_EQ(shown(), controller.document());
}

TEST_F(RichTextEditorTest, ControllerChangesReachTheEditorOnce)
{
    QSignalSpy changed(&controller, &RichTextController::documentChanged);
    controller.setDocument(delta(
        R"([{"insert":"ab","attributes":{"italic":true}},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"cd\n"}])"));
    controller.moveCursor(4);
    // Moving the cursor is no document change, and the editor's own update must not come back to
    // the controller as a second one.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(shown(), controller.document());
    EXPECT_EQ(editor.textCursor().position(), 4);

    controller.replaceText(0, 1, QString::fromUtf8("Ж"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(shown(), controller.document());

    // The replacement kept the length, so the cursor is still at 4, between "c" and "d".
    type(QStringLiteral("x"));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(controller.plainText(), QString::fromUtf8("Жb\ncxd\n"));
    EXPECT_EQ(shown(), controller.document());
}

TEST_F(RichTextEditorTest, ClipboardCarriesPlainText)
{
    controller.setDocument(delta(
        R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"\n","attributes":{"list":"bullet"}}])"));
    controller.moveCursor(1);
    QApplication::clipboard()->setText(QStringLiteral("x\r\ny"));
    // The "\r\n" counts as one line break. The pasted text takes the bold around it and the new
    // line copies the bullet, so "ab" split at 1 becomes "ax" and "yb" with the cursor at 4, after
    // the "y".
    press(Qt::Key_V, Qt::ControlModifier);

    const RichTextDelta expected = delta(
        R"([{"insert":"ax","attributes":{"bold":true}},{"insert":"\n","attributes":{"list":"bullet"}},)"
        R"({"insert":"yb","attributes":{"bold":true}},{"insert":"\n","attributes":{"list":"bullet"}}])");
    EXPECT_EQ(controller.document(), expected);
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(controller.selection(), RichTextSelection::collapsed(4));
    EXPECT_EQ(editor.document()->firstBlock().textList()->count(), 2);

    press(Qt::Key_Home, Qt::ShiftModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("y"));
    // Qt's text editors normally copy HTML along with the text; here only the plain text may go
    // out.
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasHtml());
}

TEST_F(RichTextEditorTest, InputMethodsAndTheMouseReachTheController)
{
    type(QStringLiteral("ab"));
    press(Qt::Key_B, Qt::ControlModifier);

    QInputMethodEvent composing(QString::fromUtf8("ж"), {});
    QApplication::sendEvent(&editor, &composing);
    // Text still being composed is shown in the editor but is not part of the document yet.
    EXPECT_EQ(controller.plainText(), QStringLiteral("ab\n"));
    QInputMethodEvent committed;
    // The commit takes the place of the composed text and still gets the bold that was switched on
    // before composing began.
    committed.setCommitString(QString::fromUtf8("жы"));
    QApplication::sendEvent(&editor, &committed);
    EXPECT_EQ(controller.document(),
        delta(
            "[{\"insert\":\"ab\"},{\"insert\":\"жы\",\"attributes\":{\"bold\":true}},{\"insert\":\"\\n\"}]"));
    EXPECT_EQ(shown(), controller.document());

    QTextCursor at(editor.document());
    at.setPosition(1);
    // cursorRect is in viewport coordinates, so the click has to go to the viewport and not to the
    // editor.
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, editor.cursorRect(at).center());
    EXPECT_EQ(controller.selection(), RichTextSelection::collapsed(1));
}

TEST_F(RichTextEditorTest, ChangesThatListenersMakeInReplyAreShown)
{
    // A listener that answers every change with one of its own.
    QObject::connect(&controller, &RichTextController::documentChanged, &controller, [this] {
        // The replacement removes the "!", so the change signal it raises in turn finds nothing
        // and the recursion ends.
        const qsizetype at = controller.plainText().indexOf(QLatin1Char('!'));
        if (at >= 0)
            controller.replaceText(int(at), 1, QStringLiteral("."));
    });
    type(QStringLiteral("a!"));
    EXPECT_EQ(controller.plainText(), QStringLiteral("a.\n"));
    EXPECT_EQ(shown(), controller.document());

    // The same when the change starts in Qt: an input method replaces the last character.
    QInputMethodEvent replace;
    // The range is relative to the cursor: from 2 in "a." it removes the full stop and puts "b!"
    // there. That gives "ab!", which the listener turns into "ab.", with the cursor at 3.
    replace.setCommitString(QStringLiteral("b!"), -1, 1);
    QApplication::sendEvent(&editor, &replace);
    EXPECT_EQ(controller.plainText(), QStringLiteral("ab.\n"));
    EXPECT_EQ(shown(), controller.document());
    EXPECT_EQ(editor.textCursor().position(), 3);
}
