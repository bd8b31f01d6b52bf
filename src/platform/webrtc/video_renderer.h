#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>

#include <memory>

class MediaStream;

// Shows the first video track of a stream as pictures (no widget: a screen
// paints frame() when frameChanged() says so). Frames are handed to the UI
// thread; a slow reader sees the newest one, never a queue of old ones.
class VideoRenderer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoRenderer() override;

    virtual QCoro::Task<void> initialize() = 0;
    // nullptr (or a stream without video) shows nothing: frame() turns null.
    virtual void setSource(std::shared_ptr<MediaStream> stream) = 0;
    virtual std::shared_ptr<MediaStream> source() const = 0;
    virtual QImage frame() const = 0;
    // Lets go of the source; no frameChanged() afterwards.
    virtual void dispose() = 0;

Q_SIGNALS:
    void frameChanged();
};
