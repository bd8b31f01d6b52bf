#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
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

    // Whether the running camera has a torch (many desktop cameras have
    // none); false before it runs. torchChanged() says when this or the
    // torch's state changes.
    virtual bool hasTorch() const = 0;
    virtual bool isTorchOn() const = 0;
    // Ignored without a torch.
    virtual void setTorch(bool on) = 0;

Q_SIGNALS:
    void frameReady(const QImage &frame);
    void unavailable(const QString &reason);
    void torchChanged();
};

// One camera of the machine.
struct CameraDevice
{
    QByteArray id;
    QString description;
};

// The context's cameras: the list of the machine's cameras and a feed of
// any of them.
class Cameras
{
public:
    virtual ~Cameras() = default;
    // A feed of the default camera owned by `parent`, not started yet.
    virtual CameraFeed *openDefault(QObject *parent) = 0;
    // The cameras present now, the default one first.
    virtual QList<CameraDevice> devices() const = 0;
    // A feed of the camera `id` (one of devices()); a camera that is gone
    // reports unavailable when started.
    virtual CameraFeed *open(const QByteArray &id, QObject *parent) = 0;
};

// A feed whose frames come from a test.
class ScriptedCameraFeed final : public CameraFeed
{
    Q_OBJECT
public:
    ScriptedCameraFeed(bool present, QObject *parent, QByteArray id = {}, bool torch = false);

    void start() override;
    void stop() override;
    bool hasTorch() const override { return m_running && m_torch; }
    bool isTorchOn() const override { return m_torchOn; }
    void setTorch(bool on) override;
    bool isRunning() const { return m_running; }
    const QByteArray &deviceId() const { return m_id; }
    // Emits frameReady while running, as a camera would; ignored otherwise.
    void deliver(const QImage &frame);
    // The camera fails while in use.
    void fail(const QString &reason);

private:
    bool m_present;
    QByteArray m_id;
    bool m_torch;
    bool m_running = false;
    bool m_torchOn = false;
};

// Cameras for tests and for machines without one: by default there is no
// camera, so every feed reports unavailable when started.
class ScriptedCameras final : public Cameras
{
public:
    struct Device
    {
        QByteArray id;
        QString description;
        bool torch = false;
    };

    // Whether feeds opened from now on have a camera: one without a torch,
    // unless setDevices named others.
    void setPresent(bool present) { m_present = present; }
    // The cameras of the machine, the default first; present from now on.
    void setDevices(QList<Device> devices);
    CameraFeed *openDefault(QObject *parent) override;
    QList<CameraDevice> devices() const override;
    CameraFeed *open(const QByteArray &id, QObject *parent) override;
    // The feed opened last, while it exists.
    ScriptedCameraFeed *lastFeed() const { return m_last; }

private:
    QList<Device> present() const;

    bool m_present = false;
    QList<Device> m_devices;
    QPointer<ScriptedCameraFeed> m_last;
};
