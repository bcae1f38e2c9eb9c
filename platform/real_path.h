#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace platform {

// The real path of the folder text `path`: made absolute against `workingFolder`,
// normalised ("." and ".." folded, repeated separators dropped), and for its longest
// leading part that exists, links and junctions resolved and letter case taken as the
// file system stores it; a trailing part that does not exist stays as normalised.
// Native separators. Absent when the text can't be resolved at all.
std::optional<QString> realPath(const QString& path, const QString& workingFolder);

// What tells a file or folder apart from every other on the machine, whatever path
// reaches it: its device (volume) and its inode (file index).
struct FileIdentity {
  quint64 device = 0;
  quint64 node = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of what `path` names, links followed. Absent when it can't be read.
std::optional<FileIdentity> fileIdentity(const QString& path);

}  // namespace platform
