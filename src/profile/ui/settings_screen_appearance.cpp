// The settings page's appearance card: the theme, the text size, the accent
// colour and the chat background, a colour or the user's own picture.
#include "profile/ui/settings_screen.h"

#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "core/async/detach.h"
#include "core/async/next_turn.h"
#include "core/cache/picture_tone.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/haptics.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/settings_row.h"
#include "core/ui/widgets/themed_label.h"
#include "profile/ui/color_swatch.h"
#include "profile/ui/settings_screen_view.h"
#include "profile/ui/swatch_wrap.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

namespace {

// The slider moves in steps of two: its own positions are the steps.
constexpr int kTextSizeStep = 2;
// The limits are divided by the step to give the slider's range: -4 / 2 to 8 / 2 is -2 to 4, seven
// positions. Both should stay multiples of the step, because the integer division drops any
// remainder: -5 would also give -2.
constexpr int kTextSizeMin = -4;
constexpr int kTextSizeMax = 8;
constexpr int kSwatchSpacing = 12;
constexpr QRgb kLightToneColor = 0xFFFF9800;
constexpr QRgb kDarkToneColor = 0xFF4CAF50;

// One entry feeds three places: the item in the drop-down, and the icon and the subtitle of the
// theme row. The labels are UTF-8 bytes and have to be read with QString::fromUtf8.
struct ThemeChoice
{
    ThemeMode mode;
    const char *label;
    char16_t icon;
};
// In the drop-down's order.
constexpr ThemeChoice kThemeChoices[] = {
    { ThemeMode::light, "Светлая", MaterialIcons::lightMode },
    { ThemeMode::dark, "Темная", MaterialIcons::darkMode },
    { ThemeMode::system, "Системная", MaterialIcons::brightnessAuto },
};

// Finds the entry by its mode, not by position, so the table can be reordered freely. A mode that
// is not in the table gives the first entry. The reference points into the constant table and
// stays valid.
const ThemeChoice &themeChoice(ThemeMode mode)
{
    for (const ThemeChoice &choice : kThemeChoices) {
        if (choice.mode == mode)
            return choice;
    }
    return kThemeChoices[0];
}

void haptic()
{
    detach(hapticConfirm(), QStringLiteral("SettingsScreen: haptic"));
}

// A rounded label on a wash of its own colour.
class TonePill : public QLabel
{
public:
    TonePill(const QString &text, const QColor &color, QWidget *parent)
        : QLabel(text, parent)
        , m_color(color)
    {
        // Without this QLabel would guess the format and could read the text as rich text.
        setTextFormat(Qt::PlainText);
        // The margins make the label larger than its text, which leaves the wash visible 8 px at
        // the sides and 2 px above and below.
        setContentsMargins(8, 2, 8, 2);
        QFont f = AppTheme::font(AppTheme::current().text().labelSmall);
        f.setWeight(QFont::Bold);
        setFont(f);
        setTextColor(this, color);
        // Keeps the pill as wide as its text; otherwise a layout could stretch the wash along the
        // row.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Clicks fall through to the settings row below, so pressing the pill acts like pressing
        // the row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_color, 0.12));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        // QLabel opens a painter of its own on this widget, and Qt allows only one active painter
        // per device, so this one has to end first. The wash is drawn before the text so that it
        // lies behind it.
        p.end();
        QLabel::paintEvent(event);
    }

private:
    QColor m_color;
};

QLabel *caption(const QString &text, QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    TextStyle style = theme.text().titleSmall;
    style.weight = QFont::Medium;
    return themedLabel(text, style, theme.scheme().onSurface, parent);
}

} // namespace

// Reads the settings once and builds every mark, ring and label from them. The handlers only
// change the settings and never update these widgets, so a new choice becomes visible when the
// card is built again.
QWidget *SettingsScreen::buildAppearanceCard(QWidget *column)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    const AppSettingsProvider &settings = m_view->context().appSettings();
    // Copied into the swatches' click handlers, which ask it before they call the page.
    const LifeGuard guard(this);

    auto *card = new SettingsCard(column);
    card->setObjectName(QStringLiteral("appearanceCard"));
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 6, 0, 6);
    rows->setSpacing(0);

    // The theme: its own icon and name, and the drop-down at the row's end.
    const ThemeChoice &current = themeChoice(settings.themeMode());
    auto *modes = new QComboBox(card);
    modes->setObjectName(QStringLiteral("themeModeBox"));
    modes->setFrame(false);
    for (const ThemeChoice &choice : kThemeChoices)
        modes->addItem(QString::fromUtf8(choice.label), int(choice.mode));
    // The item is found by the mode stored as its data. The current entry comes from the same
    // table that filled the box, so it is always there.
    modes->setCurrentIndex(modes->findData(int(current.mode)));
    // activated fires only for the user's own choice. With currentIndexChanged, selecting an item
    // from code would count as a choice as well.
    connect(modes, &QComboBox::activated, this, [this, modes](int index) {
        // A negative index becomes an empty optional, which setThemeMode ignores.
        setThemeMode(index < 0 ? std::nullopt : std::optional(ThemeMode(modes->itemData(index).toInt())));
    });
    // Pressing anywhere on the row opens the list, so the row and the small box at its end do the
    // same.
    auto *themeRow = new SettingsRow(
        current.icon, QStringLiteral("Тема оформления"), QString::fromUtf8(current.label), modes,
        [modes] { modes->showPopup(); }, card);
    themeRow->setObjectName(QStringLiteral("themeMode"));
    rows->addWidget(themeRow);
    rows->addWidget(SettingsCard::divider(card));

    auto *body = new QWidget(card);
    auto *parts = new QVBoxLayout(body);
    parts->setContentsMargins(20, 14, 20, 16);
    parts->setSpacing(10);
    parts->addWidget(caption(m_view->text(QStringLiteral("text_size")), body));
    parts->addWidget(buildTextSizeSlider(body));

    parts->addSpacing(6);
    parts->addWidget(caption(m_view->text(QStringLiteral("accent_color")), body));
    auto *accents = new SwatchWrap(kSwatchSpacing, body);
    accents->setObjectName(QStringLiteral("accentSwatches"));
    // Compared as whole values, alpha included. A stored colour that is not in the palette marks
    // no swatch at all.
    const QRgb seed = settings.seedColor().rgba();
    for (const QRgb rgba : SettingsScreenView::accentPalette) {
        auto *swatch = new ColorSwatch(QColor::fromRgba(rgba));
        const bool chosen = rgba == seed;
        swatch->setMark(chosen, Qt::white);
        // The ring is 2 px wide in both cases and only its colour changes, so choosing a swatch
        // does not change the ring's width.
        swatch->setRing(2, chosen ? c.onSurface : QColor(Qt::transparent));
        connect(swatch, &QAbstractButton::clicked, this, [this, guard, rgba] {
            if (guard.alive())
                chooseAccent(QColor::fromRgba(rgba));
        });
        accents->add(swatch);
    }
    parts->addWidget(accents);

    parts->addSpacing(6);
    parts->addWidget(caption(m_view->text(QStringLiteral("chat_bg")), body));
    auto *backgrounds = new SwatchWrap(kSwatchSpacing, body);
    backgrounds->setObjectName(QStringLiteral("backgroundSwatches"));
    // Only the colour is compared: its swatch stays marked while a picture is set as the
    // background.
    const QRgb wallpaper = settings.chatWallpaper().rgba();
    for (const QRgb rgba : SettingsScreenView::backgroundPalette) {
        auto *swatch = new ColorSwatch(QColor::fromRgba(rgba));
        const bool chosen = rgba == wallpaper;
        // The check stays readable on the lightest and the darkest swatch.
        const bool light = isLightLuminance(relativeLuminance(QColor::fromRgba(rgba)));
        swatch->setMark(chosen, light ? Qt::black : Qt::white);
        // The chosen swatch has the thicker ring in the primary colour; the others keep a thin
        // outline, so a colour close to the card's own still has a visible edge.
        if (chosen)
            swatch->setRing(2, c.primary);
        else
            swatch->setRing(1, c.outlineVariant);
        connect(swatch, &QAbstractButton::clicked, this, [this, guard, rgba] {
            if (guard.alive())
                chooseBackground(QColor::fromRgba(rgba));
        });
        backgrounds->add(swatch);
    }
    parts->addWidget(backgrounds);
    rows->addWidget(body);
    rows->addWidget(SettingsCard::divider(card));
    rows->addWidget(buildChatBackgroundRow(card));
    return card;
}

QWidget *SettingsScreen::buildTextSizeSlider(QWidget *card)
{
    const ColorScheme &c = AppTheme::current().scheme();
    // Room above the track for the value shown while dragging.
    auto *box = new QWidget(card);
    // Of the 56 px, the layout's top margin takes 26 and leaves 30 for the slider. The value label
    // is 22 px high and placed at the top, so it fits into the margin without covering the track.
    box->setFixedHeight(56);
    auto *slider = new QSlider(Qt::Horizontal, box);
    slider->setObjectName(QStringLiteral("textSizeSlider"));
    slider->setRange(kTextSizeMin / kTextSizeStep, kTextSizeMax / kTextSizeStep);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    const double delta = m_view->context().appSettings().fontSizeDelta();
    // A stored value between two steps goes to the nearest: 3 / 2 is 1.5, rounds to 2 and stands
    // for 4. One outside the range is held at the end: 20 gives 10 and is cut to 4. This comes
    // before the connections below, so building the slider does not write the setting back.
    slider->setValue(qBound(slider->minimum(), qRound(delta / kTextSizeStep), slider->maximum()));
    auto *value = new QLabel(box);
    value->setObjectName(QStringLiteral("textSizeValue"));
    value->setAlignment(Qt::AlignCenter);
    value->setFixedSize(44, 22);
    // A label does not paint its background by default; without this the Window colour set below
    // would not show.
    value->setAutoFillBackground(true);
    QPalette pal = value->palette();
    pal.setColor(QPalette::Window, c.primary);
    pal.setColor(QPalette::WindowText, c.onPrimary);
    value->setPalette(pal);
    value->hide();
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 26, 0, 0);
    layout->addWidget(slider);

    // The value stands over the handle for as long as the slider is held.
    const auto place = [slider, value] {
        // Shows the size change, not the slider's position: position 3 reads "6.0".
        value->setText(QString::number(double(slider->value() * kTextSizeStep), 'f', 1));
        // QSlider's own way to fill this option is protected, so the fields the style needs are
        // set by hand. Asking the style for the handle's rectangle keeps the label over it
        // whatever style is in use.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->value();
        option.sliderValue = slider->value();
        const QRect handle
            = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        // The handle's rectangle is in the slider's coordinates, while the label is a child of the
        // box; slider->x() converts between them. Half the label's width is taken off to centre
        // it.
        const int x = slider->x() + handle.center().x() - value->width() / 2;
        // Keeps the label inside the box: with a width of 300 and a label of 44, x stays between 0
        // and 256. The inner qMax keeps the upper bound from falling below 0 in a box narrower
        // than the label, which qBound does not allow.
        value->move(qBound(0, x, qMax(0, slider->parentWidget()->width() - value->width())), 0);
        // The value also changes by keyboard and wheel, when the handle is not held; the label
        // then stays hidden.
        value->setVisible(slider->isSliderDown());
        value->raise();
    };
    // Pressing has a connection of its own, so the label appears even before the value has
    // changed.
    connect(slider, &QSlider::sliderPressed, value, place);
    connect(slider, &QSlider::valueChanged, value, place);
    connect(slider, &QSlider::sliderReleased, this, [this, value] {
        value->hide();
        // A rebuild that was put off during the drag is made up for here. The flag is cleared
        // first, so one release queues one rebuild.
        if (m_buildAfterDrag) {
            m_buildAfterDrag = false;
            queueBuild();
        }
    });
    // Runs for each new position, converted back to a size: position -1 is sent as -2.
    connect(slider, &QSlider::valueChanged, this,
        [this](int position) { setTextSize(double(position * kTextSizeStep)); });
    // Remembers the slider of the latest build, whose held state decides whether a rebuild has to
    // wait.
    m_textSizeSlider = slider;
    return box;
}

QWidget *SettingsScreen::buildChatBackgroundRow(QWidget *card)
{
    const ColorScheme &c = AppTheme::current().scheme();
    const std::optional<QString> picture = m_view->context().appSettings().chatWallpaperPath();
    // A missing path and an empty one both mean no picture. This one flag decides on the remove
    // button, the subtitle and the tone pill, so the three always agree.
    const bool set = picture && !picture->isEmpty();
    const LifeGuard guard(this);

    auto *trailing = new QWidget(card);
    trailing->setAttribute(Qt::WA_NoSystemBackground);
    auto *ends = new QHBoxLayout(trailing);
    ends->setContentsMargins(0, 0, 0, 0);
    ends->setSpacing(4);
    if (set) {
        auto *remove = new IconButton(MaterialIcons::deleteOutline, trailing);
        remove->setObjectName(QStringLiteral("clearChatBackground"));
        remove->setColor(c.error);
        remove->setToolTip(m_view->text(QStringLiteral("delete")));
        connect(remove, &QAbstractButton::clicked, this, [this, guard] {
            if (guard.alive())
                detach(clearChatBackgroundImage(), QStringLiteral("SettingsScreen: clear chat background"));
        });
        ends->addWidget(remove);
    }
    ends->addWidget(SettingsRow::chevron(trailing));

    auto *row = new SettingsRow(
        MaterialIcons::image, m_view->text(QStringLiteral("custom_bg")),
        m_view->text(set ? QStringLiteral("selected") : QStringLiteral("not_selected")), trailing,
        [this, guard] {
            if (guard.alive())
                detach(pickChatBackgroundImage(), QStringLiteral("SettingsScreen: pick chat background"));
        },
        card);
    row->setObjectName(QStringLiteral("custom_bg"));
    if (set) {
        // Uses the luminance the view holds at this moment. computeWallpaperTone measures it
        // separately, so the pill shows the last result until the row is built again.
        const bool light = isLightLuminance(m_view->wallpaperLuminance());
        auto *pill = new TonePill(light ? QStringLiteral("Светлый фон (Автоконтраст)")
                                        : QStringLiteral("Оптимальный контраст"),
            QColor::fromRgba(light ? kLightToneColor : kDarkToneColor), row);
        pill->setObjectName(QStringLiteral("wallpaperTonePill"));
        row->addSubtitlePart(pill);
    }
    return row;
}

void SettingsScreen::setThemeMode(std::optional<ThemeMode> mode)
{
    if (!mode)
        return;
    haptic();
    // Only the named field is filled in; the other settings are left out of the update. The
    // setters below do the same.
    detach(m_view->context().appSettings().update({ .themeMode = *mode }),
        QStringLiteral("SettingsScreen: theme mode"));
    detach(computeWallpaperTone(), QStringLiteral("SettingsScreen: wallpaper tone"));
}

void SettingsScreen::setTextSize(double delta)
{
    detach(m_view->context().appSettings().update({ .fontSizeDelta = delta }),
        QStringLiteral("SettingsScreen: text size"));
}

// Unlike the theme and the background, the accent starts no new measurement: computeWallpaperTone
// reads only the picture's path and the background colour.
void SettingsScreen::chooseAccent(const QColor &color)
{
    haptic();
    detach(m_view->context().appSettings().update({ .seedColor = color }),
        QStringLiteral("SettingsScreen: accent colour"));
}

void SettingsScreen::chooseBackground(const QColor &color)
{
    haptic();
    detach(m_view->context().appSettings().update({ .chatWallpaper = color }),
        QStringLiteral("SettingsScreen: chat background"));
    // The measurement prefers a picture: as long as the settings hold a path, the tone comes from
    // that file and not from the colour just chosen.
    detach(computeWallpaperTone(), QStringLiteral("SettingsScreen: wallpaper tone"));
}

QCoro::Task<void> SettingsScreen::clearChatBackgroundImage()
{
    const LifeGuard guard = m_guard;
    // The settings' one clear both forgets the stored path and tells every
    // open chat, which drops the picture at once.
    co_await m_view->context().appSettings().clearChatWallpaperPath();
    if (!guard.alive())
        co_return;
    haptic();
    // With the path cleared, the measurement falls back to the background colour, so the view does
    // not keep the removed picture's tone.
    detach(computeWallpaperTone(), QStringLiteral("SettingsScreen: wallpaper tone"));
}

QCoro::Task<void> SettingsScreen::computeWallpaperTone()
{
    const LifeGuard guard = m_guard;
    // Runs after the change that started it has been shown.
    co_await nextTurn(*this);
    if (!guard.alive())
        co_return;
    // Read after the wait, not before, so the measurement sees the settings as they are now and
    // not as they were when it was requested.
    const AppSettingsProvider &settings = m_view->context().appSettings();
    const std::optional<QString> picture = settings.chatWallpaperPath();
    if (!picture || picture->isEmpty()) {
        if (shown())
            m_view->setWallpaperLuminance(relativeLuminance(settings.chatWallpaper()));
        co_return;
    }
    if (!QFileInfo(*picture).isFile())
        co_return;
    // Decoded small: a large photo costs a few milliseconds, not a second.
    const std::optional<QColor> average = averagePictureColor(*picture);
    // Decoding does not suspend, so the guard check made after nextTurn still holds here and only
    // shown() has to be asked. Without an average colour the view keeps its earlier value.
    if (average && shown())
        m_view->setWallpaperLuminance(relativeLuminance(*average));
}
