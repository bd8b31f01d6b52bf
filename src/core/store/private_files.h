#pragma once

#include <QString>

// The box's files hold the user's messages: readable by the user alone.
// Files the engine makes now are created so; files an older client left
// (created with the umask's 0644) are tightened at start-up.
class PrivateFiles
{
public:
    // Every file of the box `boxName` in `folder` (the box, its lock and
    // compaction files, recovered copies and what was set aside) becomes
    // 0600, set-aside folders 0700. Failures are logged, never thrown.
    static void tightenBoxFiles(const QString &folder, const QString &boxName);
};
