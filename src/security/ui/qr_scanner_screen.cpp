/*
 * Shows the camera picture with a square frame painted over it, and passes on the codes found
 * there or in a picture file the user picks. Each camera frame becomes the preview first and is
 * then offered to the frame reader, whose detected() is relayed as the page's own signal. A picked
 * file goes through scanImage() and reaches the same signal without a prefix test. Whether the
 * camera scan has ended is known to the reader alone, so resumeScanning() just passes the call on.
 */
#include "security/ui/qr_scanner_screen.h"

#include "core/app/app_context.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/themed_label.h"
#include "core/ui/widgets/top_app_bar.h"
#include "platform/camera_feed.h"
#include "security/ui/qr_image_file.h"
#include "security/ui/qr_scanner_frame_reader.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kFrameSide = 240;

QCoro::Task<void> pickAndScan(AppContext *context, QrScannerScreen *screen)
{
    // The page can be closed while the file picker is open. The guard has to exist before the
    // wait, since afterwards the bare pointer can't tell.
    const LifeGuard guard(screen);
    const std::optional<QImage> image = co_await pickQrImage(*context, screen);
    if (image && guard.alive())
        screen->scanImage(*image);
}

} // namespace

QrScannerScreen::QrScannerScreen(AppContext &context, QString acceptedPrefix, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("QrScannerScreen"));
    const AppTheme &theme = AppTheme::current();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new TopAppBar(QStringLiteral("Сканирование QR-кода"), this));
    layout->addStretch(1);
    // The square is painted, not a widget, so the layout gets its 240 pixels and 32 more as an
    // empty gap.
    layout->addSpacing(kFrameSide + 32);
    m_status = themedLabel(QStringLiteral("Камера недоступна"), theme.text().titleMedium, Qt::white, this);
    m_status->setObjectName(QStringLiteral("cameraStatus"));
    m_status->setAlignment(Qt::AlignHCenter);
    // Space kept while hidden: the button stays put when the camera fails.
    QSizePolicy policy = m_status->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_status->setSizePolicy(policy);
    m_status->hide();
    layout->addWidget(m_status);
    layout->addSpacing(16);
    auto *open = new MaterialButton(
        QStringLiteral("Открыть изображение с QR-кодом"), MaterialButton::Style::filled, this);
    open->setObjectName(QStringLiteral("openImageButton"));
    open->setIconGlyph(MaterialIcons::image);
    connect(open, &QAbstractButton::clicked, this, &QrScannerScreen::scanImageFile);
    layout->addWidget(open, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    m_reader = new QrScannerFrameReader(context.clock(), std::move(acceptedPrefix), this);
    connect(m_reader, &QrScannerFrameReader::detected, this, &QrScannerScreen::detected);
    m_camera = context.cameras().openDefault(this);
    // Connected before start(), so that a feed which fails at once still brings up the status.
    connect(m_camera, &CameraFeed::frameReady, this, &QrScannerScreen::onFrame);
    connect(m_camera, &CameraFeed::unavailable, this, &QrScannerScreen::onCameraUnavailable);
    m_camera->start();
}

QrScannerScreen::~QrScannerScreen()
{
    // No frame may reach a half-destroyed page.
    m_camera->disconnect(this);
    m_camera->stop();
}

void QrScannerScreen::onFrame(const QImage &frame)
{
    // Every frame goes to the preview, also those the reader turns down, so the picture keeps
    // moving while a code is read or after the scan has ended.
    m_preview = frame;
    update();
    m_reader->offer(frame);
}

void QrScannerScreen::onCameraUnavailable()
{
    m_cameraAvailable = false;
    // With an empty preview paintEvent() skips the picture; otherwise the last frame would stay as
    // if the camera still ran.
    m_preview = QImage();
    m_status->show();
    update();
}

void QrScannerScreen::resumeScanning()
{
    m_reader->resume();
}

void QrScannerScreen::scanImageFile()
{
    detach(pickAndScan(&m_context, this), QStringLiteral("QrScannerScreen: image file"));
}

void QrScannerScreen::scanImage(const QImage &image)
{
    const QStringList codes = readQrImage(image, this);
    if (!codes.isEmpty())
        emit detected(codes);
}

void QrScannerScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0x10, 0x10, 0x14));
    if (!m_preview.isNull()) {
        // The picture fills the page; what does not fit is cut off evenly.
        const QSizeF shown = QSizeF(m_preview.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        // A 640 × 480 picture on an 800 × 800 page is scaled to about 1067 × 800 and starts at x =
        // (800 − 1067) / 2, about −133, so both sides lose the same.
        p.drawImage(QRectF((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(),
                        shown.height()),
            m_preview);
    }
    // The bar keeps the theme's surface, so that its title and back button
    // read on the dark page in either theme.
    p.fillRect(QRect(0, 0, width(), TopAppBar::kHeight), AppTheme::current().scheme().surface);
    const QRectF frame(
        (width() - kFrameSide) / 2.0, (height() - kFrameSide) / 2.0 - 40, kFrameSide, kFrameSide);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 16, 16);
}
