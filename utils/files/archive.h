#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

class QFile;

// A ZIP, a gzip-compressed tar archive, or a tar archive of any of the compressions
// plain, gzip, bzip2 or xz (found from the content), held in memory or read from a file
// (libarchive).
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Caps that keep a hostile archive (a compression bomb, a sparse file claiming
// gigabytes) from filling memory or disk.
struct ArchiveLimits {
  qint64 maxEntrySize = qint64(512) << 20;  // one file's content
  qint64 maxTotalSize = qint64(2) << 30;    // every file's content together
  // Most content bytes per archive byte, for archives whose content passes the floor.
  qint64 maxExpansion = 100;
  qint64 expansionFloor = qint64(64) << 20;
};

class Archive {
 public:
  enum class Kind { Zip, TarGz, Tar };

  struct Entry {
    enum class Type { File, Folder, Symlink, Hardlink, Other };
    QString name;  // as stored, "/"-separated
    Type type = Type::File;
    qint64 size = 0;
    int mode = 0;  // permission bits, 0 when the archive keeps none
  };

  // Reads the whole listing; throws ArchiveError when `bytes` are not such an archive or
  // when its entries claim more than `limits` allow. Reading and extracting throw
  // ArchiveError as soon as the content read passes them, whatever the entries claim.
  static Archive open(const QByteArray& bytes, Kind kind, ArchiveLimits limits = {});
  // The same for the archive in the file `path`, read from the disk at every pass, so a
  // large download never has to fit in memory; also throws ArchiveError when the file
  // can't be opened or is larger than the caps allow for all content together.
  static Archive openFile(const QString& path, Kind kind, ArchiveLimits limits = {});

  Kind kind() const { return kind_; }
  const std::vector<Entry>& entries() const { return entries_; }
  QStringList names() const;
  // The content of the last file entry named `name`; throws ArchiveError when there is
  // none.
  QByteArray read(const QString& name) const;

  // Throws ArchiveError when an entry has an absolute name, a ".." step, or is a link or
  // a special file.
  void checkEntries() const;

  // Writes every entry below `folder` (created when missing) at its relative path,
  // replacing files of the same name and keeping their executable bits. An archive that
  // holds an absolute name, a ".." step, a link or a special file is refused as a whole:
  // ArchiveError, nothing written.
  void extractAll(const QString& folder) const;

 private:
  Archive(QByteArray bytes, Kind kind, ArchiveLimits limits)
      : bytes_(std::move(bytes)), kind_(kind), limits_(limits), sourceSize_(bytes_.size()) {}
  // Reads the listing of an archive whose reader has been set up.
  static Archive list(Archive archive);
  template <typename Visit>
  void forEachEntry(Visit visit) const;
  // The most content bytes the whole archive may give.
  qint64 totalBudget() const;

  QByteArray bytes_;
  Kind kind_;
  ArchiveLimits limits_;
  qint64 sourceSize_ = 0;
  // The archive's file, open since openFile, when it is not held in memory: every pass
  // reads this one file, whatever its name leads to by then.
  std::shared_ptr<QFile> file_;
  std::vector<Entry> entries_;
};
