#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

// One source of audio or video: a local capture (camera, microphone, screen)
// or what the peer sends. A disabled track keeps running and gives silence or
// black; a stopped one gives nothing ever again.
class MediaStreamTrack : public QObject
{
    Q_OBJECT
public:
    MediaStreamTrack(QString kind, QString label, QObject *parent = nullptr);
    ~MediaStreamTrack() override;

    QString id() const { return m_id; }
    // "audio" or "video".
    QString kind() const { return m_kind; }
    // The device's name ("front", the microphone's description…), "" for a remote track.
    QString label() const { return m_label; }

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isEnded() const { return m_ended; }
    // Releases the device; nothing comes from the track afterwards. Stopping
    // again does nothing.
    void stop();

    // A camera track moves to the machine's next camera (after the last, the
    // first) and keeps its size and rate; the senders and renderers fed by it
    // see the new picture without any new negotiation. Throws WebRtcError for
    // any other track.
    virtual QCoro::Task<void> switchCamera() = 0;

protected:
    virtual void applyEnabled(bool enabled) = 0;
    virtual void release() = 0;

private:
    QString m_id;
    QString m_kind;
    QString m_label;
    bool m_enabled = true;
    bool m_ended = false;
};
