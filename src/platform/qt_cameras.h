#pragma once

#include "platform/camera_feed.h"

// The machine's cameras through QtMultimedia (QCamera, QMediaCaptureSession,
// QVideoSink) on its GStreamer backend. Qt 6.4 has no permission requests:
// a camera the system refuses fails when it starts, which the feed reports
// as unavailable.
class QtCameras final : public Cameras
{
public:
    // Chooses the GStreamer backend unless QT_MEDIA_BACKEND says otherwise;
    // so it is made before anything else touches QtMultimedia.
    QtCameras();

    CameraFeed *openDefault(QObject *parent) override;
    QList<CameraDevice> devices() const override;
    CameraFeed *open(const QByteArray &id, QObject *parent) override;
};
