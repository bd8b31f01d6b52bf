/*
 * Stands in for cameras with ones set by hand: the device list decides what a feed is opened with,
 * and the feed emits what deliver() and fail() hand it. The list is read when a feed is opened, so
 * later changes do not reach existing feeds.
 */
#include "platform/camera_feed.h"

ScriptedCameraFeed::ScriptedCameraFeed(bool present, QObject *parent, QByteArray id, bool torch)
    : CameraFeed(parent)
    , m_present(present)
    , m_id(std::move(id))
    , m_torch(torch)
{ }

void ScriptedCameraFeed::start()
{
    if (!m_present) {
        Q_EMIT unavailable(QStringLiteral("no camera"));
        return;
    }
    m_running = true;
    // hasTorch() turns true only once running, so listeners are told to ask again, even when there
    // is no torch.
    Q_EMIT torchChanged();
}

void ScriptedCameraFeed::stop()
{
    m_running = false;
    m_torchOn = false;
}

void ScriptedCameraFeed::setTorch(bool on)
{
    if (!hasTorch() || on == m_torchOn)
        return;
    m_torchOn = on;
    Q_EMIT torchChanged();
}

void ScriptedCameraFeed::deliver(const QImage &frame)
{
    if (m_running)
        Q_EMIT frameReady(frame);
}

// The flags are cleared before the signal, so a slot sees a stopped camera. m_present stays as it
// was, so start() can work again.
void ScriptedCameraFeed::fail(const QString &reason)
{
    m_running = false;
    m_torchOn = false;
    Q_EMIT unavailable(reason);
}

void ScriptedCameras::setDevices(QList<Device> devices)
{
    m_devices = std::move(devices);
    m_present = !m_devices.isEmpty();
}

// Not present gives no cameras, even if some were set; present without a list gives one made-up
// camera without a torch.
QList<ScriptedCameras::Device> ScriptedCameras::present() const
{
    if (!m_present)
        return {};
    if (m_devices.isEmpty())
        return { Device { QByteArrayLiteral("scripted"), QStringLiteral("Scripted camera"), false } };
    return m_devices;
}

CameraFeed *ScriptedCameras::openDefault(QObject *parent)
{
    const QList<Device> cameras = present();
    return open(cameras.isEmpty() ? QByteArray() : cameras.first().id, parent);
}

QList<CameraDevice> ScriptedCameras::devices() const
{
    QList<CameraDevice> list;
    for (const Device &device : present())
        list.append(CameraDevice { device.id, device.description });
    return list;
}

CameraFeed *ScriptedCameras::open(const QByteArray &id, QObject *parent)
{
    ScriptedCameraFeed *feed = nullptr;
    for (const Device &device : present()) {
        if (device.id == id)
            feed = new ScriptedCameraFeed(true, parent, id, device.torch);
    }
    // An unknown or empty id still yields a feed, which reports unavailable on start(), so callers
    // get no null.
    if (!feed)
        feed = new ScriptedCameraFeed(false, parent, id);
    m_last = feed;
    return feed;
}
