#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One part of a multipart/form-data body: a file's name (empty for a plain
// field) and its bytes.
struct FilePart
{
    QString fileName;
    QByteArray data;
};

// The part named `field` of a multipart/form-data body.
std::optional<FilePart> multipartField(const QByteArray &contentType, const QByteArray &body, const QByteArray &field);
