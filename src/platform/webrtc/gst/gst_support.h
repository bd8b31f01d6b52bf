#pragma once

#include <gst/gst.h>

#include <QString>
#include <QStringList>

#include <memory>

// Small pieces every part of the GStreamer backend uses.
namespace gst_webrtc {

// gst_init once per process.
void ensureInitialised();

// The element, or WebRtcError naming the missing plug-in.
GstElement *makeElement(const char *factory, const char *name = nullptr);

struct ObjectUnref
{
    void operator()(gpointer object) const
    {
        if (object)
            gst_object_unref(object);
    }
};
// A strong reference to a GstObject (element, pad, bus …).
template <typename T> using GstRef = std::unique_ptr<T, ObjectUnref>;

// All pipelines of one engine run on the system clock from one base time,
// so running times agree between them: the echo canceller compares the
// microphone's times with those of what the speakers play.
void shareClock(GstElement *pipeline, GstClockTime baseTime);

// The text of an error or warning message, with its debug detail.
QString messageText(GstMessage *message);

// Sets the pipeline to NULL and waits for it, so that no streaming thread
// runs afterwards.
void stopPipeline(GstElement *pipeline);

// ICE on these local addresses only, without UPnP (libnice gathers no
// loopback candidate otherwise).
void limitIceToAddresses(GstElement *webrtcbin, const QStringList &addresses);

} // namespace gst_webrtc
