#pragma once

#include <QString>
#include <optional>
#include <vector>

// One entry of a folder, as the file system lists it.
struct FolderEntry {
  QString name;
  bool isFolder = false;  // links to folders count as folders
};

// The entries of `folder` in the order the file system gives them (no sorting, no "."
// or ".."), hidden ones included. Absent when the folder can't be listed: empty text,
// missing, not a folder, or not readable.
std::optional<std::vector<FolderEntry>> listFolder(const QString& folder);
