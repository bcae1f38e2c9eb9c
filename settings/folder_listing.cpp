/*
 * Lists a folder's entries in one pass; a folder without entries gives an empty vector, not an
 * absent result.
 */
#include "settings/folder_listing.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

std::optional<std::vector<FolderEntry>> listFolder(const QString& folder) {
  if (folder.isEmpty()) return std::nullopt;
  const QFileInfo info(folder);
  if (!info.isDir() || !info.isReadable()) return std::nullopt;
  std::vector<FolderEntry> entries;
  // On Unix, System adds broken links and special files.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    it.next();
    entries.push_back({it.fileName(), it.fileInfo().isDir()});
  }
  return entries;
}
