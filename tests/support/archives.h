#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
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

// A file entry, and a symbolic link entry to `target`.
inline ArchiveEntry fileEntry(const QString& name, const QByteArray& content, int mode = 0644) {
  ArchiveEntry entry;
  entry.name = name;
  entry.content = content;
  entry.mode = mode;
  return entry;
}
inline ArchiveEntry linkEntry(const QString& name, const QString& target) {
  ArchiveEntry entry;
  entry.name = name;
  entry.kind = ArchiveEntry::Kind::Symlink;
  entry.linkTarget = target;
  return entry;
}

// Entries deflated.
QByteArray makeZip(const std::vector<ArchiveEntry>& entries);
// Entries kept as they are, without compression.
QByteArray makeStoredZip(const std::vector<ArchiveEntry>& entries);
QByteArray makeTarGz(const std::vector<ArchiveEntry>& entries);
enum class TarCompression { None, Gzip, Bzip2, Xz };
QByteArray makeTar(const std::vector<ArchiveEntry>& entries, TarCompression compression);
// `bytes` compressed as one gzip member.
QByteArray gzip(const QByteArray& bytes);

// Compression bombs, built in a moment by repeating the compressed form of one MiB of
// zeros (about 1 KiB): `mebibytes` MiB of zeros as one gzip member...
QByteArray gzipOfZeros(qint64 mebibytes);
// ...and a ZIP of `entries` deflated files "zeros<n>" of `mebibytes` MiB each (below
// 4 GiB), whose headers claim `claimedSize` bytes each when given (a lying archive).
QByteArray zipOfZeros(int entries, qint64 mebibytes, std::optional<quint32> claimedSize = {});

}  // namespace testsupport
