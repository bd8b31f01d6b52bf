/*
 * Hashes the trimmed id text as UTF-8; a file that opens but is empty gives the hash of nothing,
 * not the fallback.
 */
#include "security/device_hash.h"

#include "security/crypto/crypto_util.h"

#include <QFile>

QString deviceHash(const QDateTime &now, const QString &machineIdPath)
{
    QFile file(machineIdPath);
    QString id;
    if (file.open(QIODevice::ReadOnly))
        id = QString::fromUtf8(file.readAll()).trimmed();
    else
        id = QStringLiteral("fallback_hardware_hash_") + QString::number(now.toMSecsSinceEpoch());
    return crypto::sha256Hex(id.toUtf8());
}
