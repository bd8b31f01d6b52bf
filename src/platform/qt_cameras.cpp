/*
 * Lists cameras and opens feeds that turn video frames into images. open() and openDefault() only
 * store an id; start() looks the camera up, builds camera, session, sink and device watcher and
 * connects them. Frames then go out through frameReady(). An error or a lost device goes through
 * fail(), which releases those objects before it emits unavailable().
 */
#include "platform/qt_cameras.h"

#include "platform/platform_log.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <limits>

namespace {

// Scanning wants about 720p: more only costs conversion time, since frames
// are scaled down before decoding anyway; less makes small codes unreadable.
QCameraFormat scanFormat(const QCameraDevice &device)
{
    constexpr qint64 kWantedArea = 1280 * 720;
    QCameraFormat best;
    qint64 bestScore = std::numeric_limits<qint64>::max();
    for (const QCameraFormat &format : device.videoFormats()) {
        const qint64 area = qint64(format.resolution().width()) * format.resolution().height();
        // Distance from 921600 pixels, doubled above it: 640x480 scores 614400 and beats 1920x1080
        // at 2304000. Jpeg adds 230400, so 1280x720 in Jpeg still beats both.
        qint64 score = area > kWantedArea ? (area - kWantedArea) * 2 : kWantedArea - area;
        // A compressed stream must be decoded before it is converted.
        if (format.pixelFormat() == QVideoFrameFormat::Format_Jpeg)
            score += kWantedArea / 4;
        if (score < bestScore) {
            bestScore = score;
            best = format;
        }
    }
    // Null when the device lists no formats; start() then leaves the camera its own choice.
    return best;
}

// The camera `id`, or the default one for an empty id; null when not present.
QCameraDevice findDevice(const QByteArray &id)
{
    if (id.isEmpty())
        return QMediaDevices::defaultVideoInput();
    for (const QCameraDevice &device : QMediaDevices::videoInputs())
        if (device.id() == id)
            return device;
    return {};
}

// m_camera doubles as the running flag: start() does nothing while it is set, and release() clears
// it with the other three pointers, after which start() may be called again.
class QtCameraFeed final : public CameraFeed
{
public:
    QtCameraFeed(QByteArray id, QObject *parent)
        : CameraFeed(parent)
        , m_wantedId(std::move(id))
    { }
    ~QtCameraFeed() override { release(); }

    bool hasTorch() const override
    {
        return m_camera && m_camera->isActive() && m_camera->isTorchModeSupported(QCamera::TorchOn);
    }
    bool isTorchOn() const override { return m_camera && m_camera->torchMode() == QCamera::TorchOn; }
    void setTorch(bool on) override
    {
        if (hasTorch())
            m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
    }

    void start() override
    {
        if (m_camera)
            return;
        const QCameraDevice device = findDevice(m_wantedId);
        if (device.isNull()) {
            // Emitted within start() itself, so a listener must be connected before the call.
            Q_EMIT unavailable(QStringLiteral("no camera"));
            return;
        }
        m_deviceId = device.id();
        m_camera = new QCamera(device, this);
        const QCameraFormat format = scanFormat(device);
        if (!format.isNull())
            m_camera->setCameraFormat(format);
        m_session = new QMediaCaptureSession(this);
        m_sink = new QVideoSink(this);
        m_session->setCamera(m_camera);
        m_session->setVideoSink(m_sink);
        connect(m_camera, &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString &reason) { fail(reason); });
        // Whether there is a torch is known once the camera runs.
        connect(m_camera, &QCamera::activeChanged, this, &CameraFeed::torchChanged);
        connect(m_camera, &QCamera::torchModeChanged, this, &CameraFeed::torchChanged);
        // Frames come from the backend's thread; this queues them onto ours.
        connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            // A frame queued before release() may still arrive after it.
            if (!m_camera)
                return;
            const QImage image = frame.toImage();
            if (!image.isNull())
                Q_EMIT frameReady(image);
        });
        m_devices = new QMediaDevices(this);
        connect(m_devices, &QMediaDevices::videoInputsChanged, this, [this] {
            // The signal comes for changes to other cameras too. m_deviceId is compared because
            // m_wantedId is empty for the default camera.
            for (const QCameraDevice &present : QMediaDevices::videoInputs())
                if (present.id() == m_deviceId)
                    return;
            fail(QStringLiteral("camera disconnected"));
        });
        // Started last, so that the connections above are there for its first signals.
        m_camera->start();
    }

    void stop() override { release(); }

private:
    void fail(const QString &reason)
    {
        qCWarning(lcPlatform).noquote() << "QtCameras: camera unavailable:" << reason;
        // Released first: a slot on unavailable() then finds the feed stopped and may call start()
        // again.
        release();
        Q_EMIT unavailable(reason);
    }

    void release()
    {
        // Later, not now: this may run inside one of their signals.
        for (QObject *object : std::initializer_list<QObject *> { m_devices, m_sink, m_session, m_camera }) {
            if (!object)
                continue;
            // Disconnected before stop(), whose activeChanged would otherwise send out
            // torchChanged() during the release.
            object->disconnect(this);
            object->deleteLater();
        }
        if (m_camera)
            m_camera->stop();
        m_camera = nullptr;
        m_session = nullptr;
        m_sink = nullptr;
        m_devices = nullptr;
    }

    QByteArray m_wantedId;
    QByteArray m_deviceId;
    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QVideoSink *m_sink = nullptr;
    QMediaDevices *m_devices = nullptr;
};

} // namespace

// Has to run before Qt loads its media backend, which is when the variable is read. A value
// already set is kept.
QtCameras::QtCameras()
{
    // The FFmpeg backend cannot run without a sound device (see VideoSurface).
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

// The default camera is looked up in start(), not here, so it is the one that is default then.
CameraFeed *QtCameras::openDefault(QObject *parent)
{
    return new QtCameraFeed({}, parent);
}

QList<CameraDevice> QtCameras::devices() const
{
    const QCameraDevice fallback = QMediaDevices::defaultVideoInput();
    QList<CameraDevice> list;
    for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
        const CameraDevice entry { device.id(), device.description() };
        // Default camera first, the rest in their order: A, B, C with B as the default gives B, A,
        // C.
        if (device.id() == fallback.id())
            list.prepend(entry);
        else
            list.append(entry);
    }
    return list;
}

CameraFeed *QtCameras::open(const QByteArray &id, QObject *parent)
{
    return new QtCameraFeed(id, parent);
}
