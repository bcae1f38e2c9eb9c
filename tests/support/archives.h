#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace testsupport {

// One entry of an archive built for a test. A name ending in "/" is a folder.
struct ArchiveEntry {
  QString name;
  QByteArray content;
  enum class Kind { File, Folder, Symlink, Hardlink } kind = Kind::File;
  QString linkTarget;  // for links
  int mode = 0644;
};

// Entries deflated.
QByteArray makeZip(const std::vector<ArchiveEntry>& entries);
// Entries kept as they are, without compression.
QByteArray makeStoredZip(const std::vector<ArchiveEntry>& entries);
QByteArray makeTarGz(const std::vector<ArchiveEntry>& entries);
// `bytes` compressed as one gzip member.
QByteArray gzip(const QByteArray& bytes);

}  // namespace testsupport
