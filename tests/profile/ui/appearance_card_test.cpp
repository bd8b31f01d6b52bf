// The settings page's appearance card against the local test server,
// offscreen with real clicks and mouse drags: the theme, the text size, the
// accent, the chat background's colour and picture with its tone hint.
#include "core/app/app_settings_provider.h"
#include "core/async/detach.h"
#include "core/cache/picture_tone.h"
#include "core/ui/theme/app_theme.h"
#include "platform/file_dialogs.h"
#include "profile/ui/color_swatch.h"
#include "profile/ui/settings_page_fixture.h"
#include "profile/ui/swatch_wrap.h"
#include "support/default_theme.h"
#include "support/picture_bytes.h"
#include "support/run_task.h"
#include "support/temp_file.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

namespace {

// Checks that each choice on the appearance card reaches the same value in four places: the stored
// preferences, the settings provider, the widgets on the page, and the luminance the view keeps
// for the chat background. The helpers look widgets up by object name at each use, because a
// change of settings may rebuild parts of the page and leave old pointers behind. Choosing a
// background starts a measurement that ends later, so tests wait for the tone, or call settle()
// before they claim that nothing changed. Pictures are drawn in memory and saved to the temporary
// folder, and the file dialog's answer is queued before the click that opens it.
const QString kLightHint = QStringLiteral("Светлый фон (Автоконтраст)");
// Both texts are compared whole with the pill's label, so they must match the page's Russian
// wording exactly.
const QString kDarkHint = QStringLiteral("Оптимальный контраст");

class AppearanceCardTest : public SettingsPageFixture
{
protected:
    AppSettingsProvider &appearance() const { return context->appSettings(); }

    // Compares all four channels, so 0xDD000000 and 0xFF000000 are different swatches. Returns
    // null when the wrap or the colour is missing; fetch the swatch again after a change of
    // settings.
    ColorSwatch *swatch(const char *wrap, QRgb rgba) const
    {
        auto *swatches = find<SwatchWrap>(wrap);
        if (!swatches)
            return nullptr;
        for (ColorSwatch *s : swatches->findChildren<ColorSwatch *>()) {
            if (s->color().rgba() == rgba)
                return s;
        }
        return nullptr;
    }
    // The swatches of that wrap that carry the check mark.
    QList<QRgb> marked(const char *wrap) const
    {
        // Returns a list and not one colour, so a test notices two marks at once or none at all.
        QList<QRgb> colours;
        if (auto *swatches = find<SwatchWrap>(wrap)) {
            for (ColorSwatch *s : swatches->findChildren<ColorSwatch *>()) {
                if (s->isMarked())
                    colours.append(s->color().rgba());
            }
        }
        return colours;
    }
    void clickSwatch(const char *wrap, QRgb rgba)
    {
        // Hands over the lookup and not its result, so the swatch can be searched for again while
        // the click waits for it.
        clickWhenShown([this, wrap, rgba] { return swatch(wrap, rgba); }, wrap);
    }
    // The texts of a row's labels, in order.
    QStringList rowTexts(const char *row) const
    {
        // Hidden labels are included, so this tells what a row holds and not what can be seen of
        // it.
        QStringList texts;
        if (QWidget *r = find(row)) {
            for (QLabel *label : r->findChildren<QLabel *>())
                texts.append(label->text());
        }
        return texts;
    }
    QString toneHint() const
    {
        // No pill reads as an empty text, which matches neither hint.
        auto *pill = find<QLabel>("wallpaperTonePill");
        return pill ? pill->text() : QString();
    }
    // Brings the card into the window, as a person scrolls to it.
    void scrollToCard()
    {
        auto *area = settings->findChild<QScrollArea *>();
        QWidget *card = find("appearanceCard");
        ASSERT_TRUE(area && card);
        // Mouse events need the card within the visible part of the page, and the wait lets the
        // layout follow the scrolling.
        area->ensureWidgetVisible(card, 0, 0);
        ASSERT_TRUE(waitForPosted());
    }
    // Opens the drop-down and clicks its item, as a person would.
    void chooseTheme(const QString &label)
    {
        // The row is found by its label and not by a fixed index, so a missing entry stops here
        // with its name in the message.
        scrollToCard();
        click("themeModeBox");
        auto *box = find<QComboBox>("themeModeBox");
        ASSERT_NE(box, nullptr);
        QAbstractItemView *list = box->view();
        ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
        const int row = box->findText(label);
        ASSERT_GE(row, 0) << label.toStdString();
        // visualRect() is given in the viewport's coordinates, so the mouse events go to the
        // viewport and not to the list.
        const QPoint item = list->visualRect(list->model()->index(row, 0)).center();
        // The pointer travels to the item: a release right where the
        // drop-down opened would be taken as the end of that press.
        QTest::mouseMove(list->viewport(), item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item);
        // The drop-down closes before the helper returns, so that it does not cover the page for
        // the next click.
        ASSERT_TRUE(waitUntil([&] { return !list->isVisible(); }));
    }
    QString picture(const QString &name, const QImage &image)
    {
        // Qt picks the format from the name's ending, so the caller chooses between PNG and JPEG
        // through the name alone.
        const QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Picks the file through the page's picture entry.
    void pick(const QString &path)
    {
        // The answer is queued before the click, since the dialog takes it as soon as it is asked.
        fileDialogs->answer(path);
        scrollToCard();
        click("custom_bg");
        // An answer taken means only that the dialog has ended. The tone is measured afterwards,
        // so callers wait for the hint or the luminance themselves.
        ASSERT_TRUE(waitUntil([&] { return fileDialogs->pendingAnswers() == 0; }));
    }
    // Until every run the page started has ended.
    void settle()
    {
        // Two rounds, because work handled in the first can post more, which the second then picks
        // up.
        ASSERT_TRUE(waitForPosted());
        ASSERT_TRUE(waitForPosted());
    }
    double luminance() const { return settings->view()->wallpaperLuminance(); }
};

// `colour` over the whole picture but a band of `other` `share` of its height.
QImage banded(QColor colour, QColor other, double share)
{
    // The band lies at the top: a share of 0.2 recolours int(200 * 0.2) = 40 of the 200 rows and
    // leaves 80% in the main colour.
    QImage image = filledPicture(300, 200, colour);
    for (int y = 0; y < int(200 * share); ++y)
        for (int x = 0; x < 300; ++x)
            image.setPixelColor(x, y, other);
    return image;
}

QImage darkCentre()
{
    // The black square covers 100 x 100 pixels around the middle, about 1% of the area. A tone
    // read only from the centre would call this picture dark, one taken over the whole picture
    // calls it light.
    QImage image = filledPicture(1200, 900, Qt::white);
    for (int y = 400; y < 500; ++y)
        for (int x = 550; x < 650; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    return image;
}

// The starting state, against which the other tests make their changes. Both the widgets that
// exist but are hidden and those that are not built at all are checked.
TEST_F(AppearanceCardTest, FreshPreferencesMarkTheFirstSwatchesAndShowTheLightThemeAndTheSliderAtZero)
{
    openPage();
    EXPECT_EQ(marked("accentSwatches"), QList<QRgb> { SettingsScreenView::accentPalette[0] });
    EXPECT_EQ(marked("backgroundSwatches"), QList<QRgb> { SettingsScreenView::backgroundPalette[0] });
    EXPECT_EQ(find<SwatchWrap>("accentSwatches")->findChildren<ColorSwatch *>().size(), 15);
    EXPECT_EQ(find<SwatchWrap>("backgroundSwatches")->findChildren<ColorSwatch *>().size(), 15);
    EXPECT_TRUE(rowTexts("themeMode").contains(QStringLiteral("Светлая")));
    EXPECT_TRUE(rowTexts("themeMode").contains(QStringLiteral("Тема оформления")));
    auto *box = find<QComboBox>("themeModeBox");
    EXPECT_EQ(box->currentText(), QString("Светлая"));
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    EXPECT_EQ(items, (QStringList { "Светлая", "Темная", "Системная" }));
    auto *slider = find<QSlider>("textSizeSlider");
    // The slider counts in steps of two units of text size, so its value 4 stands for 8.
    EXPECT_EQ(slider->value() * 2, 0);
    // The value label is built but hidden, whereas the clear button and the tone pill do not exist
    // without a picture.
    EXPECT_FALSE(find("textSizeValue")->isVisible());
    EXPECT_TRUE(rowTexts("custom_bg").contains(t("not_selected")));
    EXPECT_EQ(find("clearChatBackground"), nullptr);
    EXPECT_EQ(find("wallpaperTonePill"), nullptr);
    // The tone of the standard colour is measured when the page opens.
    ASSERT_TRUE(waitUntil([&] {
        return luminance() == relativeLuminance(QColor::fromRgba(AppSettingsProvider::kDefaultChatWallpaper));
    }));
}

TEST_F(AppearanceCardTest, TheCardStandsUnderThePersonalDataInTheLeftColumnOrSecondWhenNarrow)
{
    // One width lies above the two-column limit and one below it, so both layouts run through the
    // same checks.
    for (const int width : { 1280, 420 }) {
        openPage();
        resizePageTo(width);
        QWidget *personal = find("personalDataCard");
        QWidget *card = find("appearanceCard");
        QWidget *security = find("securityCard");
        ASSERT_TRUE(personal && card && security);
        // The cards can have different parents, so their corners are mapped to the page before
        // they are compared.
        const QPoint p = personal->mapTo(settings, QPoint());
        const QPoint a = card->mapTo(settings, QPoint());
        const QPoint s = security->mapTo(settings, QPoint());
        EXPECT_EQ(a.x(), p.x()) << width;
        EXPECT_GT(a.y(), p.y()) << width;
        if (width > SettingsLayout::kWideAbove) {
            EXPECT_GT(s.x(), a.x());
        } else {
            EXPECT_GT(s.y(), a.y());
        }
        // The swatches wrap onto as many lines as the width needs.
        const int lines = find<SwatchWrap>("accentSwatches")->lineCount();
        // The 15 swatches fit on two lines in the wide layout, so one line holds at least 8, and
        // take three in the narrow one.
        EXPECT_EQ(lines, width > SettingsLayout::kWideAbove ? 2 : 3) << width;
        // Only a lower limit, because gaps between the lines may add to the height.
        EXPECT_GE(find("accentSwatches")->height(), lines * ColorSwatch::kDiameter);
    }
}

// The drag moves in small steps with the event loop running in between, so each stop on the way is
// stored and can react on the page while the button is still down.
TEST_F(AppearanceCardTest, DraggingTheSliderFromZeroToEightStoresOnlyItsStepsAndShowsTheValueMeanwhile)
{
    openPage();
    resizePageTo(1280);
    scrollToCard();
    QList<double> stored;
    // The signal can come again with the same size or for another setting, so a value is noted
    // only when it differs from the last one.
    QObject::connect(&appearance(), &AppSettingsProvider::changed, settings, [&] {
        if (stored.isEmpty() || stored.last() != appearance().fontSizeDelta())
            stored.append(appearance().fontSizeDelta());
    });
    // The guarded pointer turns null if the slider is destroyed, which would break a drag in
    // progress; the loop checks it after each move.
    QPointer<QSlider> slider = find<QSlider>("textSizeSlider");
    ASSERT_TRUE(waitUntil([&] { return slider->isVisible(); }));
    // The option is filled by hand so that the style can tell where the handle is drawn. The press
    // must land on the handle to start a drag, and its place depends on the style.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = option.sliderValue = slider->value();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const int y = handle.center().y();
    QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
    QStringList shown;
    // Starts at the handle and goes 4 pixels at a time to 20 pixels past the right edge, so the
    // highest step is reached wherever the style ends the groove.
    for (int x = handle.center().x(); x <= slider->width() + 20; x += 4) {
        QTest::mouseMove(slider, QPoint(x, y));
        QCoreApplication::processEvents();
        ASSERT_FALSE(slider.isNull()) << "the page was rebuilt under the pointer";
        auto *value = find<QLabel>("textSizeValue");
        // The label's texts are collected during the drag, because it is hidden again after the
        // release.
        if (value && value->isVisible() && (shown.isEmpty() || shown.last() != value->text()))
            shown.append(value->text());
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, y));
    ASSERT_FALSE(stored.isEmpty());
    // The slider has no positions between its steps, so a stored 3 or 5 would mean that a raw
    // pointer position got through.
    for (const double value : stored)
        EXPECT_TRUE(value == 2 || value == 4 || value == 6 || value == 8) << value;
    EXPECT_EQ(stored.last(), 8.0);
    EXPECT_EQ(stored, (QList<double> { 2, 4, 6, 8 })) << "a slow drag passes every step";
    EXPECT_EQ(prefs->getDouble("fontSizeDelta"), 8.0);
    EXPECT_EQ(shown.last(), QString("8.0"));
    EXPECT_TRUE(shown.contains(QStringLiteral("2.0")));
    // After the release the page shows the new value and hides the indicator.
    ASSERT_TRUE(waitUntil([&] {
        // The slider is looked up again, since the page may replace it after the release. Its
        // value is then 4, and 4 * 2 gives the stored 8.
        auto *now = find<QSlider>("textSizeSlider");
        return now && now->value() * 2 == 8 && !find("textSizeValue")->isVisible();
    }));
}

// The mark takes its colour from the swatch beneath it: white on the two dark backgrounds, black
// on white and on the light beige.
TEST_F(AppearanceCardTest, TheChosenBackgroundCarriesACheckMarkThatStaysReadableOnIt)
{
    struct Case
    {
        QRgb background;
        QColor mark;
    };
    openPage();
    // Each background differs from the one before it, so waiting for the mark cannot succeed on
    // the previous choice.
    for (const Case c : { Case { 0xFF121212, Qt::white }, Case { 0xFFFFFFFF, Qt::black },
             Case { 0xFFE5DDD5, Qt::black }, Case { 0xFF050505, Qt::white } }) {
        clickSwatch("backgroundSwatches", c.background);
        ASSERT_TRUE(waitUntil([&] { return marked("backgroundSwatches") == QList<QRgb> { c.background }; }));
        ColorSwatch *chosen = swatch("backgroundSwatches", c.background);
        EXPECT_EQ(chosen->markColor(), c.mark) << std::hex << c.background;
        EXPECT_EQ(chosen->ringWidth(), 2);
        EXPECT_EQ(chosen->ringColor(), AppTheme::current().scheme().primary);
        // This colour is not among the cases, so it serves as the unchosen swatch with the thin
        // ring each time.
        EXPECT_EQ(swatch("backgroundSwatches", 0xFFD7E5F0)->ringWidth(), 1);
        // The colour is stored as an unsigned number: 0xFF121212 is 4279374354, too large for a
        // 32-bit int, hence the cast to qint64.
        EXPECT_EQ(prefs->getInt("chatWallpaper"), qint64(c.background));
        ASSERT_TRUE(waitUntil([&] { return luminance() == relativeLuminance(QColor::fromRgba(c.background)); }));
    }
    // Two quick taps: the later one's tone is the one that stays.
    clickSwatch("backgroundSwatches", 0xFF121212);
    // The second click follows without waiting for the first one's tone, so two measurements may
    // be under way together.
    clickSwatch("backgroundSwatches", 0xFFFFFFFF);
    ASSERT_TRUE(waitUntil([&] { return luminance() == relativeLuminance(QColor(Qt::white)); }));
    settle();
    // Checked again after settling, because a late result of the first click could still replace
    // the right value.
    EXPECT_EQ(luminance(), relativeLuminance(QColor(Qt::white)));
}

// This accent is black with alpha 0xDD, not 0xFF. The alpha must survive in the provider and in
// the preferences, or the swatch would no longer be found as the chosen one.
TEST_F(AppearanceCardTest, TheBlackAccentIsStoredWithItsOwnAlphaAndMarkedWithAWhiteCheck)
{
    openPage();
    clickSwatch("accentSwatches", 0xDD000000);
    ASSERT_TRUE(waitUntil([&] { return marked("accentSwatches") == QList<QRgb> { 0xDD000000 }; }));
    EXPECT_EQ(appearance().seedColor().rgba(), 0xDD000000u);
    EXPECT_EQ(prefs->getInt("seedColor"), qint64(0xDD000000u));
    ColorSwatch *chosen = swatch("accentSwatches", 0xDD000000);
    EXPECT_EQ(chosen->markColor(), QColor(Qt::white));
    EXPECT_EQ(chosen->ringWidth(), 2);
    EXPECT_NE(chosen->ringColor().alpha(), 0);
    // An unchosen accent hides its ring by making it fully transparent, while an unchosen
    // background keeps a thin one.
    EXPECT_EQ(swatch("accentSwatches", SettingsScreenView::accentPalette[0])->ringColor().alpha(), 0);
}

// The theme is stored in two entries, a name and a flag, and both must follow each choice.
TEST_F(AppearanceCardTest, ChoosingTheDarkThemeStoresItAndTheEntryFollows)
{
    openPage();
    chooseTheme(QStringLiteral("Темная"));
    ASSERT_TRUE(waitUntil([&] { return rowTexts("themeMode").contains(QStringLiteral("Темная")); }));
    EXPECT_EQ(prefs->getString("theme_mode_str"), QString("ThemeMode.dark"));
    EXPECT_EQ(prefs->getBool("isDark"), std::optional<bool>(true));
    EXPECT_EQ(find<QComboBox>("themeModeBox")->currentText(), QString("Темная"));
    chooseTheme(QStringLiteral("Системная"));
    ASSERT_TRUE(waitUntil([&] { return rowTexts("themeMode").contains(QStringLiteral("Системная")); }));
    EXPECT_EQ(prefs->getString("theme_mode_str"), QString("ThemeMode.system"));
    // The flag is true for the dark theme alone, so following the system stores false. Comparing
    // with an optional also proves that the entry exists.
    EXPECT_EQ(prefs->getBool("isDark"), std::optional<bool>(false));
}

TEST_F(AppearanceCardTest, APickedPictureIsKeptWhereItIsAndItsToneDecidesTheHint)
{
    struct Case
    {
        const char *what;
        QImage image;
        QString hint;
    };
    // The expected hints alternate between light, dark and light, so waiting for one cannot be
    // satisfied by the hint of the picture before.
    const Case cases[] = {
        { "mostly white", banded(Qt::white, QColor(30, 30, 30), 0.2), kLightHint },
        { "mostly dark", banded(QColor(25, 25, 35), Qt::white, 0.2), kDarkHint },
        { "dark only in its centre", darkCentre(), kLightHint },
    };
    openPage();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each picture its own file name, so each pick changes the stored path.
        const QString path = picture(QStringLiteral("wall%1.png").arg(n++), c.image);
        pick(path);
        ASSERT_TRUE(waitUntil([&] { return toneHint() == c.hint; }));
        EXPECT_TRUE(rowTexts("custom_bg").contains(t("selected")));
        EXPECT_NE(find("clearChatBackground"), nullptr);
        // Stored as picked: nothing was copied anywhere.
        EXPECT_EQ(prefs->getString("chatWallpaperPath"), path);
        EXPECT_EQ(appearance().chatWallpaperPath(), path);
    }
    // The last request shows what the page asked for: one file to open, with a filter that admits
    // both PNG and JPEG.
    const ScriptedFileDialogs::Request &asked = fileDialogs->requests().last();
    EXPECT_EQ(asked.kind, ScriptedFileDialogs::Kind::openFile);
    EXPECT_TRUE(asked.detail.contains("*.png") && asked.detail.contains("*.jpg")) << asked.detail.toStdString();

    // Removing it hides the hint and the button at once.
    click("clearChatBackground");
    ASSERT_TRUE(waitUntil([&] { return find("clearChatBackground") == nullptr; }));
    EXPECT_EQ(find("wallpaperTonePill"), nullptr);
    EXPECT_TRUE(rowTexts("custom_bg").contains(t("not_selected")));
    // The entry has to be removed, not emptied, so that the next start finds no picture.
    EXPECT_FALSE(prefs->contains("chatWallpaperPath"));
    EXPECT_FALSE(appearance().chatWallpaperPath().has_value());
    // Without a picture the chosen colour decides the tone again, and it has to be measured anew.
    ASSERT_TRUE(waitUntil([&] { return luminance() == relativeLuminance(appearance().chatWallpaper()); }));
}

TEST_F(AppearanceCardTest, ACancelledPickChangesNothingAndSaysNothing)
{
    openPage();
    // The measurement made on opening must be over before the state is noted, or its late result
    // would look like a change.
    settle();
    const QStringList keys = prefs->keys();
    const double before = luminance();
    fileDialogs->answerCancel();
    scrollToCard();
    click("custom_bg");
    ASSERT_TRUE(waitUntil([&] { return fileDialogs->pendingAnswers() == 0; }));
    // Whatever the cancelled dialog might have started gets the time to show before the checks for
    // no change.
    settle();
    // Compares which entries exist, so one that was added or removed would be noticed.
    EXPECT_EQ(prefs->keys(), keys);
    EXPECT_FALSE(appearance().chatWallpaperPath().has_value());
    EXPECT_EQ(luminance(), before);
    EXPECT_TRUE(rowTexts("custom_bg").contains(t("not_selected")));
    EXPECT_TRUE(snack().isEmpty());
    EXPECT_TRUE(toastText().isEmpty());
}

// A picture that cannot be measured keeps the last tone that was known, and the user is not
// bothered with a message.
TEST_F(AppearanceCardTest, APictureThatIsGoneOrNoPictureOrClaimsAHugeSizeLeavesTheHintAsItWas)
{
    openPage();
    // A light picture comes first, so there is a known hint and luminance to keep.
    pick(picture(QStringLiteral("light.png"), banded(Qt::white, Qt::black, 0.1)));
    ASSERT_TRUE(waitUntil([&] { return toneHint() == kLightHint; }));
    const double light = luminance();

    const QString gone = picture(QStringLiteral("gone.png"), filledPicture(8, 8, Qt::black));
    struct Case
    {
        const char *what;
        QString path;
    };
    // The second file is tiny but its header promises 1.6 billion pixels, about 6.4 GB at four
    // bytes each, so it must be turned down without being decoded. The third is valid when picked
    // and vanishes later.
    const Case cases[] = {
        { "a text file named .png", writeTempFile(folder, QStringLiteral("note.png"), "not a picture\n") },
        { "a header that claims 40000 x 40000", writeTempFile(folder, QStringLiteral("huge.png"), pngClaiming(40000, 40000)) },
        { "a picture deleted after it was chosen", gone },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.path == gone) {
            pick(gone);
            // This case starts by measuring a real dark picture, so the hint has changed from
            // light to dark before the file is removed.
            ASSERT_TRUE(waitUntil([&] { return toneHint() == kDarkHint; }));
            ASSERT_TRUE(QFile::remove(gone));
            // Any later measuring finds the file gone.
            clickSwatch("backgroundSwatches", 0xFFFFFFFF);
            ASSERT_TRUE(waitUntil([&] { return marked("backgroundSwatches") == QList<QRgb> { 0xFFFFFFFF }; }));
            settle();
            EXPECT_EQ(toneHint(), kDarkHint);
            continue;
        }
        pick(c.path);
        // The path is stored although the file cannot be used; only the tone keeps its old value.
        ASSERT_TRUE(waitUntil([&] { return appearance().chatWallpaperPath() == c.path; }));
        settle();
        EXPECT_EQ(luminance(), light);
        EXPECT_EQ(toneHint(), kLightHint);
        EXPECT_TRUE(snack().isEmpty());
    }
}

// The stored picture turns from dark to white without the page measuring it, so a result written
// after the closing would show as a clear jump in the luminance.
TEST_F(AppearanceCardTest, AMeasurementThatEndsAfterThePageClosedChangesNothing)
{
    runTask(appearance().update({ .chatWallpaperPath = picture(QStringLiteral("dark.png"), filledPicture(64, 64, Qt::black)) }));
    openPage();
    ASSERT_TRUE(waitUntil([&] { return toneHint() == kDarkHint; }));
    // The settings change behind its back; the page closes before it measures.
    runTask(appearance().update({ .chatWallpaperPath = picture(QStringLiteral("white.png"), filledPicture(64, 64, Qt::white)) }));
    // The guarded pointer tells whether the view still exists, since removing the page need not
    // delete it at once.
    QPointer<SettingsScreenView> view = settings->view();
    const double before = view->wallpaperLuminance();
    // The measurement is started without waiting for it, so that the page can be taken off the
    // stack while it is still running.
    detach(settings->computeWallpaperTone(), QStringLiteral("test: tone"));
    navigator()->pushAndRemoveAll(new QWidget, PageTransition::none());
    settle();
    // At this point the view may be alive or already gone. If it is alive its tone must be
    // untouched, and the last wait proves that it does go in the end.
    if (view) {
        EXPECT_EQ(view->wallpaperLuminance(), before);
    }
    ASSERT_TRUE(waitUntil([&] { return view.isNull(); }));
}

// Saves one picture for each mix of 2 themes, 2 languages, 2 widths and 4 looks, 32 in all. Only
// the saving and the expected tone hint are checked.
TEST_F(AppearanceCardTest, Screenshots)
{
    const QString light = picture(QStringLiteral("light.jpg"), banded(QColor(250, 246, 236), QColor(200, 170, 120), 0.3));
    const QString dark = picture(QStringLiteral("dark.jpg"), banded(QColor(16, 24, 40), QColor(60, 40, 90), 0.3));
    struct Look
    {
        const char *name;
        QRgb accent;
        QRgb background;
        QString picture;
    };
    const Look looks[] = {
        { "defaults", SettingsScreenView::accentPalette[0], SettingsScreenView::backgroundPalette[0], QString() },
        { "dark_colours", 0xFF0F172A, 0xFF121212, QString() },
        { "light_picture", SettingsScreenView::accentPalette[0], SettingsScreenView::backgroundPalette[0], light },
        { "dark_picture", SettingsScreenView::accentPalette[0], SettingsScreenView::backgroundPalette[0], dark },
    };
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        const QString shade = shadeName(brightness);
        for (const char *language : { "ru", "en" }) {
            context->locale().setLanguage(QLatin1String(language));
            for (const int width : { 1280, 420 }) {
                for (const Look &look : looks) {
                    // Only the named settings are passed; the picture is handled apart, because
                    // taking it away needs a call of its own.
                    runTask(appearance().update({ .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                        .seedColor = QColor::fromRgba(look.accent), .chatWallpaper = QColor::fromRgba(look.background) }));
                    // Settings outlast each pass of the loop, so a look without a picture must
                    // clear the one left by the look before.
                    if (look.picture.isEmpty())
                        runTask(appearance().clearChatWallpaperPath());
                    else
                        runTask(appearance().update({ .chatWallpaperPath = look.picture }));
                    // The theme is applied before the window and the page are built, so they are
                    // drawn with it from the start.
                    AppTheme::apply(AppTheme::build(QColor::fromRgba(look.accent), brightness));
                    openWindow();
                    openPage();
                    resizePageTo(width);
                    if (!look.picture.isEmpty()) {
                        const QString hint = look.picture == light ? kLightHint : kDarkHint;
                        // The tone pill appears only after the measurement, so without this wait
                        // it could be missing from the picture.
                        ASSERT_TRUE(waitUntil([&] { return toneHint() == hint; })) << look.name;
                    }
                    scrollToCard();
                    EXPECT_TRUE(screenshot(QStringLiteral("settings_appearance_%1_%2_%3_%4.png")
                                               .arg(QLatin1String(look.name), QLatin1String(language), shade)
                                               .arg(width)));
                }
            }
        }
    }
    context->locale().setLanguage(QStringLiteral("ru"));
    // The current theme is shared by the whole process, so the default is put back for the tests
    // that follow.
    applyDefaultTheme();
}

} // namespace
