#pragma once

#include <QString>

namespace testsupport {

// Gives `path` and every entry below it (a link itself, never what it leads to) the
// modification time `secondsAgo` seconds before now: older than any stamp a cache holds
// back as too recent. False when a time can't be set.
bool ageTree(const QString& path, int secondsAgo = 3600);

}  // namespace testsupport
