#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class ChatProvider;
class QGeoPositionInfoSource;
class QObject;

// The machine's position source (QtPositioning's default), or nullptr when
// it has none: that counts as a refused permission.
QGeoPositionInfoSource *defaultPositionSource(QObject *parent);

// "📍 Локация:\n" and a map search link for the position; the map service's
// search address is the setting "map_search_url".
QString locationText(const QString &mapSearchUrl, double latitude, double longitude);

// Posts the current position to the chat as a text message, sealed as a typed
// text is whenever a key is known; when sealing fails nothing is posted.
// Without a source, or when the source refuses access, nothing happens;
// other failures give the alert. The chat is busy meanwhile.
QCoro::Task<void> shareLocation(ChatProvider &chat, QGeoPositionInfoSource *source);
// The same from this machine's default source, made for this one position.
QCoro::Task<void> shareLocationFromDevice(ChatProvider &chat);
