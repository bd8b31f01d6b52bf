/*
 * Keeps an ordered list of shared tracks under one id, made up as a UUID when none is given. Null
 * tracks and tracks already in the list are ignored.
 */
#include "platform/webrtc/media_stream.h"

#include "platform/webrtc/media_stream_track.h"

#include <QUuid>

MediaStream::MediaStream(QString id)
    : m_id(id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : std::move(id))
{ }

// Only drops the references to the tracks; stopping them takes dispose().
MediaStream::~MediaStream() = default;

QList<std::shared_ptr<MediaStreamTrack>> MediaStream::audioTracks() const
{
    return tracksOfKind(QStringLiteral("audio"));
}

QList<std::shared_ptr<MediaStreamTrack>> MediaStream::videoTracks() const
{
    return tracksOfKind(QStringLiteral("video"));
}

void MediaStream::addTrack(std::shared_ptr<MediaStreamTrack> track)
{
    if (track && !m_tracks.contains(track))
        m_tracks.append(std::move(track));
}

void MediaStream::dispose()
{
    // The list is emptied before the first stop(), so code that a stop sets off finds the stream
    // already empty and cannot disturb this loop.
    const auto tracks = std::exchange(m_tracks, {});
    for (const auto &track : tracks)
        track->stop();
}

QList<std::shared_ptr<MediaStreamTrack>> MediaStream::tracksOfKind(const QString &kind) const
{
    QList<std::shared_ptr<MediaStreamTrack>> found;
    for (const auto &track : m_tracks) {
        if (track->kind() == kind)
            found.append(track);
    }
    return found;
}
