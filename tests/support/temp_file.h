#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Writes `bytes` to `name` inside `dir` and returns the file's path; a file
// that cannot be written fails the test that asked for it.
inline QString writeTempFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
    return path;
}
