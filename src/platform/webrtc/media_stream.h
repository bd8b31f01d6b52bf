#pragma once

#include <QList>
#include <QString>

#include <memory>

class MediaStreamTrack;

// A group of tracks that belong together (a capture's microphone and camera,
// or what the peer sends as one stream).
class MediaStream
{
public:
    explicit MediaStream(QString id = {});
    ~MediaStream();

    QString id() const { return m_id; }
    QList<std::shared_ptr<MediaStreamTrack>> tracks() const { return m_tracks; }
    QList<std::shared_ptr<MediaStreamTrack>> audioTracks() const;
    QList<std::shared_ptr<MediaStreamTrack>> videoTracks() const;
    void addTrack(std::shared_ptr<MediaStreamTrack> track);

    // Stops every track and forgets them; the stream is empty afterwards.
    void dispose();

private:
    QList<std::shared_ptr<MediaStreamTrack>> tracksOfKind(const QString &kind) const;

    QString m_id;
    QList<std::shared_ptr<MediaStreamTrack>> m_tracks;
};
