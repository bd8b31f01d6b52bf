#pragma once

#include "platform/webrtc/gst/gst_web_rtc_settings.h"

#include <gst/gst.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace gst_webrtc {

// One device a capture can open: its name, what it can give, and how to make
// its source element.
struct CaptureDevice
{
    QString name;
    // What the source can give (for a size check); null: anything.
    std::shared_ptr<GstCaps> caps;
    // Whether `caps` must be set right after the source (a fake device, which
    // could give any size otherwise).
    bool pinCaps = false;
    std::function<GstElement *()> makeSource;

    // Whether the device gives pictures of at least `size`.
    bool canGive(int width, int height) const;
};

// The devices of one kind, as the settings say: fake ones, or the machine's
// (GstDeviceMonitor for cameras and microphones, ximagesrc for an X11 screen).
class CaptureDevices
{
public:
    explicit CaptureDevices(std::optional<FakeCaptureDevices> fake);

    QList<CaptureDevice> cameras() const;
    // The default microphone; none when the machine has none.
    std::optional<CaptureDevice> microphone() const;
    // Throws WebRtcError where the screen cannot be captured (no X11 display).
    CaptureDevice screen() const;

private:
    std::optional<FakeCaptureDevices> m_fake;
};

} // namespace gst_webrtc
