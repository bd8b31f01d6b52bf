#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

// The shared media of a conversation, as the group and profile pages list
// them: pictures and videos in a grid, files and voice notes as rows. Both
// lists keep the order of the messages they come from; a one-time message
// ("is_one_time" true or 1) is in neither, since its picture or file may be
// seen once only, in the chat.

// A message whose "message_type" is "image" or "video", or whose "file_url"
// ends with ".mp4".
QList<QJsonObject> mediaItems(const QJsonArray &messages);
// A message whose "message_type" is "file" or "voice". A "file" ending with
// ".mp4" is in both lists.
QList<QJsonObject> fileItems(const QJsonArray &messages);

// A grid cell of a video: "message_type" "video" or a "file_url" ending with ".mp4".
bool isVideoItem(const QJsonObject &message);
bool isVoiceItem(const QJsonObject &message);

// The title of a file row: its text, `untitled` when that is empty. A caption
// travels sealed like any text, so an envelope shows as the placeholder of a
// sealed message and is never printed.
QString fileItemTitle(const QJsonObject &message, const QString &untitled);
// The address of a file row that may be handed to the desktop: only a web
// address (http or https, with a host). A "file_url" is written by whoever
// sent the message, and a "file:" or other scheme would open or run a local
// program; for those the result is empty. Give it the normalised address.
QUrl fileItemWebUrl(const QString &normalizedUrl);
// The subtitle of a file row: the date, hours and minutes of the message's
// ISO time (its first 16 characters); a shorter time is shown whole.
QString fileItemTime(const QJsonObject &message);
