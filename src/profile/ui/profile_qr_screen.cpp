/*
 * Puts two faces, the user's code and a scanner, behind one switch and leaves the state to a view
 * object. A click on the switch only sets the view's mode; the view's changed signal then runs
 * refresh(), which picks the face, makes the scanner on first need and shows or hides the busy
 * layer. Codes found by the scanner go to the view, and its profileFound signal ends in
 * openProfile(), which pushes the next page. Messages share one pointer and one timer, so a new
 * one has to clear the old first.
 */
#include "profile/ui/profile_qr_screen.h"

#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/app/screen_registry.h"
#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/snack_bar.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/card.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/progress_ring.h"
#include "core/ui/widgets/scroll_column.h"
#include "core/ui/widgets/themed_label.h"
#include "platform/qr_code_painter.h"
#include "profile/profile_log.h"
#include "profile/profile_qr_screen_view.h"
#include "profile/ui/profile_qr_scanner_face.h"
#include "profile/ui/segmented_switch.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kFaceFadeMs = 250;
constexpr qreal kCodePanelRadius = 20;

// The code of the link on its white panel with round finder eyes. A text too
// long for a code leaves the panel empty (logged once).
class QrCodeView : public QWidget
{
public:
    QrCodeView(QString text, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
    {
        setObjectName(QStringLiteral("profileQrCode"));
        setFixedSize(ProfileQrScreen::kCodeSide, ProfileQrScreen::kCodeSide);
    }

    // Paints on demand and keeps the result, so repeated paint events reuse one image. After a
    // QrCodeError on the first paint the image stays null: the next call tries again, and
    // paintEvent() falls back to the bare panel.
    QImage image() const
    {
        // The pixel ratio is part of the cache check: when the window moves from a screen of ratio
        // 1.0 to one of 2.0, the kept image no longer matches and the code is painted anew at the
        // finer resolution.
        if (m_image.isNull() || m_image.devicePixelRatio() != devicePixelRatioF()) {
            try {
                m_image = QrCodePainter::paint(m_text, ProfileQrScreen::kCodeSide, devicePixelRatioF(),
                    QrCodePainter::Style { true, kCodePanelRadius });
            } catch (const QrCodeError &error) {
                if (!m_failed)
                    qCWarning(lcProfile).noquote() << "ProfileQrScreen: no code for the link:" << error.what();
                // Set after the test above, so the first failure is logged and the retries at
                // later repaints are silent.
                m_failed = true;
            }
        }
        return m_image;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QImage code = image();
        if (!code.isNull()) {
            p.drawImage(QPointF(0, 0), code);
            return;
        }
        // Uses the same corner radius that is handed to the code painter, so the card keeps its
        // look without a code.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()), kCodePanelRadius, kCodePanelRadius);
    }

private:
    QString m_text;
    // Both fields are mutable because the const image() fills them.
    mutable QImage m_image;
    mutable bool m_failed = false;
};

// The lookup's layer: the page darkened, a card with a spinner.
QWidget *buildBusyLayer(QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    // A scheme without a scrim colour falls back to black. The alpha is set after the choice, so
    // either colour covers the page at 40 %.
    QColor scrim = c.scrim.isValid() ? c.scrim : QColor(Qt::black);
    scrim.setAlphaF(0.4);
    auto *layer = new Card(scrim, QColor(), 0, parent);
    layer->setObjectName(QStringLiteral("lookupOverlay"));
    auto *centre = new QVBoxLayout(layer);
    auto *card = new Card(c.surfaceContainerHigh, QColor(), 20, layer);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(16);
    row->addWidget(new ProgressRing(24, card));
    QLabel *text = themedLabel(QStringLiteral("Поиск профиля..."), theme.text().bodyLarge, c.onSurface, card);
    text->setWordWrap(false);
    row->addWidget(text);
    centre->addWidget(card, 0, Qt::AlignCenter);
    // Starts hidden and sits in no layout of the screen: refresh() decides when it shows,
    // placeOverlays() where.
    layer->hide();
    return layer;
}

} // namespace

ProfileQrScreen::ProfileQrScreen(AppContext &context, ProfileQrScreenArguments arguments, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_view(new ProfileQrScreenView(context, std::move(arguments), this))
{
    setObjectName(QString(ProfileQrRoute::name));
    // Lets the view ask whether the screen can still be found in a navigator. showMessage() and
    // openProfile() make the same test before they act.
    m_view->setShownCheck([this] { return Navigator::of(this) != nullptr; });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    m_faces = new QStackedWidget(this);
    m_myCodeFace = buildMyCodeFace();
    m_faces->addWidget(m_myCodeFace);
    column->addWidget(m_faces, 1);
    m_busyLayer = buildBusyLayer(this);
    m_messageTimer = context.clock().createTimer(this);
    // hideMessage() stops the timer before anything else, so one start gives one timeout.
    connect(m_messageTimer, &ClockTimer::timeout, this, &ProfileQrScreen::hideMessage);

    connect(m_view, &ProfileQrScreenView::changed, this, &ProfileQrScreen::refresh);
    connect(m_view, &ProfileQrScreenView::messageRequested, this, &ProfileQrScreen::showMessage);
    connect(m_view, &ProfileQrScreenView::profileFound, this, &ProfileQrScreen::openProfile);
    // Has to come last: refresh() uses the switch, the stack, the code face and the busy layer
    // without null checks. It also applies the mode the view starts in. The code face is already
    // current as the first widget of the stack, so starting on it runs no fade.
    refresh();
}

ProfileQrScreen::~ProfileQrScreen() = default;

QString ProfileQrScreen::profileLink() const
{
    return m_view->profileLink();
}

QString ProfileQrScreen::displayHandle() const
{
    return m_view->displayHandle();
}

QImage ProfileQrScreen::codeImage() const
{
    // The field is a plain QWidget because QrCodeView is local to this source file. The cast holds
    // as long as buildMyCodeFace() is the one place that sets the field, and it has to have run
    // before.
    return static_cast<QrCodeView *>(m_codeView)->image();
}

QWidget *ProfileQrScreen::buildTopBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("qrTopBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(8);
    auto *back = new IconButton(MaterialIcons::arrowBack, bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("Назад"));
    // Removes this page by its pointer rather than whatever is on top, and does nothing outside a
    // navigator.
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->removePage(this);
    });
    row->addWidget(back);
    row->addStretch(1);
    m_modes = new SegmentedSwitch({ QStringLiteral("Мой QR"), QStringLiteral("Сканер") },
        { QStringLiteral("myCodeTab"), QStringLiteral("scannerTab") }, bar);
    m_modes->setObjectName(QStringLiteral("modeSwitch"));
    m_modes->setFixedWidth(240);
    // Only the mode is set here. The faces follow in refresh(), so a mode set by the view itself
    // and one chosen by a click take the same path.
    connect(m_modes, &SegmentedSwitch::selected, this, [this](int index) {
        detach(hapticTap(), QStringLiteral("ProfileQrScreen: haptic"));
        m_view->setMode(index == 0 ? QrScreenMode::myCode : QrScreenMode::scanner);
    });
    row->addWidget(m_modes);
    row->addStretch(1);
    // A counterweight to the back button: without it the two equal stretches would leave the
    // switch further right of the bar's middle.
    row->addSpacing(40);
    return bar;
}

QWidget *ProfileQrScreen::buildMyCodeFace()
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    // Made without a parent, since the stacked widget takes ownership when the face is added.
    auto *face = new QWidget;
    face->setObjectName(QStringLiteral("myCodeFace"));
    QWidget *page = addScrollColumn(face, 480, QMargins(24, 24, 24, 24));
    auto *column = new QVBoxLayout(page);
    column->setSpacing(24);
    column->addStretch(1);

    QColor outline = c.outlineVariant;
    outline.setAlphaF(0.6);
    auto *card = new Card(c.surfaceContainerLow, outline, 28, page);
    card->setObjectName(QStringLiteral("qrCard"));
    card->setToolTip(QStringLiteral("Ваш персональный QR-код для обмена профилем"));
    auto *inCard = new QVBoxLayout(card);
    inCard->setContentsMargins(24, 24, 24, 24);
    inCard->setSpacing(16);
    // The link and the handle are read once, while the face is built; refresh() does not touch
    // them.
    m_codeView = new QrCodeView(m_view->profileLink(), card);
    inCard->addWidget(m_codeView, 0, Qt::AlignHCenter);
    QLabel *handle = themedLabel(QString(), theme.text().titleLarge, c.onSurface, card);
    handle->setObjectName(QStringLiteral("displayHandle"));
    // Plain text, so a handle that looks like markup is shown letter for letter.
    handle->setTextFormat(Qt::PlainText);
    handle->setAlignment(Qt::AlignHCenter);
    QFont bold = handle->font();
    bold.setBold(true);
    handle->setFont(bold);
    handle->setMaximumWidth(kCodeSide + 40);
    // Two lines at most: a long handle is cut with an ellipsis.
    const QFontMetrics metrics(bold);
    // Cut before wrapping: 2 * (220 + 40) - 24 = 496 pixels, two lines of 260 less some room for a
    // line that breaks early. The width is measured with the bold font, as the regular one would
    // give too small a figure.
    const QString shown = metrics.elidedText(m_view->displayHandle(), Qt::ElideRight, 2 * (kCodeSide + 40) - 24);
    handle->setText(shown);
    handle->setToolTip(m_view->displayHandle());
    // Two lines plus 4 pixels of slack. The tooltip holds the uncut handle.
    handle->setMaximumHeight(2 * metrics.lineSpacing() + 4);
    inCard->addWidget(handle, 0, Qt::AlignHCenter);
    column->addWidget(card, 0, Qt::AlignHCenter);

    QLabel *hint = themedLabel(QStringLiteral("Покажите этот код собеседнику\nдля быстрого перехода в ваш профиль"),
        theme.text().bodyMedium, c.onSurfaceVariant, page);
    hint->setObjectName(QStringLiteral("qrHint"));
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);

    auto *copy = new MaterialButton(QStringLiteral("Скопировать ссылку"), MaterialButton::Style::outlined, page);
    copy->setObjectName(QStringLiteral("copyLinkButton"));
    copy->setIconGlyph(MaterialIcons::contentCopy);
    copy->setFixedSize(200, 48);
    connect(copy, &QAbstractButton::clicked, this, &ProfileQrScreen::copyLink);
    column->addWidget(copy, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return face;
}

// Brings the widgets in line with the view. It may run at any change, because the scanner is made
// once and a fade starts only when the face differs from the current one.
void ProfileQrScreen::refresh()
{
    const bool scanning = m_view->mode() == QrScreenMode::scanner;
    // setCurrent() emits no selected(), so this does not run back into setMode().
    m_modes->setCurrent(scanning ? 1 : 0);
    if (scanning && !m_scanner) {
        m_scanner = new ProfileQrScannerFace(m_context, m_faces);
        // Connected inside the first-use branch: a connection made at each refresh would deliver
        // every find several times.
        connect(m_scanner, &ProfileQrScannerFace::codesFound, m_view, &ProfileQrScreenView::onScannerCodes);
        m_faces->addWidget(m_scanner);
    }
    QWidget *face = scanning ? static_cast<QWidget *>(m_scanner) : m_myCodeFace;
    if (m_faces->currentWidget() != face) {
        m_faces->setCurrentWidget(face);
        // The face owns the effect and the effect owns the animation. If the same face is faded in
        // again before its fade ends, installing the new effect deletes the old one together with
        // its animation, so two fades do not compete.
        auto *fade = new QGraphicsOpacityEffect(face);
        face->setGraphicsEffect(fade);
        auto *animation = new QPropertyAnimation(fade, "opacity", fade);
        animation->setDuration(kFaceFadeMs);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        // Drops the effect once the face is opaque, so it paints directly again and not through an
        // offscreen picture.
        connect(animation, &QPropertyAnimation::finished, face, [face] { face->setGraphicsEffect(nullptr); });
        animation->start();
    }
    m_busyLayer->setVisible(m_view->busy());
    // Raised at each busy refresh, as a message raised in the meantime could lie above the layer.
    if (m_view->busy())
        m_busyLayer->raise();
}

void ProfileQrScreen::copyLink()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_view->profileLink());
    // Detached, so the message appears without waiting for the haptic task.
    detach(hapticConfirm(), QStringLiteral("ProfileQrScreen: haptic"));
    showMessage(QStringLiteral("Ссылка на профиль скопирована"));
}

void ProfileQrScreen::showMessage(const QString &text, bool isError)
{
    // Also stops the running timer. With one message at 0 s and a second at 2 s, the second stays
    // until 5 s and is not taken away by the first one's timeout at 3 s. Outside a navigator the
    // old message still goes, but no new one is made.
    hideMessage();
    if (!Navigator::of(this))
        return;
    const ColorScheme &c = AppTheme::current().scheme();
    m_message = new SnackBar(text, isError ? c.error : c.inverseSurface,
        isError ? c.onError : c.onInverseSurface, this);
    m_message->setObjectName(QStringLiteral("qrMessage"));
    m_message->setOpacity(1.0);
    // The message is in no layout, so it is placed by hand here and again by placeOverlays() after
    // a resize.
    m_message->place(rect());
    m_message->show();
    m_message->raise();
    m_messageTimer->start(std::chrono::milliseconds(kMessageMs));
}

// May be called with no message showing. The bar disappears at once but is destroyed later by the
// event loop; the pointer is cleared right away, so currentMessage() and placeOverlays() do not
// meet a bar that is on its way out.
void ProfileQrScreen::hideMessage()
{
    m_messageTimer->stop();
    if (m_message) {
        m_message->hide();
        m_message->deleteLater();
        m_message = nullptr;
    }
}

QCoro::Task<void> ProfileQrScreen::onDetect(QStringList detections)
{
    return m_view->onDetect(std::move(detections));
}

void ProfileQrScreen::openProfile(qint64 userId)
{
    // Checked before the page is created, so no page is left without an owner.
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    navigator->push(m_context.screens().create<UserProfileRoute>(UserProfileScreenArguments { userId }));
}

void ProfileQrScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void ProfileQrScreen::placeOverlays()
{
    // Covers the faces only and leaves the top bar uncovered. The geometry can be copied as it is
    // because both widgets are children of this screen. The message is placed against the whole
    // screen instead.
    m_busyLayer->setGeometry(m_faces->geometry());
    if (m_message)
        m_message->place(rect());
}
