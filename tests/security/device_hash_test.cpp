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
    EXPECT_EQ(deviceHash(path), crypto::sha256Hex("0123456789abcdef0123456789abcdef"));
}

TEST(DeviceHash, FallsBackToTimeWhenNoMachineId)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString hash = deviceHash(QStringLiteral("/nonexistent/machine-id"));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(hash.size(), 64);
    bool matched = false;
    for (qint64 ms = before; ms <= after && !matched; ++ms)
        matched = hash == crypto::sha256Hex("fallback_hardware_hash_" + QByteArray::number(ms));
    EXPECT_TRUE(matched);
}

} // namespace
