/*
 * Lays out the search page and keeps it in step with the search state, which lives in the view
 * object and not in the widgets. Typing, chip clicks and handled keys call the view; it answers
 * with signals, and its changed signal runs build(), which copies the state into the chips, the
 * filter panel and the body. The body is a stack of five pages, of which build() picks one from
 * the loading flag, the field's text, the hits and the recent searches. The constructor makes the
 * view first, then the widgets, then the connections, and only then calls init() and build(),
 * since each step uses what the earlier ones made.
 */
#include "home/ui/global_search_screen.h"

#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/haptics.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/scroll_row.h"
#include "core/ui/widgets/themed_label.h"
#include "home/global_search_recents_model.h"
#include "home/global_search_results_model.h"
#include "home/global_search_screen_view.h"
#include "home/home_routes.h"
#include "home/ui/global_search_delegate.h"
#include "home/ui/loading_list.h"
#include "home/ui/pixel_scroll_bar.h"
#include "home/ui/search_chip.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QVariantAnimation>

#include <tuple>

namespace {

// Purple marks the search itself (box outline, category chips, intro icon), green the filter picks
// inside the panel, and red the text buttons that reset or clear.
const QColor kPurple(0x9C, 0x27, 0xB0);
const QColor kGreen(0x2E, 0x9D, 0x4F);
const QColor kRed(0xE5, 0x39, 0x35);

TextStyle textStyle(double size, QFont::Weight weight = QFont::Normal, double letterSpacing = 0)
{
    TextStyle s;
    s.size = size;
    s.weight = weight;
    s.letterSpacing = letterSpacing;
    return s;
}

// The button takes no focus, so a click on it leaves the keyboard with the search field and the
// user can go on typing.
QAbstractButton *redTextButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new MaterialButton(text, MaterialButton::Style::text, parent);
    button->setAccentColor(kRed);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A fixed Russian text in a style and colour, on one line unless it wraps.
QLabel *label(const QString &text, const TextStyle &s, const QColor &color, QWidget *parent,
    Qt::Alignment alignment = Qt::AlignLeft)
{
    QLabel *l = themedLabel(text, s, color, parent);
    l->setAlignment(alignment);
    // Captions stay on one line; only centred messages wrap.
    l->setWordWrap(alignment & Qt::AlignHCenter);
    return l;
}

// The icon is text: one character drawn in the icon font, so size and colour work as for a letter.
// The glyph has to fit in a single UTF-16 unit.
QLabel *iconLabel(char16_t glyph, double size, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(QString(QChar(glyph)), parent);
    l->setFont(AppTheme::iconFont(size));
    l->setAlignment(Qt::AlignCenter);
    setTextColor(l, color);
    return l;
}

// Runs the widget's opacity from 0 to 1 in `ms` milliseconds. A widget holds one graphics effect,
// and setting a new one deletes the old; an animation stops when its target is deleted, so a
// second fade begun early replaces the first.
void fadeIn(QWidget *widget, int ms)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(ms);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // The effect goes when it is done: an opacity effect repaints through a
    // pixmap of its own.
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    // The animation deletes itself at its end. As a child of the widget it also goes if the widget
    // is destroyed in the middle of a fade.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

// The rounded box around the search field: faint while the field has no
// focus and the filter panel is closed, else a 2-pixel purple outline.
class SearchBox : public QWidget
{
public:
    explicit SearchBox(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(48);
    }

    // A plain field: setting it repaints nothing, so whoever changes it also calls update(), as
    // build() does.
    bool emphasized = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double pen = emphasized ? 2 : 1;
        // A stroke is centred on the rectangle's edge, so the box is moved in by half the pen to
        // keep the outline inside the widget: 1 pixel on each side for the 2-pixel pen, half a
        // pixel for the thin one.
        const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
        p.setPen(QPen(emphasized ? kPurple : withOpacity(c.outline, 0.3), pen));
        p.setBrush(withOpacity(c.onSurface, 0.04));
        // The radius is half the fixed height of 48, which makes the two ends half circles.
        p.drawRoundedRect(box, 24, 24);
        p.setFont(AppTheme::iconFont(22));
        p.setPen(emphasized ? kPurple : c.onSurfaceVariant);
        p.drawText(QRectF(12, 0, 26, height()), Qt::AlignCenter, QString(QChar(MaterialIcons::search)));
    }
};

// The view is created in the initialiser list because the make functions below connect signals to
// it and the models and delegates take a reference to it.
GlobalSearchScreen::GlobalSearchScreen(AppContext &context, qint64 myId, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_view(new GlobalSearchScreenView(context, myId, this))
{
    setObjectName(QString(GlobalSearchRoute::name));
    // A click on a free part of the page moves the focus from the field to the page;
    // keyPressEvent() then handles the keys.
    setFocusPolicy(Qt::ClickFocus);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(makeCategoryBar());
    column->addWidget(makeFilterPanel());
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFixedHeight(1);
    divider->setFrameShape(QFrame::NoFrame);
    // With no frame shape the line is nothing but its background, so it has to fill itself with
    // the Window colour set below.
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, withOpacity(AppTheme::current().scheme().outlineVariant, 0.6));
    divider->setPalette(line);
    column->addWidget(divider);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("body"));
    m_loading = new LoadingList(m_body, kPlaceholderRows);
    // The first page added to a stacked widget becomes its current one, so the placeholder rows
    // are current until build() picks a page.
    m_body->addWidget(m_loading);

    m_results = new QListView(m_body);
    m_results->setObjectName(QStringLiteral("results"));
    m_resultsModel = new GlobalSearchResultsModel(*m_view, m_results);
    m_results->setModel(m_resultsModel);
    m_resultsDelegate = new GlobalSearchDelegate(context, *m_view, *m_results, GlobalSearchDelegate::Mode::results);
    m_results->setItemDelegate(m_resultsDelegate);
    for (QListView *list : { m_results }) {
        list->setFrameShape(QFrame::NoFrame);
        // The selection is the view's selectedIndex(), moved by its key handler. The list's own
        // selection and focus stay off so that there are not two of them.
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setFocusPolicy(Qt::NoFocus);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Scrolling by item would jump a whole row at a time.
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setResizeMode(QListView::Adjust);
        // An opaque viewport in the page's own colour: Qt scrolls an opaque
        // widget by moving its pixels and painting only the rows that came
        // into view, where a transparent one repaints the page beneath and
        // every visible row on each step of a scroll.
        list->setBackgroundRole(QPalette::Window);
        list->viewport()->setBackgroundRole(QPalette::Window);
        list->viewport()->setAutoFillBackground(true);
        list->setMouseTracking(true);
        list->setVerticalScrollBar(new PixelScrollBar(Qt::Vertical, list));
    }
    m_body->addWidget(m_results);
    m_noHits = makeNoHits();
    m_body->addWidget(m_noHits);
    m_recentsPage = makeRecents();
    m_body->addWidget(m_recentsPage);
    m_intro = makeIntro();
    m_body->addWidget(m_intro);
    column->addWidget(m_body, 1);

    // The queued connection runs the slot after the list has finished the mouse event that raised
    // the signal, so opening a hit cannot disturb the list halfway through. Rows for which hitAt()
    // is negative open nothing.
    connect(m_resultsDelegate, &GlobalSearchDelegate::rowClicked, this,
        [this](int row) {
            if (m_resultsModel->hitAt(row) >= 0)
                m_view->openResult(m_resultsModel->item(row));
        },
        Qt::QueuedConnection);
    connect(m_view, &GlobalSearchScreenView::changed, this, &GlobalSearchScreen::build);
    // Only marks the sender chips as out of date. The next build() makes them anew, so several
    // changes before it cost one rebuild.
    connect(m_view, &GlobalSearchScreenView::recentsChanged, this, [this] { m_sendersStale = true; });
    connect(m_view, &GlobalSearchScreenView::selectionChanged, this, [this] {
        // The selected index counts hits, while list rows also include the section titles, so it
        // has to be translated first. A negative row means there is nothing to scroll to.
        const int row = m_resultsModel->rowOfHit(m_view->selectedIndex());
        if (row >= 0)
            m_results->scrollTo(m_resultsModel->index(row));
    });
    connect(m_view, &GlobalSearchScreenView::queryReplaced, this, [this](const QString &text) {
        // setText is no edit: textEdited stays silent, so no debounce starts.
        m_field->setText(text);
        m_field->setCursorPosition(int(text.size()));
    });
    connect(m_view, &GlobalSearchScreenView::openChatRequested, this, &GlobalSearchScreen::openChat);
    connect(m_view, &GlobalSearchScreenView::errorShown, this,
        [this](const QString &text) { showSnack(this, text, true); });
    connect(m_view, &GlobalSearchScreenView::closeRequested, this, &GlobalSearchScreen::closePage);

    // init() comes after the connections so that signals it raises are heard. build() is then
    // called directly, which gives the page its first state even if init() raises none.
    m_view->init();
    build();
}

// The view is a child and is deleted later, by the base class. dispose() is called here, while the
// page's own members still exist.
GlobalSearchScreen::~GlobalSearchScreen()
{
    m_view->dispose();
}

QWidget *GlobalSearchScreen::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(6);
    auto *back = new IconButton(MaterialIcons::arrowBack, header);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAccessibleName(QStringLiteral("Назад"));
    back->setFocusPolicy(Qt::NoFocus);
    connect(back, &QAbstractButton::clicked, this, [this] {
        detach(hapticConfirm(), QStringLiteral("GlobalSearchScreen: haptic"));
        closePage();
    });
    row->addWidget(back);

    m_box = new SearchBox(header);
    auto *inBox = new QHBoxLayout(m_box);
    // The left margin of 44 keeps the text clear of the search icon, which SearchBox paints itself
    // between x = 12 and x = 38.
    inBox->setContentsMargins(44, 0, 6, 0);
    inBox->setSpacing(0);
    m_field = new QLineEdit(m_box);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Поиск чатов, групп, ботов..."));
    m_field->setFont(AppTheme::font(textStyle(15)));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A transparent base lets the rounded fill painted by SearchBox show through the field.
    QPalette clear = m_field->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(clear);
    // The page sees the field's events before the field does: eventFilter() offers key presses to
    // the view and redraws the page on focus changes.
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textEdited, m_view, &GlobalSearchScreenView::onQueryChanged);
    inBox->addWidget(m_field, 1);
    auto *clearButton = new IconButton(MaterialIcons::close, m_box);
    clearButton->setObjectName(QStringLiteral("clearButton"));
    clearButton->setAccessibleName(QStringLiteral("Очистить"));
    clearButton->setFocusPolicy(Qt::NoFocus);
    m_clear = clearButton;
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        detach(hapticConfirm(), QStringLiteral("GlobalSearchScreen: haptic"));
        // clear() is no user edit and raises no textEdited, so the view is told by hand. The field
        // is emptied first because build() reads the field's text, and it should find it empty
        // when the view reports a change.
        m_field->clear();
        m_view->onQueryChanged(QString());
    });
    inBox->addWidget(m_clear);
    row->addWidget(m_box, 1);
    return header;
}

QWidget *GlobalSearchScreen::makeCategoryBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("categoryBar"));
    bar->setFixedHeight(52);
    // The bar's height of 52 less the margins of 9 above and below leaves 34 pixels for the chips.
    QHBoxLayout *row = addScrollRow(bar, QMargins(16, 9, 16, 9), 8);
    // The order matters: build() matches chips to categories by position, so a change here needs
    // the same change in its kCategories.
    const std::pair<const char *, const char *> categories[] = {
        { "all", "Все" },
        { "chats", "Чаты" },
        { "groups", "Группы" },
        { "bots", "Боты" },
    };
    for (const auto &[key, text] : categories) {
        auto *chip = new SearchChip(QString::fromUtf8(text), kPurple);
        chip->setObjectName(QStringLiteral("category_") + QLatin1String(key));
        const QString category = QLatin1String(key);
        connect(chip, &QAbstractButton::clicked, m_view, [this, category] { m_view->setCategory(category); });
        row->addWidget(chip);
        m_categoryChips.append(chip);
    }
    m_filtersChip = new SearchChip(QStringLiteral("Фильтры"), kPurple, MaterialIcons::expandMore);
    m_filtersChip->setObjectName(QStringLiteral("filtersChip"));
    connect(m_filtersChip, &QAbstractButton::clicked, m_view, &GlobalSearchScreenView::toggleFiltersVisible);
    row->addWidget(m_filtersChip);
    row->addStretch(1);
    return bar;
}

// The panel is two widgets. The outer one has a maximum height that is animated from 0; the inner
// one holds the filters, and its size hint tells animatePanel() how far to open.
QWidget *GlobalSearchScreen::makeFilterPanel()
{
    const ColorScheme &c = AppTheme::current().scheme();
    m_filterPanel = new QWidget(this);
    m_filterPanel->setObjectName(QStringLiteral("filterPanel"));
    // Closed at first, in agreement with m_panelOpen being false.
    m_filterPanel->setMaximumHeight(0);
    auto *outer = new QVBoxLayout(m_filterPanel);
    outer->setContentsMargins(0, 0, 0, 0);
    m_filterContent = new QWidget(m_filterPanel);
    outer->addWidget(m_filterContent);
    outer->addStretch(1);
    auto *column = new QVBoxLayout(m_filterContent);
    column->setContentsMargins(16, 4, 16, 12);
    column->setSpacing(6);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(label(QStringLiteral("ВИЗУАЛЬНЫЕ ФИЛЬТРЫ"), textStyle(12, QFont::Bold, 1.2), c.onSurfaceVariant,
        m_filterContent));
    titleRow->addStretch(1);
    m_resetFilters = redTextButton(QStringLiteral("Сбросить все"), QStringLiteral("resetFilters"), m_filterContent);
    connect(m_resetFilters, &QAbstractButton::clicked, m_view, &GlobalSearchScreenView::resetFilters);
    titleRow->addWidget(m_resetFilters);
    column->addLayout(titleRow);

    // Adds a caption and a scrolling row below it, and returns the row's layout for the caller to
    // fill. The height of 40 less twice 3 leaves 34 pixels for chips, as in the category bar.
    const auto chipRow = [&](const QString &caption) {
        column->addWidget(label(caption, textStyle(13, QFont::Medium), c.onSurface, m_filterContent));
        auto *holder = new QWidget(m_filterContent);
        holder->setFixedHeight(40);
        column->addWidget(holder);
        return addScrollRow(holder, QMargins(0, 3, 0, 3), 8);
    };

    m_senderRow = chipRow(QStringLiteral("Отправитель:"));
    m_noSenders = label(QStringLiteral("Нет недавних контактов для фильтрации"), textStyle(13), c.onSurfaceVariant,
        m_filterContent);
    m_noSenders->setObjectName(QStringLiteral("noSenders"));
    QFont italic = m_noSenders->font();
    italic.setItalic(true);
    m_noSenders->setFont(italic);
    // The message comes first and the stretch second. rebuildSenderChips() inserts its chips from
    // position 0, which puts them before both.
    m_senderRow->addWidget(m_noSenders);
    m_senderRow->addStretch(1);

    // A row of chips for one pick: each writes its value, or drops it.
    using Pick = void (GlobalSearchScreenView::*)(const QString &);
    const auto pickChips = [&](const QString &caption, const char *prefix,
                               std::initializer_list<std::tuple<const char *, const char *, char16_t>> chips, Pick pick,
                               QList<SearchChip *> &into) {
        QBoxLayout *row = chipRow(caption);
        for (const auto &[key, text, icon] : chips) {
            auto *chip = new SearchChip(QString::fromUtf8(text), kGreen, icon);
            const QString value = QLatin1String(key);
            chip->setObjectName(QLatin1String(prefix) + value);
            // build() compares this value with the view's filter to decide whether the chip is
            // selected. The object name adds the prefix, so "image" becomes "type_image".
            chip->setProperty("value", value);
            // The view, the member function and the value are captured by copy, because the click
            // comes long after this function's locals are gone.
            connect(chip, &QAbstractButton::clicked, m_view, [view = m_view, pick, value] { (view->*pick)(value); });
            row->addWidget(chip);
            into.append(chip);
        }
        row->addStretch(1);
    };
    pickChips(QStringLiteral("Тип файла:"), "type_",
        { { "image", "Фото", MaterialIcons::photo }, { "video", "Видео", MaterialIcons::videocam },
            { "pdf", "Документы", MaterialIcons::description }, { "voice", "Голосовые", MaterialIcons::mic } },
        &GlobalSearchScreenView::pickType, m_typeChips);
    pickChips(QStringLiteral("Период времени:"), "date_",
        { { "today", "Сегодня", 0 }, { "week", "За неделю", 0 }, { "month", "За месяц", 0 }, { "year", "За год", 0 } },
        &GlobalSearchScreenView::pickDate, m_dateChips);

    m_panelAnimation = new QVariantAnimation(this);
    m_panelAnimation->setDuration(kPanelMs);
    // Material's standard curve: fast out, slow in.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    m_panelAnimation->setEasingCurve(curve);
    // A step changes only the panel's upper height limit. The page's column then gives the space
    // to the panel or back to the body, which has the stretch.
    connect(m_panelAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { m_filterPanel->setMaximumHeight(value.toInt()); });
    return m_filterPanel;
}

QWidget *GlobalSearchScreen::makeNoHits()
{
    const ColorScheme &c = AppTheme::current().scheme();
    auto *page = new QWidget(m_body);
    page->setObjectName(QStringLiteral("noHits"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(10);
    // One part of the free height goes above the content and two parts below, so it sits a little
    // above the middle: of 300 spare pixels, 100 are above and 200 below.
    column->addStretch(1);
    column->addWidget(iconLabel(MaterialIcons::search, 72, withOpacity(c.onSurfaceVariant, 0.5), page));
    column->addWidget(label(QStringLiteral("Ничего не найдено"), textStyle(20, QFont::Bold), c.onSurface, page,
        Qt::AlignHCenter));
    column->addWidget(label(QStringLiteral("Мы не смогли найти совпадений по вашему запросу."), textStyle(14),
        c.onSurfaceVariant, page, Qt::AlignHCenter));
    auto *tips = new QFrame(page);
    tips->setObjectName(QStringLiteral("suggestions"));
    // The #suggestions selector keeps the style on this frame; without it the labels and buttons
    // inside would get it too. HexArgb writes the alpha into the colour, which the plain name
    // would drop.
    tips->setStyleSheet(QStringLiteral("#suggestions { border-radius: 16px; background: %1; }")
                            .arg(withOpacity(c.onSurface, 0.05).name(QColor::HexArgb)));
    auto *tipColumn = new QVBoxLayout(tips);
    tipColumn->setContentsMargins(16, 12, 16, 12);
    tipColumn->addWidget(label(QStringLiteral("Попробуйте изменить параметры:"), textStyle(13, QFont::Bold), c.onSurface, tips));
    const std::pair<const char *, const char *> suggestions[] = {
        { "suggestResetFilters", "Сбросить все активные фильтры" },
        { "suggestChats", "Искать только по чатам" },
        { "suggestGroups", "Искать только в группах" },
    };
    for (const auto &[name, text] : suggestions) {
        auto *button = new MaterialButton(QString::fromUtf8(text), MaterialButton::Style::text, tips);
        button->setObjectName(QLatin1String(name));
        button->setFocusPolicy(Qt::NoFocus);
        tipColumn->addWidget(button, 0, Qt::AlignLeft);
        const QString which = QLatin1String(name);
        // The three buttons share this handler and are told apart by name. Whatever is neither the
        // reset nor "suggestChats" searches in groups, so a further suggestion needs a branch of
        // its own.
        connect(button, &QAbstractButton::clicked, m_view, [this, which] {
            if (which == QLatin1String("suggestResetFilters")) {
                m_view->resetAllFiltersSuggestion();
                return;
            }
            detach(hapticConfirm(), QStringLiteral("GlobalSearchScreen: haptic"));
            m_view->setCategory(which == QLatin1String("suggestChats") ? QStringLiteral("chats") : QStringLiteral("groups"));
        });
    }
    column->addWidget(tips);
    column->addStretch(2);
    return page;
}

// The page holds both the list and a message for when the list has no rows; build() shows one of
// the two.
QWidget *GlobalSearchScreen::makeRecents()
{
    const ColorScheme &c = AppTheme::current().scheme();
    auto *page = new QWidget(m_body);
    page->setObjectName(QStringLiteral("recents"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 0, 8, 0);
    titleRow->addWidget(label(QStringLiteral("НЕДАВНИЕ ПОИСКИ"), textStyle(12, QFont::Bold, 1.2), c.onSurfaceVariant, page));
    titleRow->addStretch(1);
    QAbstractButton *clearAll = redTextButton(QStringLiteral("Очистить все"), QStringLiteral("clearRecents"), page);
    connect(clearAll, &QAbstractButton::clicked, m_view, &GlobalSearchScreenView::clearRecents);
    titleRow->addWidget(clearAll);
    column->addLayout(titleRow);

    m_recents = new QListView(page);
    m_recents->setObjectName(QStringLiteral("recentsList"));
    m_recentsModel = new GlobalSearchRecentsModel(*m_view, m_recents);
    m_recents->setModel(m_recentsModel);
    auto *delegate = new GlobalSearchDelegate(m_context, *m_view, *m_recents, GlobalSearchDelegate::Mode::recents);
    m_recents->setItemDelegate(delegate);
    m_recents->setFrameShape(QFrame::NoFrame);
    m_recents->setSelectionMode(QAbstractItemView::NoSelection);
    m_recents->setFocusPolicy(Qt::NoFocus);
    m_recents->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_recents->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_recents->setResizeMode(QListView::Adjust);
    // Unlike the result list, this viewport is not filled, so the background painted beneath it
    // shows through.
    m_recents->viewport()->setAutoFillBackground(false);
    column->addWidget(m_recents, 1);
    connect(delegate, &GlobalSearchDelegate::rowClicked, this,
        [this](int row) { m_view->openResult(m_recentsModel->item(row)); }, Qt::QueuedConnection);
    // Queued like the click above: the row is removed only after the delegate has returned from
    // the mouse event on it.
    connect(delegate, &GlobalSearchDelegate::removeClicked, m_view, &GlobalSearchScreenView::removeRecent,
        Qt::QueuedConnection);

    m_noRecentMatches = label(QStringLiteral("Нет недавних совпадений в этом фильтре"), textStyle(14), c.onSurfaceVariant,
        page, Qt::AlignHCenter);
    m_noRecentMatches->setObjectName(QStringLiteral("noRecentMatches"));
    column->addWidget(m_noRecentMatches);
    column->addStretch(1);
    return page;
}

QWidget *GlobalSearchScreen::makeIntro()
{
    const ColorScheme &c = AppTheme::current().scheme();
    auto *page = new QWidget(m_body);
    page->setObjectName(QStringLiteral("intro"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(iconLabel(MaterialIcons::search, 80, withOpacity(kPurple, 0.6), page));
    column->addWidget(label(QStringLiteral("Глобальный и локальный поиск"), textStyle(20, QFont::Bold), c.onSurface, page,
        Qt::AlignHCenter));
    column->addWidget(label(QStringLiteral("Нажмите «Фильтры» для легкого выбора параметров в один тап"), textStyle(14),
        c.onSurfaceVariant, page, Qt::AlignHCenter));
    column->addStretch(2);
    return page;
}

QWidget *GlobalSearchScreen::currentBody() const
{
    return m_body->currentWidget();
}

void GlobalSearchScreen::rebuildSenderChips()
{
    for (SearchChip *chip : std::as_const(m_senderChips)) {
        m_senderRow->removeWidget(chip);
        // The rebuild can be reached from a click on one of these chips, through the view's
        // signals. Deleting the chip at once would destroy the sender of a signal that is still
        // being delivered.
        chip->deleteLater();
    }
    m_senderChips.clear();
    const QList<QJsonObject> senders = m_view->senderCandidates();
    m_noSenders->setVisible(senders.isEmpty());
    int at = 0;
    for (const QJsonObject &sender : senders) {
        const QString username = GlobalSearchScreenView::senderLabel(sender);
        auto *chip = new SearchChip(u'@' + username, kGreen);
        chip->setObjectName(QStringLiteral("sender"));
        // The bare name, without the @ shown on the chip, since build() compares it with
        // fromFilter().
        chip->setProperty("value", username);
        connect(chip, &QAbstractButton::clicked, m_view, [this, username] { m_view->pickFrom(username); });
        // Inserting at 0, 1, 2 and so on keeps the senders in the view's order, ahead of the
        // message and the stretch.
        m_senderRow->insertWidget(at++, chip);
        m_senderChips.append(chip);
    }
}

// Reads the state and writes it to the widgets, so it can be called at any time after the
// constructor has made them. It runs on the view's changed signal and on focus changes of the
// field.
void GlobalSearchScreen::build()
{
    const GlobalSearchScreenView &v = *m_view;
    m_clear->setVisible(!m_field->text().isEmpty());
    const bool emphasized = m_field->hasFocus() || v.filtersVisible();
    // Compared first, so that a call that changes nothing here causes no repaint of the box.
    if (m_box->emphasized != emphasized) {
        m_box->emphasized = emphasized;
        m_box->update();
    }

    // Same order and number as the chips of makeCategoryBar(), because the loop below uses the
    // chip's position as the index.
    static const QString kCategories[] = { QStringLiteral("all"), QStringLiteral("chats"), QStringLiteral("groups"),
        QStringLiteral("bots") };
    for (int i = 0; i < m_categoryChips.size(); ++i)
        m_categoryChips.at(i)->setSelected(v.category() == kCategories[i]);
    m_filtersChip->setSelected(v.filtersVisible());
    m_filtersChip->setIcon(v.filtersVisible() ? MaterialIcons::keyboardArrowUp : MaterialIcons::expandMore);

    // Has to come before the loops that select chips: new chips carry no selection yet, and the
    // old ones have left the list.
    if (m_sendersStale) {
        m_sendersStale = false;
        rebuildSenderChips();
    }
    m_resetFilters->setVisible(v.hasPicks());
    for (SearchChip *chip : std::as_const(m_senderChips))
        chip->setSelected(v.fromFilter() == chip->property("value").toString());
    for (SearchChip *chip : std::as_const(m_typeChips))
        chip->setSelected(v.typeFilter() == chip->property("value").toString());
    for (SearchChip *chip : std::as_const(m_dateChips))
        chip->setSelected(v.dateFilter() == chip->property("value").toString());
    // Without the comparison, every call during the animation would start it again. It stands
    // after the updates above so that the height measured for opening counts the chips and reset
    // button as they now are.
    if (m_panelOpen != v.filtersVisible())
        animatePanel(v.filtersVisible());

    QWidget *page = nullptr;
    // Loading wins over the rest. After that the trimmed text decides, so a field with only spaces
    // counts as empty and shows the recent searches, or the intro if there are none.
    if (v.isLoading())
        page = m_loading;
    else if (!m_field->text().trimmed().isEmpty())
        page = v.combined().isEmpty() ? m_noHits : m_results;
    else if (!v.recentSearches().isEmpty())
        page = m_recentsPage;
    else
        page = m_intro;
    if (page == m_recentsPage) {
        // There are recent searches at this point, but the model can still have no rows to show;
        // the message then takes the list's place.
        const bool any = m_recentsModel->rowCount() > 0;
        m_recents->setVisible(any);
        m_noRecentMatches->setVisible(!any);
    }
    showBody(page);
}

void GlobalSearchScreen::showBody(QWidget *page)
{
    // build() runs often with the same result. Returning here keeps the fade from starting over on
    // a page that is already shown.
    if (m_body->currentWidget() == page)
        return;
    m_body->setCurrentWidget(page);
    if (page == m_noHits || page == m_intro)
        fadeIn(page, kFadeMs);
}

void GlobalSearchScreen::animatePanel(bool open)
{
    // Records where the panel is heading, not where it is, so that build() sees a running
    // animation as done.
    m_panelOpen = open;
    const int target = open ? m_filterContent->sizeHint().height() : 0;
    // start() does nothing on a running animation, so it is stopped first. Starting from the
    // present height avoids a jump: a panel told to close at 120 pixels on its way to 240 runs
    // from 120 down to 0, in the full duration.
    m_panelAnimation->stop();
    m_panelAnimation->setStartValue(m_filterPanel->maximumHeight());
    m_panelAnimation->setEndValue(target);
    m_panelAnimation->start();
}

void GlobalSearchScreen::openChat(const ChatScreenArguments &arguments)
{
    Navigator *navigator = Navigator::of(this);
    // Outside a navigator there is nowhere to push the chat, and the request is dropped.
    if (!navigator)
        return;
    navigator->push(m_context.screens().create<ChatRoute>(arguments));
}

void GlobalSearchScreen::closePage()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // A chat may lie on top of this page. pop() would then close the chat, so in that case the
    // page is taken out from beneath it.
    if (navigator->top() == this)
        navigator->pop();
    else
        navigator->removePage(this);
}

bool GlobalSearchScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::KeyPress:
            // A handled key ends here and does not reach the field; the others go on to it and are
            // typed as usual.
            if (m_view->handleKey(*static_cast<QKeyEvent *>(event)))
                return true;
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The focus is part of what draws the outline. Qt updates hasFocus() before it sends
            // these events, so build() reads the new state.
            build();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Gets the keys while the page itself has the focus, and also those the field did not accept,
// because Qt passes these up through the parents. The view can thus be offered the same key press
// a second time.
void GlobalSearchScreen::keyPressEvent(QKeyEvent *event)
{
    if (m_view->handleKey(*event)) {
        event->accept();
        return;
    }
    // A held Escape repeats: the repeats neither clear nor close the page.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the event keeps it from travelling on to the page's parents.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GlobalSearchScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The window colour, as the scroll rows of the chips show it.
    p.fillRect(rect(), palette().color(QPalette::Window));
    // Done once, from the first paint. The call is queued because taking the focus runs build()
    // through the event filter, and that would change widgets in the middle of painting.
    if (!m_painted) {
        m_painted = true;
        // The field takes the focus once the page is on screen, so that the
        // user can type at once.
        QMetaObject::invokeMethod(this, [this] { m_field->setFocus(); }, Qt::QueuedConnection);
    }
}
