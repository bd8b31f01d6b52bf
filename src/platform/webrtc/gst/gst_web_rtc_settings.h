#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QStringList>

#include <chrono>
#include <optional>

// Devices that make known pictures and sounds instead of the machine's: the
// codecs, DTLS-SRTP and ICE stay real, so two peers on them hold a real call.
struct FakeCaptureDevices
{
    struct Camera
    {
        QString name;
        QColor colour;
        // The largest picture the camera gives; asking for more fails.
        QSize maxSize {1920, 1080};
    };
    // In facing order: the first is "user", the second "environment".
    QList<Camera> cameras;
    // The microphone's sine tone in Hz; none: no microphone.
    std::optional<int> microphoneToneHz;
    // The screen's colour and size; no colour: no screen to capture.
    std::optional<QColor> screenColour;
    QSize screenSize {320, 240};
};

struct GstWebRtcSettings
{
    enum class AudioOutput {
        // The machine's speakers (autoaudiosink).
        Device,
        // Kept in memory for GstWebRtcEngine::playedAudio(); nothing is heard.
        Memory,
    };

    // None: the machine's cameras, microphone and screen.
    std::optional<FakeCaptureDevices> fakeDevices;
    // ICE gathers only on these local addresses (and skips UPnP); empty:
    // libnice picks the machine's addresses itself, never loopback.
    QStringList iceLocalAddresses;
    AudioOutput audioOutput = AudioOutput::Device;
    // A connected call that hears nothing from its peer reports
    // "disconnected", then "failed" (webrtcbin itself never does).
    std::chrono::milliseconds disconnectedAfter {5000};
    std::chrono::milliseconds failedAfter {30000};
};
