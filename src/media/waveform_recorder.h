#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The composer's voice recorder: it records from the microphone into a file
// of its own choosing and reports the live levels that the recording bar
// draws. One per composer, made with the settings below.
//
// The desktop client has no microphone recorder yet: makeWaveformRecorder
// gives the stand-in, which refuses the microphone, so a long press on the
// record button starts nothing. Tests install recorders of their own.
class WaveformRecorder : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        QString encoder = QStringLiteral("aac");
        int sampleRate = 44100;
    };

    using QObject::QObject;

    // Whether the microphone may be used. Throws when the recorder cannot
    // tell on this platform.
    virtual QCoro::Task<bool> checkPermission() = 0;
    // Throws when recording cannot start.
    virtual QCoro::Task<void> start() = 0;
    // Ends the recording: the recorded file, or none when none was running.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    virtual bool isRecording() const = 0;
    // The latest levels, 0 to 1, oldest first.
    virtual QList<double> levels() const = 0;

Q_SIGNALS:
    void levelsChanged();
};

// The recorder of this platform.
std::unique_ptr<WaveformRecorder> makeWaveformRecorder(const WaveformRecorder::Settings &settings);

// Has no microphone: it refuses the permission and never records.
class UnavailableWaveformRecorder final : public WaveformRecorder
{
    Q_OBJECT
public:
    using WaveformRecorder::WaveformRecorder;

    QCoro::Task<bool> checkPermission() override;
    QCoro::Task<void> start() override;
    QCoro::Task<std::optional<QString>> stop() override;
    bool isRecording() const override { return false; }
    QList<double> levels() const override { return {}; }
};
