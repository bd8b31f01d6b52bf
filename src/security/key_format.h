#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class QJsonValue;

// The first 12 lower-case hex characters of the SHA-256 of the key's bytes.
QString keyFingerprint(QByteArrayView keyBytes);

// A "public_key" value as servers send it: standard base64 text, 64 hex
// characters, the JSON text of a list of byte values, comma-separated byte
// values, or a list of numbers. Elements that are no decimal integer count as 0.
// nullopt for null, for a value of another kind, for undecodable text, and for
// an empty result (an empty "public_key" means the user has no key).
std::optional<QByteArray> parseKeyBytes(const QJsonValue &value);
