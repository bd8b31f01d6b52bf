/*
 * Checks that deviceHash gives the SHA-256 hex of the machine id's text, and of a prefixed
 * timestamp when the id file does not exist.
 */
#include "security/crypto/crypto_util.h"
#include "security/device_hash.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(DeviceHash, HashesTheTrimmedMachineId)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("machine-id"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0123456789abcdef0123456789abcdef\n");
    file.close();
    // The newline in the file must not reach the hash; the null time plays no part when an id is
    // found.
    EXPECT_EQ(deviceHash(QDateTime(), path), crypto::sha256Hex("0123456789abcdef0123456789abcdef"));
}

TEST(DeviceHash, FallsBackToTheGivenTimeWhenNoMachineId)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1767261600123, Qt::UTC);
    EXPECT_EQ(deviceHash(now, QStringLiteral("/nonexistent/machine-id")),
        crypto::sha256Hex("fallback_hardware_hash_1767261600123"));
}

} // namespace
