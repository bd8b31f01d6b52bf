#pragma once

#include <QString>

// The one file picked for the next message, held until it is sent or removed.
struct PendingAttachment
{
    QString file; // a local path, or an "http(s)://" address (stickers, GIFs)
    QString messageType; // "image", "video", "file", "sticker" …
    qint64 sizeBytes = 0; // 0 for addresses and unreadable files
    double progress = 0; // upload progress, 0 to 1
    bool uploading = false;
    bool paused = false;
    // Which pick this is: a file picked again is another attachment, and
    // work begun for the old one must not act on it.
    quint64 serial = 0;
};
