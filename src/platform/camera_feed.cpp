#include "platform/camera_feed.h"

ScriptedCameraFeed::ScriptedCameraFeed(bool present, QObject *parent)
    : CameraFeed(parent)
    , m_present(present)
{ }

void ScriptedCameraFeed::start()
{
    if (!m_present) {
        Q_EMIT unavailable(QStringLiteral("no camera"));
        return;
    }
    m_running = true;
}

void ScriptedCameraFeed::stop()
{
    m_running = false;
}

void ScriptedCameraFeed::deliver(const QImage &frame)
{
    if (m_running)
        Q_EMIT frameReady(frame);
}

void ScriptedCameraFeed::fail(const QString &reason)
{
    m_running = false;
    Q_EMIT unavailable(reason);
}

CameraFeed *ScriptedCameras::openDefault(QObject *parent)
{
    auto *feed = new ScriptedCameraFeed(m_present, parent);
    m_last = feed;
    return feed;
}
