#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

#include "platform/openFolder.h"

namespace platform {

// What tells whether an entry changed since it was last looked at, without reading it: its
// kind by its own node (a link is never looked through, it is `Other`), a file's size and
// the time of the last change of its content, in nanoseconds since 1970 (in steps of 100 on
// Windows). A folder's time changes when an entry is added to it, removed or renamed.
struct EntryStamp {
  NodeKind kind = NodeKind::Other;
  qint64 size = 0;  // files only
  qint64 modifiedNs = 0;

  bool operator==(const EntryStamp&) const = default;
};

// The stamp of the entry at `path`, one status call. Absent when it can't be taken;
// `missing` (when given) then tells whether that is because nothing is there.
std::optional<EntryStamp> stampEntry(const QString& path, bool* missing = nullptr);

}  // namespace platform
