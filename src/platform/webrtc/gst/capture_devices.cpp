/*
 * Lists the cameras, microphone and screen a capture may use: fake ones from the settings when
 * those are set, otherwise the machine's own. Listing builds no source element. Each entry carries
 * a makeSource function that does so when the capture asks, so that function holds a copy or a
 * counted reference of whatever it needs later. canGive() lets a caller check a size before
 * opening the device.
 */
#include "platform/webrtc/gst/capture_devices.h"

#include "platform/webrtc/gst/gst_support.h"
#include "platform/webrtc/webrtc_types.h"

#include <QGuiApplication>

namespace gst_webrtc {

namespace {

// Takes over the caller's reference; the last copy of the pointer releases it. The deleter runs
// even for a null pointer, hence its check.
std::shared_ptr<GstCaps> ownCaps(GstCaps *caps)
{
    return std::shared_ptr<GstCaps>(caps, [](GstCaps *c) {
        if (c)
            gst_caps_unref(c);
    });
}

// Packs the colour as 0xAARRGGBB at full opacity: red 18, green 52, blue 86 gives 0xff123456. The
// unsigned casts keep the shift by 24 from overflowing a signed int.
guint argb(const QColor &colour)
{
    return (guint(0xff) << 24) | (guint(colour.red()) << 16) | (guint(colour.green()) << 8) | guint(colour.blue());
}

CaptureDevice solidPicture(const QString &name, const QColor &colour, GstCaps *caps)
{
    const guint foreground = argb(colour);
    return CaptureDevice {name, ownCaps(caps), true, [foreground] {
                              GstElement *source = makeElement("videotestsrc");
                              g_object_set(source, "is-live", TRUE, "foreground-color", foreground, nullptr);
                              gst_util_set_object_arg(G_OBJECT(source), "pattern", "solid-color");
                              return source;
                          }};
}

// The machine's devices of one class, the default one first.
QList<CaptureDevice> machineDevices(const char *deviceClass)
{
    ensureInitialised();
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    QList<CaptureDevice> found;
    for (GList *item = devices; item; item = item->next) {
        auto *device = GST_DEVICE(item->data);
        GstStructure *properties = gst_device_get_properties(device);
        bool isDefault = false;
        bool isMonitor = false;
        if (properties) {
            gst_structure_get_boolean(properties, "is-default", reinterpret_cast<gboolean *>(&isDefault));
            isMonitor = g_strcmp0(gst_structure_get_string(properties, "device.class"), "monitor") == 0;
            gst_structure_free(properties);
        }
        // A monitor source records what a sound output plays, so it must not pass for a
        // microphone.
        if (isMonitor)
            continue;
        gchar *name = gst_device_get_display_name(device);
        // The extra reference keeps the device alive for makeSource after the list is freed below.
        std::shared_ptr<GstDevice> held(GST_DEVICE(gst_object_ref(device)), [](GstDevice *d) { gst_object_unref(d); });
        CaptureDevice captured {QString::fromUtf8(name), ownCaps(gst_device_get_caps(device)), false, [held] {
                                    GstElement *source = gst_device_create_element(held.get(), nullptr);
                                    if (!source)
                                        throw WebRtcError(QStringLiteral("the device cannot be opened"));
                                    return source;
                                }};
        g_free(name);
        if (isDefault)
            found.prepend(std::move(captured));
        else
            found.append(std::move(captured));
    }
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return found;
}

// With a GUI application the loaded platform plugin decides. Without one the environment does, and
// DISPLAY alone is not enough, as Xwayland sets it in Wayland sessions too.
bool onX11()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::platformName() == QLatin1String("xcb");
    return !qEnvironmentVariableIsEmpty("DISPLAY") && qgetenv("XDG_SESSION_TYPE") != "wayland";
}

} // namespace

// Tests whether the caps overlap "at least this size"; a side of 0 or less makes no demand. For
// canGive(1280, 0) the wanted width is 1280 to G_MAXINT and the height 1 to G_MAXINT, so a camera
// of at most 640x480 fails and one offering 1920x1080 passes.
bool CaptureDevice::canGive(int width, int height) const
{
    if (!caps || (width <= 0 && height <= 0))
        return true;
    GstCaps *wanted = gst_caps_new_empty();
    for (const char *media : {"video/x-raw", "image/jpeg"}) {
        gst_caps_append_structure(wanted,
            gst_structure_new(media, "width", GST_TYPE_INT_RANGE, std::max(width, 1), G_MAXINT, "height",
                GST_TYPE_INT_RANGE, std::max(height, 1), G_MAXINT, nullptr));
    }
    // Memory features (DMABuf …) would hide a matching size.
    GstCaps *plain = gst_caps_copy(caps.get());
    gst_caps_set_features_simple(plain, nullptr);
    const bool fits = gst_caps_can_intersect(plain, wanted);
    gst_caps_unref(plain);
    gst_caps_unref(wanted);
    return fits;
}

CaptureDevices::CaptureDevices(std::optional<FakeCaptureDevices> fake)
    : m_fake(std::move(fake))
{ }

QList<CaptureDevice> CaptureDevices::cameras() const
{
    if (!m_fake)
        return machineDevices("Video/Source");
    QList<CaptureDevice> cameras;
    for (const FakeCaptureDevices::Camera &camera : m_fake->cameras) {
        // Offers every size up to maxSize. GStreamer needs a range's low end below its high end,
        // so both sides of maxSize must be above 1.
        cameras.append(solidPicture(camera.name, camera.colour,
            gst_caps_new_simple("video/x-raw", "width", GST_TYPE_INT_RANGE, 1, camera.maxSize.width(), "height",
                GST_TYPE_INT_RANGE, 1, camera.maxSize.height(), nullptr)));
    }
    return cameras;
}

std::optional<CaptureDevice> CaptureDevices::microphone() const
{
    if (!m_fake) {
        const QList<CaptureDevice> microphones = machineDevices("Audio/Source");
        if (microphones.isEmpty())
            return std::nullopt;
        return microphones.first();
    }
    if (!m_fake->microphoneToneHz)
        return std::nullopt;
    const int tone = *m_fake->microphoneToneHz;
    return CaptureDevice {QStringLiteral("microphone"), nullptr, false, [tone] {
                              GstElement *source = makeElement("audiotestsrc");
                              g_object_set(source, "is-live", TRUE, "freq", gdouble(tone), "volume", 0.3, nullptr);
                              gst_util_set_object_arg(G_OBJECT(source), "wave", "sine");
                              return source;
                          }};
}

CaptureDevice CaptureDevices::screen() const
{
    if (m_fake) {
        if (!m_fake->screenColour)
            throw WebRtcError(QStringLiteral("there is no screen to capture"));
        const QSize size = m_fake->screenSize;
        // Unlike a fake camera's range, these caps are fixed, so the picture has exactly
        // screenSize.
        return solidPicture(QStringLiteral("screen"), *m_fake->screenColour,
            gst_caps_new_simple(
                "video/x-raw", "width", G_TYPE_INT, size.width(), "height", G_TYPE_INT, size.height(), nullptr));
    }
    if (!onX11())
        throw WebRtcError(QStringLiteral("the screen can be captured only on an X11 display"));
    // With null caps canGive() accepts any size. Turning use-damage off fetches the whole screen
    // for each frame, not just the changed areas.
    return CaptureDevice {QStringLiteral("screen"), nullptr, false, [] {
                              GstElement *source = makeElement("ximagesrc");
                              g_object_set(source, "use-damage", FALSE, "show-pointer", TRUE, nullptr);
                              return source;
                          }};
}

} // namespace gst_webrtc
