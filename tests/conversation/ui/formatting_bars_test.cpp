// The formatting toolbar, the quick bar and their sheets, offscreen with real
// clicks on an editor over its own controller; every case is read back from
// the document's Delta.
#include "conversation/ui/composer/color_sheet.h"
#include "conversation/ui/composer/font_size_sheet.h"
#include "conversation/ui/composer/format_toggle_button.h"
#include "conversation/ui/composer/formatting_toolbar.h"
#include "conversation/ui/composer/link_dialog.h"
#include "conversation/ui/composer/quick_format_bar.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/rich_text_editor.h"
#include "richtext/rich_text_controller.h"
#include "support/default_theme.h"
#include "support/screen_fixture.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Puts the toolbar, the quick bar and an editor on one controller, so a click on either bar
// changes the document that the assertions read. A test fills and selects the text with setText,
// clicks by tooltip through press, picks up an opened sheet through overlay and then compares the
// attributes of the line or of the first character. The toolbar offers just the controls of its
// selected tab, so tab has to come before press when the wanted control is on another one. Sheets
// sit on the navigator as overlays above the page, and TearDown removes those still open.
class FormattingBarsTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the window and the navigator are used right below.
        ScreenFixture::SetUp();
        window->resize(720, 640);
        page = new QWidget;
        // Toolbar, quick bar and editor are children of the page and live as long as it does. Only
        // the editor has a stretch factor, so it takes the height the bars leave.
        auto *column = new QVBoxLayout(page);
        toolbar = new FormattingToolbar(controller, page);
        column->addWidget(toolbar);
        quickBar = new QuickFormatBar(controller, page);
        // The alignment keeps the bar at its own width; without it the layout would stretch it
        // across the page.
        column->addWidget(quickBar, 0, Qt::AlignLeft);
        editor = new RichTextEditor(&controller, page);
        column->addWidget(editor, 1);
        navigator()->push(page);
        // Clicks need the page at its final place, so the push and its animation must be over. A
        // failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(waitUntil([&] { return navigator()->top() == page && !isAnimating(); }));
        editor->setFocus();
    }

    void TearDown() override
    {
        // A test that stops at a failed assertion leaves its sheet open. Each turn pops the top
        // one, before the base fixture is taken down.
        while (!navigator()->overlays().isEmpty())
            navigator()->pop();
        ScreenFixture::TearDown();
    }

    void setText(const QString &text)
    {
        // A new plain document also drops the attributes of the case before it, which lets loops
        // call this once per case.
        controller.setDocument(RichTextDelta::fromPlainText(text));
        // The selection covers the text but not the newline that ends the document: "Text" is
        // selected from 0 to 4, while plainText() gives "Text\n".
        controller.setSelection(0, int(text.size()));
    }

    // The tooltip must match in full, and the two bars name the same action differently. An
    // unknown one records a failure and gives null; ASSERT cannot be used here, since it needs a
    // function that returns void.
    FormatToggleButton *control(const QList<FormatToggleButton *> &controls, const QString &tooltip)
    {
        for (FormatToggleButton *button : controls) {
            if (button->toolTip() == tooltip)
                return button;
        }
        ADD_FAILURE() << "no control " << tooltip.toStdString();
        return nullptr;
    }

    void press(const QString &tooltip)
    {
        FormatToggleButton *button = control(toolbar->controls(), tooltip);
        // This leaves press alone, not the test that called it; the test goes on and fails at its
        // next check.
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void tab(const QString &name)
    {
        // Tabs are plain push buttons told apart by a property, and controls() does not list them,
        // hence the search by object name.
        for (QPushButton *tab : toolbar->findChildren<QPushButton *>(QStringLiteral("formattingTab"))) {
            if (tab->property("tabName").toString() == name) {
                QTest::mouseClick(tab, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no tab " << name.toStdString();
    }

    // The overlay on top once its opening has been laid out.
    template <class T> T *overlay()
    {
        // The result is null when no overlay is open or the top one is of another type. That is
        // not a failure here: callers that need the sheet assert it, and one test expects null.
        EXPECT_TRUE(waitForPosted() && waitForAnimations());
        const QList<QWidget *> shown = navigator()->overlays();
        return shown.isEmpty() ? nullptr : qobject_cast<T *>(shown.last());
    }

    // The first line's attributes, and those of the first character.
    QJsonObject lineAttributes() const { return controller.document().lineAttributes(0); }
    // style takes a start and a length, whereas setSelection takes a start and an end.
    QJsonObject textAttributes() const { return controller.style(0, 1); }

    RichTextController controller;
    QWidget *page = nullptr;
    FormattingToolbar *toolbar = nullptr;
    QuickFormatBar *quickBar = nullptr;
    RichTextEditor *editor = nullptr;
};

TEST_F(FormattingBarsTest, aSecondHeaderLevelRemovesTheHeaderAndBothButtonsShowItWhileSet)
{
    setText(QStringLiteral("Title"));
    tab(QStringLiteral("Стиль"));
    press(QStringLiteral("Заголовок H1"));
    EXPECT_EQ(lineAttributes().value(QLatin1String("header")), QJsonValue(1));
    EXPECT_TRUE(control(toolbar->controls(), QStringLiteral("Заголовок H1"))->isActive());
    // Level 1 lights the H2 button too: both follow the presence of the header, not its level.
    EXPECT_TRUE(control(toolbar->controls(), QStringLiteral("Заголовок H2"))->isActive());

    // With level 1 set, H2 takes the header away instead of writing 2, so the key itself must be
    // gone.
    press(QStringLiteral("Заголовок H2"));
    EXPECT_FALSE(lineAttributes().contains(QLatin1String("header")));
    EXPECT_FALSE(control(toolbar->controls(), QStringLiteral("Заголовок H2"))->isActive());
}

TEST_F(FormattingBarsTest, theOtherListKindOrAlignmentEndsTheBlockInsteadOfSwitchingIt)
{
    struct Case
    {
        const char *first;
        const char *second;
        const char *key;
    };
    // Each row holds the button that starts the block, the other one of its group and the line
    // attribute both work on.
    const Case cases[] = {
        { "Нумерованный список", "Маркированный список", "list" },
        { "По левому краю", "По центру", "align" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.second);
        setText(QStringLiteral("One line"));
        tab(QStringLiteral("Абзац"));
        press(QString::fromUtf8(c.first));
        EXPECT_TRUE(lineAttributes().contains(QLatin1String(c.key)));
        press(QString::fromUtf8(c.second));
        // Absence is what tells ending from switching: a switch would leave the same key with
        // another value.
        EXPECT_FALSE(lineAttributes().contains(QLatin1String(c.key)));
    }
    // "left" is written, not taken for the absence of an alignment.
    setText(QStringLiteral("Left"));
    // The paragraph tab is still selected from the loop, so the button is found without another
    // call to tab.
    press(QStringLiteral("По левому краю"));
    EXPECT_EQ(lineAttributes().value(QLatin1String("align")), QJsonValue(QStringLiteral("left")));
}

TEST_F(FormattingBarsTest, inlineTogglesWriteTrueAndRemoveOnTheSecondPress)
{
    setText(QStringLiteral("Word"));
    // No tab call is needed, since the toolbar starts on the font tab.
    press(QStringLiteral("Полужирный (Ctrl+B)"));
    EXPECT_EQ(textAttributes().value(QLatin1String("bold")), QJsonValue(true));
    // The quick bar has its own tooltip for bold. Its button is active after a press on the
    // toolbar because both bars follow the one controller, and it can undo what the other bar
    // wrote.
    FormatToggleButton *quickBold = control(quickBar->controls(), QStringLiteral("Жирный"));
    EXPECT_TRUE(quickBold->isActive());
    QTest::mouseClick(quickBold, Qt::LeftButton);
    // Switching off removes the key; a stored false would fail here.
    EXPECT_FALSE(textAttributes().contains(QLatin1String("bold")));
    // The editor kept the focus and the selection through both clicks.
    EXPECT_TRUE(editor->hasFocus());
    // "Word" has four characters, all still selected.
    EXPECT_EQ(controller.selection().length(), 4);
}

TEST_F(FormattingBarsTest, colourSwatchesWriteLowerCaseHexAndTheResetRemovesTheKey)
{
    setText(QStringLiteral("Colour"));
    press(QStringLiteral("Цвет текста"));
    auto *sheet = overlay<ColorSheet>();
    ASSERT_TRUE(sheet);
    const QList<QAbstractButton *> swatches
        = sheet->findChildren<QAbstractButton *>(QStringLiteral("colorSwatch"));
    // The swatches are picked by position below, so the count is asserted before the first index
    // is used.
    ASSERT_EQ(swatches.size(), 18);
    QTest::mouseClick(swatches.at(1), Qt::LeftButton); // white
    EXPECT_EQ(textAttributes().value(QLatin1String("color")), QJsonValue(QStringLiteral("#ffffff")));
    // Checked without a wait: the sheet has to leave the overlays within the click that picks the
    // colour.
    EXPECT_TRUE(navigator()->overlays().isEmpty());

    press(QStringLiteral("Цвет выделения (Маркер)"));
    // Every opening is looked up afresh, as the earlier pointer belongs to a sheet that has been
    // closed.
    sheet = overlay<ColorSheet>();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(
        sheet->findChildren<QAbstractButton *>(QStringLiteral("colorSwatch")).at(2), Qt::LeftButton);
    EXPECT_EQ(textAttributes().value(QLatin1String("background")), QJsonValue(QStringLiteral("#f44336")));

    // At this point the text has both a colour and a background. The reset in the text colour
    // sheet must remove the first and leave the second, which shows that each sheet keeps to its
    // own key.
    press(QStringLiteral("Цвет текста"));
    sheet = overlay<ColorSheet>();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->findChild<QAbstractButton *>(QStringLiteral("resetColor")), Qt::LeftButton);
    EXPECT_FALSE(textAttributes().contains(QLatin1String("color")));
    EXPECT_TRUE(textAttributes().contains(QLatin1String("background")));
}

TEST_F(FormattingBarsTest, theSizeRowOf48ReadsPtAtTwentyFourPixelsAndWritesOneFractionalDigit)
{
    setText(QStringLiteral("Big"));
    press(QStringLiteral("Размер шрифта"));
    auto *sheet = overlay<FontSizeSheet>();
    ASSERT_TRUE(sheet);
    const QList<QPushButton *> rows = sheet->findChildren<QPushButton *>(QStringLiteral("fontSizeRow"));
    ASSERT_EQ(rows.size(), 11);
    EXPECT_EQ(rows.first()->text(), QStringLiteral("10 pt"));
    // The preview does not follow the point size in proportion: the 10 pt row is drawn at 12
    // pixels and the 48 pt row at 24.
    EXPECT_EQ(rows.first()->font().pixelSize(), 12);
    EXPECT_EQ(rows.at(3)->font().pixelSize(), 16);
    QPushButton *largest = rows.last();
    EXPECT_EQ(largest->text(), QStringLiteral("48 pt"));
    EXPECT_EQ(largest->font().pixelSize(), 24);
    EXPECT_TRUE(largest->font().bold());
    QTest::mouseClick(largest, Qt::LeftButton);
    // The value is a string with one decimal, "48.0", although the row reads "48 pt".
    EXPECT_EQ(textAttributes().value(QLatin1String("size")), QJsonValue(QStringLiteral("48.0")));
}

TEST_F(FormattingBarsTest, aFamilyIsWrittenByNameAndDefaultRemovesTheFont)
{
    setText(QStringLiteral("Font"));
    // Opens the family sheet from the quick bar and clicks the row with exactly this text. The
    // assertion inside returns from the lambda only, which is allowed because it returns nothing.
    const auto pick = [this](const QString &family) {
        QTest::mouseClick(control(quickBar->controls(), QStringLiteral("Шрифт")), Qt::LeftButton);
        // Any widget is accepted as the overlay; the rows are recognised by their object name
        // instead of the sheet by its type.
        QWidget *sheet = overlay<QWidget>();
        ASSERT_TRUE(sheet);
        for (QPushButton *row : sheet->findChildren<QPushButton *>(QStringLiteral("fontFamilyRow"))) {
            if (row->text() == family) {
                QTest::mouseClick(row, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no row " << family.toStdString();
    };
    pick(QStringLiteral("Roboto"));
    EXPECT_EQ(textAttributes().value(QLatin1String("font")), QJsonValue(QStringLiteral("Roboto")));
    // "Default" is a row like the others, but it must remove the key and not be written as a
    // family name.
    pick(QStringLiteral("Default"));
    EXPECT_FALSE(textAttributes().contains(QLatin1String("font")));
}

TEST_F(FormattingBarsTest, theLinkDialogLinksTheTypedTextOrTheAddressItself)
{
    struct Case
    {
        const char *name;
        int start, end;
        const char *text, *address;
        const char *expectedText;
        const char *linkedText;
    };
    // Both cases start from "See world now". In the first, 4 to 9 is "world", which becomes "site"
    // and is linked from 4 to 8. In the second the cursor stands at 4, so the 17 characters of the
    // address go in there and "world" follows directly at 21.
    const Case cases[] = {
        // A selected word is replaced by the trimmed link text, linked exactly.
        { "selected word", 4, 9, "  site ", " https://a.example ", "See site now", "site" },
        // Nothing selected and no text: the address is the visible text.
        { "collapsed, no text", 4, 4, "", "https://b.example", "See https://b.exampleworld now",
            "https://b.example" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller.setDocument(RichTextDelta::fromPlainText(QStringLiteral("See world now")));
        controller.setSelection(c.start, c.end);
        tab(QStringLiteral("Вставка"));
        press(QStringLiteral("Вставить ссылку"));
        auto *dialog = overlay<LinkDialog>();
        ASSERT_TRUE(dialog);
        // The dialog starts with the selected text, or with an empty field when the selection is
        // collapsed.
        EXPECT_EQ(dialog->textField()->text(), c.start == c.end ? QString() : QStringLiteral("world"));
        dialog->textField()->setText(QString::fromUtf8(c.text));
        dialog->addressField()->editor()->setFocus();
        QTest::keyClicks(dialog->addressField()->editor(), QString::fromUtf8(c.address));
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("add")), Qt::LeftButton);
        EXPECT_TRUE(navigator()->overlays().isEmpty());
        // The document ends in a newline that the expected texts leave out.
        EXPECT_EQ(controller.plainText(), QString::fromUtf8(c.expectedText) + QLatin1Char('\n'));
        // The spaces around the typed address must not reach the link.
        const QString address = QString::fromUtf8(c.address).trimmed();
        // qstrlen counts bytes, which equals the number of characters because the linked texts are
        // plain ASCII.
        const int linked = int(qstrlen(c.linkedText));
        EXPECT_EQ(controller.style(4, linked).value(QLatin1String("link")), QJsonValue(address));
        // The characters just after and just before the link are checked too, so a range that is
        // one too long on either side fails.
        EXPECT_FALSE(controller.style(4 + linked, 1).contains(QLatin1String("link")));
        EXPECT_FALSE(controller.style(3, 1).contains(QLatin1String("link")));
    }
}

TEST_F(FormattingBarsTest, theLinkDialogStaysOpenOnABlankAddressAndDoesNothingWithoutASelection)
{
    setText(QStringLiteral("Text"));
    QTest::mouseClick(control(quickBar->controls(), QStringLiteral("Ссылка")), Qt::LeftButton);
    auto *dialog = overlay<LinkDialog>();
    ASSERT_TRUE(dialog);
    // Spaces alone count as no address: the add button then neither closes the dialog nor touches
    // the text.
    QTest::keyClicks(dialog->addressField()->editor(), QStringLiteral("   "));
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("add")), Qt::LeftButton);
    EXPECT_EQ(navigator()->overlays().size(), 1);
    EXPECT_EQ(controller.plainText(), QStringLiteral("Text\n"));
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("cancel")), Qt::LeftButton);
    EXPECT_TRUE(navigator()->overlays().isEmpty());

    // No selection is not the same as a collapsed one. A collapsed selection opens the dialog and
    // inserts at the cursor; with none there is no place to insert, and no dialog appears.
    controller.setSelection(RichTextSelection::none());
    QTest::mouseClick(control(quickBar->controls(), QStringLiteral("Ссылка")), Qt::LeftButton);
    // overlay waits for posted events and animations before it looks, so a dialog that opened late
    // would be caught.
    EXPECT_EQ(overlay<LinkDialog>(), nullptr);
}

TEST_F(FormattingBarsTest, clearingRemovesEveryAttributeAndAHeaderOfLevelThree)
{
    setText(QStringLiteral("Heading"));
    // Formats are set on the controller directly, with a start and a length: 0 and 7 cover
    // "Heading". Header belongs to the line, the other three to the characters.
    controller.formatText(0, 7, QStringLiteral("header"), 3);
    controller.formatText(0, 7, QStringLiteral("bold"), true);
    controller.formatText(0, 7, QStringLiteral("size"), QStringLiteral("24.0"));
    controller.formatText(0, 7, QStringLiteral("link"), QStringLiteral("https://x.example"));
    // Without this check the clearing below could pass because the header was never written.
    ASSERT_EQ(lineAttributes().value(QLatin1String("header")), QJsonValue(3));
    QTest::mouseClick(
        toolbar->findChild<QAbstractButton *>(QStringLiteral("clearFormatting")), Qt::LeftButton);
    // Comparing whole documents catches an attribute left anywhere, not only those named above.
    EXPECT_EQ(controller.document(), RichTextDelta::fromPlainText(QStringLiteral("Heading")));

    // A second mix of one inline and one line attribute, now cleared from the quick bar.
    controller.formatText(0, 7, QStringLiteral("italic"), true);
    controller.formatText(0, 7, QStringLiteral("blockquote"), true);
    QTest::mouseClick(control(quickBar->controls(), QStringLiteral("Очистить")), Qt::LeftButton);
    EXPECT_EQ(controller.document(), RichTextDelta::fromPlainText(QStringLiteral("Heading")));
}

TEST_F(FormattingBarsTest, theToolbarReopensOnTheFontTab)
{
    tab(QStringLiteral("Вставка"));
    // Tabs count from 0, so this is the fourth, and its single control shows that controls()
    // changes with the tab.
    EXPECT_EQ(toolbar->selectedTab(), 3);
    EXPECT_EQ(toolbar->controls().size(), 1);
    toolbar->hide();
    toolbar->show();
    // Read right after show(), so the tab must be reset during the hide or the show itself and not
    // later.
    EXPECT_EQ(toolbar->selectedTab(), 0);
    EXPECT_EQ(toolbar->controls().size(), 8);
    EXPECT_TRUE(control(toolbar->controls(), QStringLiteral("Полужирный (Ctrl+B)")));
}

TEST_F(FormattingBarsTest, noControlOfEitherBarTakesTheKeyboardFocus)
{
    // The controls depend on the tab, so all four are visited.
    for (int t = 0; t < 4; ++t) {
        toolbar->selectTab(t);
        // Going through the children also reaches the tabs and the clear button, which are not
        // among controls(). A button that accepted focus would take it from the editor on a click.
        for (QWidget *w : toolbar->findChildren<QWidget *>()) {
            if (qobject_cast<QAbstractButton *>(w)) {
                EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->toolTip().toStdString();
            }
        }
    }
    for (FormatToggleButton *button : quickBar->controls())
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
}

TEST_F(FormattingBarsTest, screenshotsOfTheBarsAndSheetsInBothThemes)
{
    setText(QStringLiteral("Rich text in the composer"));
    controller.formatText(0, 4, QStringLiteral("bold"), true);
    // Only the bold "Rich" is selected, so the bold buttons have an active state to show.
    controller.setSelection(0, 4);
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        // The theme changes under the existing page, so both rounds draw the same widgets.
        AppTheme::apply(AppTheme::build(QColor::fromRgba(0xFF673AB7), brightness));
        const QString suffix = shadeName(brightness);
        for (int t = 0; t < 4; ++t) {
            toolbar->selectTab(t);
            screenshot(QStringLiteral("formatting_toolbar_tab%1_%2.png").arg(t).arg(suffix));
        }
        // The sheets below open from controls of the first tab, while the loop ended on the last.
        toolbar->selectTab(0);
        const struct
        {
            const char *name;
            QString tooltip;
        } sheets[] = {
            { "color_sheet", QStringLiteral("Цвет текста") },
            { "highlight_sheet", QStringLiteral("Цвет выделения (Маркер)") },
            { "font_size_sheet", QStringLiteral("Размер шрифта") },
            { "font_family_sheet", QStringLiteral("Шрифт (Font Family)") },
        };
        for (const auto &sheet : sheets) {
            press(sheet.tooltip);
            screenshot(QStringLiteral("%1_%2.png").arg(QLatin1String(sheet.name), suffix));
            navigator()->pop();
            // The next press needs the closed sheet and its animation out of the way.
            EXPECT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty() && !isAnimating(); }));
        }
        QTest::mouseClick(control(quickBar->controls(), QStringLiteral("Ссылка")), Qt::LeftButton);
        screenshot(QStringLiteral("link_dialog_%1.png").arg(suffix));
        navigator()->pop();
        EXPECT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty() && !isAnimating(); }));
    }
}

} // namespace
