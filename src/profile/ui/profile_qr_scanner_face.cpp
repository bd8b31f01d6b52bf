/*
 * Runs the camera while the widget is visible, paints its frames with a moving scan line, and
 * passes on the codes found in them. Show and hide events drive setActive(), which opens or closes
 * the camera and starts or stops the animation. Each frame goes to onFrame(), which keeps it for
 * painting and offers it to the reader; the reader's result leaves through codesFound(), as do
 * codes from a picked image file. restyle() brings the buttons and the mask in line with the theme
 * and the current camera, so it follows each change of either.
 */
#include "profile/ui/profile_qr_scanner_face.h"

#include "core/app/app_context.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/material_button.h"
#include "platform/camera_feed.h"
#include "profile/ui/circle_button.h"
#include "profile/ui/qr_scan_overlay_painter.h"
#include "security/ui/qr_image_file.h"
#include "security/ui/qr_scanner_frame_reader.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <optional>

namespace {

constexpr int kButtonSide = 44;
constexpr int kButtonGap = 20;
constexpr int kScanLineInset = 12;
constexpr int kScanPeriodMs = 1800;

QColor blackAt(double opacity)
{
    QColor colour(Qt::black);
    colour.setAlphaF(opacity);
    return colour;
}

// The mask over the picture, repainted only when a new painter asks for it.
class OverlayLayer : public QWidget
{
public:
    explicit OverlayLayer(QWidget *parent)
        : QWidget(parent)
        , m_painter(AppTheme::current().scheme().primary)
    {
        setObjectName(QStringLiteral("scanOverlay"));
        // The layer covers the whole face, so mouse events have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setPainter(const QrScanOverlayPainter &painter)
    {
        // The comparison needs the old painter, so it comes before the assignment.
        const bool repaint = painter.shouldRepaint(m_painter);
        m_painter = painter;
        if (repaint)
            update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_painter.paint(p, QSizeF(size()));
    }

private:
    QrScanOverlayPainter m_painter;
};

} // namespace

ProfileQrScannerFace::ProfileQrScannerFace(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("scannerFace"));
    m_reader = new QrScannerFrameReader(context.clock(), QString(), this);
    // The reader stops at each frame with codes; this face keeps scanning,
    // and its receiver drops what it has seen.
    connect(m_reader, &QrScannerFrameReader::detected, this, [this](const QStringList &codes) {
        // Resumed before the signal goes out, so scanning continues whatever the receivers do with
        // the codes.
        m_reader->resume();
        Q_EMIT codesFound(codes);
    });

    // Created before the labels and buttons: later siblings stack above earlier ones, which keeps
    // the controls on top of the mask.
    m_overlay = new OverlayLayer(this);

    m_hint = new QLabel(QStringLiteral("Наведите камеру на QR-код"), this);
    m_hint->setObjectName(QStringLiteral("scanHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setContentsMargins(16, 8, 16, 8);
    m_hint->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 179); border-radius: 16px; }"));

    m_status = new QLabel(QStringLiteral("Камера недоступна"), this);
    m_status->setObjectName(QStringLiteral("cameraStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setFont(AppTheme::font(AppTheme::current().text().titleMedium));
    m_status->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    m_status->hide();
    m_openImage = new MaterialButton(
        QStringLiteral("Открыть изображение с QR-кодом"), MaterialButton::Style::filled, this);
    m_openImage->setObjectName(QStringLiteral("openImageButton"));
    m_openImage->setIconGlyph(MaterialIcons::image);
    connect(m_openImage, &QAbstractButton::clicked, this, &ProfileQrScannerFace::scanImageFile);

    auto *torch = new CircleButton(MaterialIcons::flashOff, kButtonSide, this);
    torch->setObjectName(QStringLiteral("torch_btn"));
    m_torch = torch;
    connect(m_torch, &QAbstractButton::clicked, this, [this] {
        // The camera is looked up at each click, because switching or hiding replaces or clears
        // it.
        if (m_camera && m_camera->hasTorch())
            m_camera->setTorch(!m_camera->isTorchOn());
    });
    auto *switcher = new CircleButton(MaterialIcons::switchCamera, kButtonSide, this);
    switcher->setObjectName(QStringLiteral("switch_cam_btn"));
    m_switch = switcher;
    connect(m_switch, &QAbstractButton::clicked, this, &ProfileQrScannerFace::switchCamera);

    m_scanAnimation = new QVariantAnimation(this);
    m_scanAnimation->setStartValue(0.0);
    m_scanAnimation->setKeyValueAt(0.5, 1.0);
    m_scanAnimation->setEndValue(0.0);
    // One loop covers both directions, 1800 ms down and 1800 ms up. The animation itself is
    // linear, since the easing is applied to each direction separately in the handler below.
    m_scanAnimation->setDuration(2 * kScanPeriodMs);
    m_scanAnimation->setEasingCurve(QEasingCurve::Linear);
    m_scanAnimation->setLoopCount(-1);
    connect(m_scanAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Each way eased in and out, down then back up.
        m_scanLine = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(value.toDouble());
        // Only the hole and a margin are repainted. At full travel the bar ends 3 pixels past
        // kHoleSize and its glow 6 further, which the margin of 12 covers.
        update(QrScanOverlayPainter::holeRect(QSizeF(size())).toAlignedRect().adjusted(-12, -12, 12, 12));
    });
    // Comes last, as restyle() uses the overlay and both buttons.
    restyle();
}

// The camera is a child and would be deleted only after this class's members are gone, so it is
// disconnected and stopped here first.
ProfileQrScannerFace::~ProfileQrScannerFace()
{
    closeCamera();
}

void ProfileQrScannerFace::setActive(bool active)
{
    // A repeated call changes nothing, so the camera is not reopened and the animation not
    // restarted.
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        const QList<CameraDevice> cameras = m_context.cameras().devices();
        // m_cameraId outlasts closeCamera(), so showing the face again returns to the camera used
        // last. The first time it is the first device listed; with an empty list the id stays
        // empty and openCamera() asks for the default.
        openCamera(m_cameraId.isEmpty() && !cameras.isEmpty() ? cameras.first().id : m_cameraId);
        m_scanAnimation->start();
    } else {
        closeCamera();
        m_scanAnimation->stop();
    }
}

void ProfileQrScannerFace::openCamera(const QByteArray &id)
{
    closeCamera();
    // The state is reset and the signals are connected before start(), so a camera that reports
    // itself unavailable during start() is heard and its status text is not hidden again.
    m_cameraAvailable = true;
    m_cameraId = id;
    m_camera = id.isEmpty() ? m_context.cameras().openDefault(this) : m_context.cameras().open(id, this);
    connect(m_camera, &CameraFeed::frameReady, this, &ProfileQrScannerFace::onFrame);
    connect(m_camera, &CameraFeed::unavailable, this, &ProfileQrScannerFace::onCameraUnavailable);
    connect(m_camera, &CameraFeed::torchChanged, this, &ProfileQrScannerFace::restyle);
    m_status->hide();
    m_hint->show();
    m_camera->start();
    restyle();
}

void ProfileQrScannerFace::closeCamera()
{
    if (!m_camera)
        return;
    // No frame may reach a face that is going or has moved on.
    m_camera->disconnect(this);
    m_camera->stop();
    // Deletion waits for the event loop, so a camera with a call still running is not destroyed
    // under it.
    m_camera->deleteLater();
    m_camera = nullptr;
    m_preview = QImage();
}

void ProfileQrScannerFace::switchCamera()
{
    const QList<CameraDevice> cameras = m_context.cameras().devices();
    if (cameras.size() < 2 || !m_active)
        return;
    // An id not in the list, such as the empty one of the default camera, counts as position 0.
    // With three cameras, position 2 leads to (2 + 1) % 3 = 0, back to the first.
    qsizetype at = 0;
    for (qsizetype i = 0; i < cameras.size(); ++i)
        if (cameras.at(i).id == m_cameraId)
            at = i;
    openCamera(cameras.at((at + 1) % cameras.size()).id);
}

void ProfileQrScannerFace::onFrame(const QImage &frame)
{
    m_preview = frame;
    update();
    m_reader->offer(frame);
}

// The camera object is kept, only its picture is dropped; hiding the face or switching cameras
// closes it.
void ProfileQrScannerFace::onCameraUnavailable()
{
    m_cameraAvailable = false;
    m_preview = QImage();
    m_status->show();
    m_hint->hide();
    restyle();
    update();
}

void ProfileQrScannerFace::scanImageFile()
{
    // The lambda captures nothing and gets both pointers as parameters: a coroutine's parameters
    // are copied into its frame, while captures would vanish with the lambda when this function
    // returns.
    const auto pick = [](AppContext *context, ProfileQrScannerFace *face) -> QCoro::Task<void> {
        const LifeGuard guard(face);
        const std::optional<QImage> image = co_await pickQrImage(*context, face);
        // The face may be destroyed while the file is being picked, so the guard is tested before
        // it is used again.
        if (!image || !guard.alive())
            co_return;
        const QStringList codes = readQrImage(*image, face);
        if (!codes.isEmpty())
            Q_EMIT face->codesFound(codes);
    };
    detach(pick(&m_context, this), QStringLiteral("ProfileQrScreen: image file"));
}

void ProfileQrScannerFace::restyle()
{
    const ColorScheme &c = AppTheme::current().scheme();
    // The mask type is local to this source file, so the member is a plain QWidget and is cast
    // back here.
    static_cast<OverlayLayer *>(m_overlay)->setPainter(QrScanOverlayPainter(c.primary));
    const bool hasTorch = m_camera && m_camera->hasTorch();
    // hasTorch is false without a camera, which keeps the second half from using a null pointer.
    const bool torchOn = hasTorch && m_camera->isTorchOn();
    static_cast<CircleButton *>(m_torch)->setLook(torchOn ? MaterialIcons::flashOn : MaterialIcons::flashOff,
        torchOn ? c.primary : blackAt(0.54), torchOn ? c.onPrimary : QColor(Qt::white));
    m_torch->setEnabled(hasTorch);
    // Matches the test in switchCamera(), which needs at least two devices.
    m_switch->setEnabled(m_context.cameras().devices().size() > 1);
}

void ProfileQrScannerFace::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}

void ProfileQrScannerFace::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setActive(true);
}

void ProfileQrScannerFace::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    setActive(false);
}

void ProfileQrScannerFace::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

void ProfileQrScannerFace::placeControls()
{
    m_overlay->setGeometry(rect());
    const int buttonsTop = height() - 24 - kButtonSide;
    // Centres the pair of buttons: at a width of 360 the torch starts at (360 - 88 - 20) / 2 = 126
    // and the switch at 190, ending 126 from the right edge.
    const int buttonsLeft = (width() - 2 * kButtonSide - kButtonGap) / 2;
    m_torch->move(buttonsLeft, buttonsTop);
    m_switch->move(buttonsLeft + kButtonSide + kButtonGap, buttonsTop);
    m_hint->adjustSize();
    m_hint->move((width() - m_hint->width()) / 2, buttonsTop - 16 - m_hint->height());
    const QRectF hole = QrScanOverlayPainter::holeRect(QSizeF(size()));
    m_status->setGeometry(0, int(hole.top()) - 40, width(), 32);
    m_openImage->adjustSize();
    m_openImage->move((width() - m_openImage->width()) / 2, int(hole.bottom()) + 16);
}

void ProfileQrScannerFace::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::black);
    if (!m_preview.isNull()) {
        // The picture fills the area; what does not fit is cut off evenly.
        const QSizeF shown = QSizeF(m_preview.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(),
                        shown.height()),
            m_preview);
    }
    if (!m_cameraAvailable)
        return;
    // The scan line runs inside the hole, above the mask's dimming.
    const QRectF hole = QrScanOverlayPainter::holeRect(QSizeF(size()));
    const QRectF bar(hole.left() + kScanLineInset, hole.top() + QrScanOverlayPainter::kHoleSize * m_scanLine,
        hole.width() - 2 * kScanLineInset, 3);
    const QColor primary = AppTheme::current().scheme().primary;
    QColor glow = primary;
    glow.setAlphaF(0.8 * 0.35);
    p.setPen(Qt::NoPen);
    // Three widening layers, 6, 4 and 2 pixels, are painted over one another. Each has an opacity
    // of 0.28, so next to the bar they add up to 1 - 0.72^3, about 0.63, and the glow fades
    // outwards.
    for (int spread = 6; spread > 0; spread -= 2) {
        p.setBrush(glow);
        p.drawRoundedRect(bar.adjusted(-spread, -spread, spread, spread), 2 + spread, 2 + spread);
    }
    p.setBrush(primary);
    p.drawRoundedRect(bar, 2, 2);
}
