/*
 * Keeps a track's identity and its enabled and ended flags, and calls the subclass hooks only on a
 * real change.
 */
#include "platform/webrtc/media_stream_track.h"

#include <QUuid>

MediaStreamTrack::MediaStreamTrack(QString kind, QString label, QObject *parent)
    : QObject(parent)
    , m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_kind(std::move(kind))
    , m_label(std::move(label))
{ }

MediaStreamTrack::~MediaStreamTrack() = default;

void MediaStreamTrack::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // After stop() the flag still changes, but applyEnabled is not called.
    if (!m_ended)
        applyEnabled(enabled);
}

void MediaStreamTrack::stop()
{
    if (m_ended)
        return;
    // Set before release(), so a nested stop() returns at once.
    m_ended = true;
    release();
}
