#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

// The picture of one camera, frame by frame, as the QR scanner reads it.
// Nothing arrives before start(). Without a camera, with access refused, or
// when the camera fails later, unavailable() is emitted (possibly before
// start() returns) and no frames follow.
class CameraFeed : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    // No frames after it; starting again is allowed.
    virtual void stop() = 0;

Q_SIGNALS:
    void frameReady(const QImage &frame);
    void unavailable(const QString &reason);
};

// The context's cameras: hands out a feed of the default camera.
class Cameras
{
public:
    virtual ~Cameras() = default;
    // A feed owned by `parent`, not started yet.
    virtual CameraFeed *openDefault(QObject *parent) = 0;
};

// A feed whose frames come from a test.
class ScriptedCameraFeed final : public CameraFeed
{
    Q_OBJECT
public:
    ScriptedCameraFeed(bool present, QObject *parent);

    void start() override;
    void stop() override;
    bool isRunning() const { return m_running; }
    // Emits frameReady while running, as a camera would; ignored otherwise.
    void deliver(const QImage &frame);
    // The camera fails while in use.
    void fail(const QString &reason);

private:
    bool m_present;
    bool m_running = false;
};

// Cameras for tests and for machines without one: by default there is no
// camera, so every feed reports unavailable when started.
class ScriptedCameras final : public Cameras
{
public:
    // Whether feeds opened from now on have a camera.
    void setPresent(bool present) { m_present = present; }
    CameraFeed *openDefault(QObject *parent) override;
    // The feed opened last, while it exists.
    ScriptedCameraFeed *lastFeed() const { return m_last; }

private:
    bool m_present = false;
    QPointer<ScriptedCameraFeed> m_last;
};
