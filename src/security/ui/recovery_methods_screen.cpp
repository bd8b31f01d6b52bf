/*
 * Draws the recovery page from the state of its RecoveryMethodsScreenView. Nothing is updated in
 * place: a changed() signal or a palette change queues a build(), which deletes the content widget
 * and makes either the set-up button or the method rows, with a phrase card when there is a
 * phrase. Clicks go back to the view as detached coroutines, and what they change arrives through
 * changed() again. The bar and the body outlive the builds, so the entrance animation and the
 * cross-fade are attached to the body.
 */
#include "security/ui/recovery_methods_screen.h"

#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/card.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/picture_frame.h"
#include "core/ui/widgets/scroll_column.h"
#include "core/ui/widgets/settings_row.h"
#include "core/ui/widgets/themed_label.h"
#include "core/ui/widgets/top_app_bar.h"
#include "security/security_routes.h"
#include "security/ui/recovery_methods_screen_view.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Lays widgets left to right and wraps them onto new lines.
class WrapLayout : public QLayout
{
public:
    explicit WrapLayout(QWidget *parent, int spacing)
        : QLayout(parent)
        , m_spacing(spacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~WrapLayout() override { qDeleteAll(m_items); }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // QLayout's users walk the items until they get a null, so an index past the end must give
    // one; value() does that where at() would assert.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    // As wide as the widest item and as high as the tallest, since a line has to hold at least one
    // chip. The height of further lines comes from heightForWidth().
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Walks the items once and returns the height they take; they are moved only when `place` is
    // set, so measuring and placing can't disagree. With width 100, spacing 8 and three items of
    // 40 × 30, the first two start at 0 and 48, the third would end at 136 and goes to the next
    // line, and the result is 30 + 8 + 30 = 68.
    int arrange(const QRect &rect, bool place) const
    {
        int x = rect.x();
        int y = rect.y();
        int lineHeight = 0;
        for (QLayoutItem *item : m_items) {
            const QSize hint = item->sizeHint();
            // right() is the last pixel inside the rectangle, hence the + 1: an item that ends
            // exactly at the edge stays. The lineHeight test keeps an item wider than the whole
            // line from wrapping off a line that is still empty, which would only add a gap above
            // it.
            if (x + hint.width() > rect.right() + 1 && lineHeight > 0) {
                x = rect.x();
                y += lineHeight + m_spacing;
                lineHeight = 0;
            }
            if (place)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + m_spacing;
            lineHeight = std::max(lineHeight, hint.height());
        }
        return y + lineHeight - rect.y();
    }

    QList<QLayoutItem *> m_items;
    int m_spacing;
};

// One word of the phrase with its number.
QWidget *wordChip(int number, const QString &word, QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *chip = new QWidget(parent);
    chip->setObjectName(QStringLiteral("wordChip"));
    chip->setAccessibleName(QStringLiteral("%1 %2").arg(number).arg(word));
    chip->setAutoFillBackground(true);
    QPalette pal = chip->palette();
    pal.setColor(QPalette::Window, c.secondaryContainer);
    chip->setPalette(pal);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(6);
    QLabel *n = themedLabel(QString::number(number), theme.text().labelSmall, c.primary, chip);
    n->setObjectName(QStringLiteral("wordNumber"));
    n->setWordWrap(false);
    row->addWidget(n);
    TextStyle wordStyle = theme.text().bodyLarge;
    wordStyle.weight = QFont::Medium;
    QLabel *w = themedLabel(word, wordStyle, c.onSecondaryContainer, chip);
    w->setObjectName(QStringLiteral("wordText"));
    w->setWordWrap(false);
    row->addWidget(w);
    return chip;
}

} // namespace

RecoveryMethodsScreen::RecoveryMethodsScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_view(new RecoveryMethodsScreenView(context, this, this))
    , m_bar(new TopAppBar(QString(), this))
    , m_body(new QWidget(this))
{
    setObjectName(QString(RecoveryMethodsRoute::name));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_body, 1);
    new QVBoxLayout(m_body);
    m_body->layout()->setContentsMargins(0, 0, 0, 0);
    connect(m_view, &RecoveryMethodsScreenView::changed, this, &RecoveryMethodsScreen::queueBuild);
    build();
}

// Puts the rebuild off to the event loop and folds several requests into one. A click on a button
// in the content can emit changed() before its handler returns, so building at once would delete
// that button while it is still sending its signal.
void RecoveryMethodsScreen::queueBuild()
{
    if (m_buildQueued)
        return;
    m_buildQueued = true;
    // The page is the timer's context object: if it goes first, the call is dropped.
    QTimer::singleShot(0, this, [this] { build(); });
}

void RecoveryMethodsScreen::build()
{
    m_buildQueued = false;
    m_bar->setTitle(m_view->text(QStringLiteral("recovery_methods")));
    const bool methods = m_view->methodsShown();
    // Switching views cross-fades: the old look fades out over the new one.
    if (methods != m_lastMethods && m_content && m_body->isVisible() && !m_body->size().isEmpty()) {
        const qreal dpr = m_body->devicePixelRatioF();
        // The pixmap is made in device pixels and marked with the ratio: a body of 800 × 600 at
        // 1.5 needs 1200 × 900 and still draws as 800 × 600.
        QPixmap picture(m_body->size() * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        // Has to come before the content is deleted below. Only the children are drawn, so the
        // picture stays transparent wherever they leave the body bare.
        m_body->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        fadeOutPicture(picture, m_body, kCrossFadeMs, QEasingCurve::Linear);
    }
    m_lastMethods = methods;
    delete m_content;
    m_content = new QWidget(m_body);
    m_content->setObjectName(methods ? QStringLiteral("methodsView") : QStringLiteral("setUpView"));
    m_body->layout()->addWidget(m_content);
    QWidget *column = addScrollColumn(m_content, 720, QMargins(24, 16, 24, 32));
    if (methods)
        buildMethods(column);
    else
        buildSetUp(column);
    m_content->show();
}

QWidget *RecoveryMethodsScreen::buildSetUp(QWidget *column)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 24, 0, 0);
    rows->setSpacing(16);
    TextStyle headingStyle = theme.text().headlineSmall;
    headingStyle.weight = QFont::Bold;
    QLabel *heading
        = themedLabel(m_view->text(QStringLiteral("recovery_methods")), headingStyle, c.onSurface, column);
    heading->setAlignment(Qt::AlignHCenter);
    rows->addWidget(heading);
    QLabel *description = themedLabel(m_view->text(QStringLiteral("recovery_setup_desc")),
        theme.text().bodyLarge, c.onSurfaceVariant, column);
    description->setAlignment(Qt::AlignHCenter);
    rows->addWidget(description);
    rows->addSpacing(8);
    auto *create = new MaterialButton(
        m_view->text(QStringLiteral("create_master_key")), MaterialButton::Style::filled, column);
    create->setObjectName(QStringLiteral("createMasterKeyButton"));
    create->setIconGlyph(MaterialIcons::key);
    create->setBusy(m_view->isBusy());
    create->setEnabled(!m_view->isBusy());
    create->setMinimumHeight(52);
    RecoveryMethodsScreenView *view = m_view;
    // Going busy rebuilds the page and deletes this button while the coroutine still runs. The
    // coroutine works on the view, which stays, so it can go on.
    connect(create, &QAbstractButton::clicked, view,
        [view] { detach(view->createMasterKey(), QStringLiteral("RecoveryMethodsScreen: master key")); });
    rows->addWidget(create);
    rows->addStretch(1);
    return create;
}

void RecoveryMethodsScreen::buildMethods(QWidget *column)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    RecoveryMethodsScreenView *view = m_view;
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 8, 0, 0);
    rows->setSpacing(16);

    if (const std::optional<QString> &phrase = view->phrase()) {
        // Built again on every palette change, so fixed colours follow the theme.
        auto *card = new Card(c.surfaceContainerLow, withOpacity(c.outline, 0.25), Card::kRadius, column);
        card->setObjectName(QStringLiteral("phraseCard"));
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(20, 20, 20, 20);
        inner->setSpacing(14);
        TextStyle headingStyle = theme.text().titleMedium;
        headingStyle.weight = QFont::Bold;
        inner->addWidget(
            themedLabel(view->text(QStringLiteral("your_seed_phrase")), headingStyle, c.onSurface, card));
        auto *words = new QWidget(card);
        auto *wrap = new WrapLayout(words, 8);
        const QStringList list = phrase->split(QLatin1Char(' '));
        for (int i = 0; i < list.size(); ++i)
            wrap->addWidget(wordChip(i + 1, list.at(i), words));
        inner->addWidget(words);
        QLabel *warning = themedLabel(
            view->text(QStringLiteral("write_down_seed")), theme.text().bodyMedium, c.error, card);
        warning->setAlignment(Qt::AlignHCenter);
        inner->addWidget(warning);
        auto *copy = new MaterialButton(QStringLiteral("Copy Phrase"), MaterialButton::Style::tonal, card);
        copy->setObjectName(QStringLiteral("copyPhraseButton"));
        copy->setIconGlyph(MaterialIcons::contentCopy);
        // A copy for the click: the view's phrase can be reset or replaced while this button still
        // exists.
        const QString text = *phrase;
        connect(copy, &QAbstractButton::clicked, view, [view, text] {
            QApplication::clipboard()->setText(text);
            view->showSnack(QStringLiteral("Секретная фраза скопирована в буфер обмена!"), false);
        });
        inner->addWidget(copy, 0, Qt::AlignHCenter);
        rows->addWidget(card);
    }

    // Adds one card with a row that runs `action` on the view. The helper captures by reference,
    // which holds because it is called only within this function; the row's callback lives on and
    // so copies what it needs. `name` has to be a literal, because the callback keeps the pointer
    // and uses it to label the detached task.
    auto addMethod = [&](const char *name, char16_t icon, const QString &title, const QString &description,
                         QCoro::Task<void> (RecoveryMethodsScreenView::*action)()) {
        auto *card = new SettingsCard(column);
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(0, 4, 0, 4);
        // The row takes a plain callback, not a connection with a context object, so nothing drops
        // it when the view goes; the guard is asked instead.
        const LifeGuard viewAlive(view);
        auto *row = new SettingsRow(
            icon, title, description, SettingsRow::chevron(card),
            [view, viewAlive, action, name] {
                if (viewAlive.alive())
                    detach(
                        (view->*action)(), QStringLiteral("RecoveryMethodsScreen: ") + QLatin1String(name));
            },
            card);
        row->setObjectName(QLatin1String(name));
        inner->addWidget(row);
        rows->addWidget(card);
    };
    // These two split or encrypt the phrase itself and are left out when there is none. The two
    // below read the key from the secure store and need no phrase.
    if (view->phrase()) {
        addMethod("socialRecovery", MaterialIcons::groups, view->text(QStringLiteral("social_recovery")),
            view->text(QStringLiteral("social_recovery_desc")), &RecoveryMethodsScreenView::showFriendParts);
        addMethod("fileRecovery", MaterialIcons::description, view->text(QStringLiteral("file_recovery")),
            view->text(QStringLiteral("file_recovery_desc")), &RecoveryMethodsScreenView::exportKeyFile);
    }
    addMethod("cloudSync", MaterialIcons::cloudUpload, QStringLiteral("Облачная синхронизация ключей"),
        QStringLiteral(
            "Зашифровать приватный ключ надежным паролем и сохранить в облаке для входа с новых устройств"),
        &RecoveryMethodsScreenView::setupCloudSync);
    addMethod("shareByQr", MaterialIcons::qrCodeScanner, QStringLiteral("Поделиться ключами через QR"),
        QStringLiteral("Передать ключи шифрования на новое устройство (ПК/PWA) в один клик без паролей"),
        &RecoveryMethodsScreenView::shareKeyByQr);
    rows->addStretch(1);
}

void RecoveryMethodsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the page was hidden; the entrance runs for the first one
    // only.
    if (m_entered)
        return;
    m_entered = true;
    // The body fades in while it slides up into place.
    auto *effect = new QGraphicsOpacityEffect(m_body);
    effect->setOpacity(0.0);
    m_body->setGraphicsEffect(effect);
    auto *group = new QParallelAnimationGroup(m_body);
    auto *fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setDuration(kEntranceMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    auto *slide = new QVariantAnimation(group);
    slide->setDuration(kEntranceMs);
    slide->setStartValue(kEntranceOffset);
    slide->setEndValue(0);
    // OutCubic moves fast at first: at half time, 275 ms, it has done 1 − 0.5³ = 87.5 % of the
    // way, so the margin is at 24 − 21 = 3 pixels and the opacity at 0.875.
    slide->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> body = m_body;
    // The offset is a margin of the body's layout and not a position, which the page's layout
    // would set back. A rebuild meanwhile replaces only the content inside and leaves the motion
    // alone.
    connect(slide, &QVariantAnimation::valueChanged, m_body, [body](const QVariant &offset) {
        if (body && body->layout())
            body->layout()->setContentsMargins(0, offset.toInt(), 0, 0);
    });
    // While an effect is set, the body is drawn through an off-screen picture, so it is removed
    // once the body is fully opaque. Setting null also deletes the effect.
    connect(group, &QAbstractAnimation::finished, m_body, [body] {
        if (body)
            body->setGraphicsEffect(nullptr);
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void RecoveryMethodsScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        queueBuild();
    QWidget::changeEvent(event);
}

void RecoveryMethodsScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current().pageBackground());
}
