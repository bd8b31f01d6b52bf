#pragma once

#include <QString>

struct ServerConfig;

// A profile's public address: the server's web address, "/user/" and the
// handle, or the numeric id for a user without one. The same address is what
// the deep links open and what a profile QR code holds.
QString profileLink(const ServerConfig &server, const QString &handle, qint64 userId);

// Whether a scanned text points at a profile on this server: it names the
// web address (without its scheme) followed by "/user/". Links of other sites
// that merely have a "/user/" path are not ours to open.
bool isProfileCode(const ServerConfig &server, const QString &text);

// The handle a profile link leads to: its last path segment, decoded.
// Throws std::invalid_argument for a text that is no valid address or has no
// path; a link made from an id gives the id as the handle.
QString handleOfProfileLink(const QString &text);
