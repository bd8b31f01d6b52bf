/*
 * Builds the recovery form and wires it to an AccountRecoveryScreenView, which holds the state and
 * runs the operations. Edits flow from the fields into the view's setters and the buttons start
 * its coroutines. The view answers with signals: changed leads to build(), phraseFilled fills the
 * phrase field, and errors and successes become snacks. The constructor makes the widgets before
 * the first build(), which uses them without null checks. The first show event starts a one-time
 * entrance animation.
 */
#include "security/ui/account_recovery_screen.h"

#include "core/async/detach.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/outlined_field.h"
#include "core/ui/widgets/scroll_column.h"
#include "core/ui/widgets/themed_label.h"
#include "core/ui/widgets/top_app_bar.h"
#include "security/security_routes.h"
#include "security/ui/account_recovery_screen_view.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int kColumnWidth = 480;

// A rounded card in the primary container colour: the screen's explanation.
class InfoCard : public QWidget
{
public:
    explicit InfoCard(QWidget *parent)
        : QWidget(parent)
    {
        // The fill is translucent and leaves the rounded corners bare, so Qt has to paint what
        // lies behind the card first.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = AppTheme::current().scheme().primaryContainer;
        fill.setAlphaF(0.6);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 20, 20);
        painter.fillPath(path, fill);
    }
};

} // namespace

// The view is created in the initialiser list with this screen as its parent, so it exists before
// the connections below and is deleted with the screen. Labels and captions left empty here get
// their text in build(), which lets a language change replace them.
AccountRecoveryScreen::AccountRecoveryScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_view(new AccountRecoveryScreenView(context, this))
{
    setObjectName(QString(AccountRecoveryRoute::name));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = new TopAppBar(QString(), this);
    outer->addWidget(m_bar);
    auto *body = new QWidget(this);
    outer->addWidget(body, 1);
    QWidget *column = addScrollColumn(body, kColumnWidth, QMargins(24, 8, 24, 24));
    // Kept because startEntrance() animates the opacity and layout margins of this column.
    m_content = column;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto *card = new InfoCard(column);
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(16, 16, 16, 16);
    cardRow->setSpacing(16);
    cardRow->addWidget(new IconLabel(MaterialIcons::restore, 40, card), 0, Qt::AlignTop);
    m_description = themedLabel(QString(), theme.text().bodyMedium, c.onPrimaryContainer, card);
    m_description->setObjectName(QStringLiteral("recoveryDescription"));
    m_description->setWordWrap(true);
    cardRow->addWidget(m_description, 1);
    layout->addWidget(card);

    m_handleField = new FormTextField(column);
    m_handleField->setObjectName(QStringLiteral("handleField"));
    m_handleField->setLeadingIcon(MaterialIcons::alternateEmail);
    layout->addWidget(m_handleField);

    m_phraseLabel = themedLabel(QString(), theme.text().labelMedium, c.primary, column);
    layout->addWidget(m_phraseLabel);
    // Pulls the phrase field closer to its label than the column spacing of 16 would put it.
    layout->addSpacing(-10);
    m_phraseField = new QPlainTextEdit(column);
    m_phraseField->setObjectName(QStringLiteral("phraseField"));
    m_phraseField->setFont(AppTheme::font(theme.text().bodyLarge));
    // Otherwise Tab would type a tab character into the phrase instead of moving to the next
    // control.
    m_phraseField->setTabChangesFocus(true);
    // Room for three lines, measured with the font set above, so the font must come first. A line
    // spacing of 20 gives 20 * 3 + 14 = 74.
    m_phraseField->setFixedHeight(QFontMetrics(m_phraseField->font()).lineSpacing() * 3 + 14);
    auto *phraseRow = new QHBoxLayout;
    phraseRow->setSpacing(8);
    phraseRow->addWidget(new IconLabel(MaterialIcons::vpnKey, 24, column), 0, Qt::AlignTop);
    phraseRow->addWidget(new OutlinedField(m_phraseField, column), 1);
    layout->addLayout(phraseRow);

    auto *sources = new QHBoxLayout;
    m_importButton = new MaterialButton(QStringLiteral("Импорт .qkey"), MaterialButton::Style::text, column);
    m_importButton->setObjectName(QStringLiteral("importKeyFileButton"));
    m_importButton->setIconGlyph(MaterialIcons::insertDriveFile);
    m_friendsButton
        = new MaterialButton(QStringLiteral("Собрать части друзей"), MaterialButton::Style::text, column);
    m_friendsButton->setObjectName(QStringLiteral("friendPartsButton"));
    m_friendsButton->setIconGlyph(MaterialIcons::group);
    sources->addWidget(m_importButton);
    sources->addStretch(1);
    sources->addWidget(m_friendsButton);
    layout->addLayout(sources);

    m_passwordField = new FormTextField(column);
    m_passwordField->setObjectName(QStringLiteral("newPasswordField"));
    m_passwordField->setLeadingIcon(MaterialIcons::lock);
    m_passwordToggle = new IconButton(MaterialIcons::visibility);
    m_passwordToggle->setObjectName(QStringLiteral("passwordToggle"));
    // A click on the toggle leaves the cursor in the password field, and Tab skips the button.
    m_passwordToggle->setFocusPolicy(Qt::NoFocus);
    m_passwordField->setTrailingWidget(m_passwordToggle);
    layout->addWidget(m_passwordField);

    m_recoverButton = new MaterialButton(QString(), MaterialButton::Style::filled, column);
    m_recoverButton->setObjectName(QStringLiteral("recoverButton"));
    m_recoverButton->setFixedHeight(54);
    layout->addWidget(m_recoverButton);
    layout->addStretch(1);

    // The lambdas capture this pointer and also name the view as their context object, so Qt drops
    // the connections when the view is destroyed.
    AccountRecoveryScreenView *view = m_view;
    connect(m_handleField->editor(), &QLineEdit::textChanged, view, &AccountRecoveryScreenView::setHandle);
    connect(
        m_passwordField->editor(), &QLineEdit::textChanged, view, &AccountRecoveryScreenView::setNewPassword);
    // This signal carries no text, unlike the one of QLineEdit, so the handler reads the whole
    // field.
    connect(m_phraseField, &QPlainTextEdit::textChanged, view,
        [view, field = m_phraseField] { view->setPhrase(field->toPlainText()); });
    connect(
        m_passwordToggle, &QAbstractButton::clicked, view, &AccountRecoveryScreenView::togglePasswordHidden);
    connect(m_recoverButton, &QAbstractButton::clicked, view,
        [view] { detach(view->submitRecovery(), QStringLiteral("AccountRecoveryScreen: recovery")); });
    // Submitting from the field stays possible while the button is disabled, so it is the
    // m_isLoading check in submitRecovery() that keeps a second request from starting.
    connect(m_passwordField, &FormTextField::submitted, view,
        [view] { detach(view->submitRecovery(), QStringLiteral("AccountRecoveryScreen: recovery")); });
    connect(m_importButton, &QAbstractButton::clicked, view,
        [view] { detach(view->importKeyFile(), QStringLiteral("AccountRecoveryScreen: key file import")); });
    connect(m_friendsButton, &QAbstractButton::clicked, view, [view] {
        detach(view->assembleFriendParts(), QStringLiteral("AccountRecoveryScreen: friends' parts"));
    });
    // Filling the field emits textChanged in turn, so setPhrase() is called with the text the view
    // has just stored.
    connect(view, &AccountRecoveryScreenView::phraseFilled, m_phraseField, &QPlainTextEdit::setPlainText);
    // The view also emits changed when the language changes, which is why build() sets the texts
    // again and not just the loading state.
    connect(view, &AccountRecoveryScreenView::changed, this, &AccountRecoveryScreen::build);
    connect(view, &AccountRecoveryScreenView::errorShown, this,
        [this](const QString &message) { showSnack(this, message, true); });
    connect(view, &AccountRecoveryScreenView::snack, this,
        [this](const QString &message) { showSuccessSnack(this, message); });
    // The signals report later changes only, so the initial state has to be shown here.
    build();
}

// Sets properties of existing widgets and leaves what the user typed alone, so it can run again on
// every change.
void AccountRecoveryScreen::build()
{
    const AccountRecoveryScreenView &v = *m_view;
    QFont titleFont = m_bar->font();
    m_bar->setTitle(v.t("recovery_title"));
    m_description->setText(v.t("recovery_desc"));
    m_handleField->setLabel(v.t("handle"));
    m_phraseLabel->setText(v.t("recovery_key_hint"));
    m_phraseField->setPlaceholderText(v.t("recovery_key_placeholder"));
    m_phraseField->setAccessibleName(v.t("recovery_key_hint"));
    m_passwordField->setLabel(v.t("new_password"));
    m_passwordField->editor()->setEchoMode(v.passwordHidden() ? QLineEdit::Password : QLineEdit::Normal);
    // The glyph shows what a click will do, not the present state: visibility while the password
    // is hidden, visibilityOff while it can be read.
    m_passwordToggle->setCodePoint(
        v.passwordHidden() ? MaterialIcons::visibility : MaterialIcons::visibilityOff);
    // During a request the caption gives way to the busy state; it returns with the first build()
    // after loading has ended.
    m_recoverButton->setText(v.isLoading() ? QString() : v.t("recover_btn"));
    m_recoverButton->setBusy(v.isLoading());
    m_recoverButton->setEnabled(!v.isLoading());
}

void AccountRecoveryScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; the flag limits the entrance to the
    // first.
    if (!m_entered) {
        m_entered = true;
        startEntrance();
    }
}

void AccountRecoveryScreen::startEntrance()
{
    // Fades in while it rises from kEntranceOffset below its place.
    auto *opacity = new QGraphicsOpacityEffect(m_content);
    // Starts fully transparent, so the form cannot flash up before the animation delivers its
    // first value.
    opacity->setOpacity(0.0);
    m_content->setGraphicsEffect(opacity);
    auto *layout = m_content->layout();
    // Each step is computed from these resting margins and not from the current ones, so rounding
    // errors do not add up.
    const QMargins rest = layout->contentsMargins();
    auto *entrance = new QVariantAnimation(m_content);
    entrance->setStartValue(0.0);
    entrance->setEndValue(1.0);
    entrance->setDuration(kEntranceMs);
    entrance->setEasingCurve(QEasingCurve::OutCubic);
    connect(entrance, &QVariantAnimation::valueChanged, m_content,
        [this, opacity, layout, rest](const QVariant &value) {
            // The easing curve is already applied to this value. At 0.5 the column is half opaque
            // and its top margin is 30 * 0.5 = 15 above the resting one; at 1.0 the margins are
            // back at rest.
            const double t = value.toDouble();
            opacity->setOpacity(t);
            layout->setContentsMargins(
                rest.left(), rest.top() + qRound(kEntranceOffset * (1.0 - t)), rest.right(), rest.bottom());
        });
    // Setting a null effect deletes the opacity effect, so the form is painted directly again. The
    // captured pointer is invalid from then on, which holds because no value follows the finished
    // signal.
    connect(
        entrance, &QVariantAnimation::finished, m_content, [this] { m_content->setGraphicsEffect(nullptr); });
    // The animation deletes itself at its end; its parent, the column, deletes it if the screen
    // closes earlier.
    entrance->start(QAbstractAnimation::DeleteWhenStopped);
}
