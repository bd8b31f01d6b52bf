#pragma once

#include <QString>

class ChatMessage;

// What a one-time message shows outside its reader and viewer: the title of
// its teaser. Its text or picture never leaves the reader, so copies,
// quotes and the pinned bar show this in their place.
QString oneTimeTeaser(const ChatMessage &message, bool isMine);
