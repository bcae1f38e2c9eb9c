#pragma once

#include <QString>
#include <optional>

namespace platform {

// The real path of the folder text `path`: made absolute against `workingFolder`,
// normalised ("." and ".." folded, repeated separators dropped), and for its longest
// leading part that exists, links and junctions resolved and letter case taken as the
// file system stores it; a trailing part that does not exist stays as normalised.
// Native separators. Absent when the text can't be resolved at all.
std::optional<QString> realPath(const QString& path, const QString& workingFolder);

}  // namespace platform
