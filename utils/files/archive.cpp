/*
 * Lists, reads and extracts ZIP and tar archives through libarchive, from bytes in memory or from
 * a file kept open, within limits on how far they may expand. Both ways of opening end in a
 * listing pass that charges the size each entry claims. Later reads and extractions walk the
 * archive afresh and charge the bytes that really come out to a budget of their own, so a false
 * claim does not lift the limits. Extraction checks the listing first, then writes file by file
 * and flushes the volume once at the end.
 */
#include "utils/files/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "platform/atomicFile.h"
#include "platform/diskSync.h"
#include "platform/openRegularFile.h"

namespace {

using ReaderPtr = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

// A hard link can carry a regular file's type, so it is recognized by its link target before the
// type is looked at.
Archive::Entry::Type entryType(archive_entry* entry) {
  if (archive_entry_hardlink(entry)) return Archive::Entry::Type::Hardlink;
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG: return Archive::Entry::Type::File;
    case AE_IFDIR: return Archive::Entry::Type::Folder;
    case AE_IFLNK: return Archive::Entry::Type::Symlink;
    default: return Archive::Entry::Type::Other;
  }
}

// Prefers the UTF-8 form, then the stored bytes read in the local encoding. An empty result is
// possible, and extraction passes over such an entry.
QString entryName(archive_entry* entry) {
  if (const char* utf8 = archive_entry_pathname_utf8(entry)) return QString::fromUtf8(utf8);
  if (const char* raw = archive_entry_pathname(entry)) return QString::fromLocal8Bit(raw);
  return {};
}

// Why an entry may not be written below the target folder, or empty when it may.
QString refusal(const Archive::Entry& entry) {
  if (entry.type == Archive::Entry::Type::Symlink || entry.type == Archive::Entry::Type::Hardlink)
    return QStringLiteral("link entry");
  if (entry.type == Archive::Entry::Type::Other) return QStringLiteral("special file entry");
  const QString& name = entry.name;
  // A name like `C:x` has no leading slash but still refers to a drive on Windows, hence the
  // separate test.
  const bool driveLetter = name.size() >= 2 && name[1] == ':' && name[0].isLetter();
  if (name.startsWith('/') || name.startsWith('\\') || driveLetter)
    return QStringLiteral("absolute name");
  // Both separators are split on, so `a\..\b` is caught on every platform, while `a..b` is an
  // ordinary step and passes.
  const QStringList steps = QString(name).replace('\\', '/').split('/');
  if (steps.contains(QStringLiteral(".."))) return QStringLiteral("name leaves the folder");
  return {};
}

// Takes the Unix bits one by one: 0644 becomes read and write for the owner, read for group and
// others. Bits above 0777 are ignored.
QFileDevice::Permissions permissionsOf(int mode) {
  QFileDevice::Permissions permissions;
  if (mode & 0400) permissions |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
  if (mode & 0200) permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
  if (mode & 0100) permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
  if (mode & 0040) permissions |= QFileDevice::ReadGroup;
  if (mode & 0020) permissions |= QFileDevice::WriteGroup;
  if (mode & 0010) permissions |= QFileDevice::ExeGroup;
  if (mode & 0004) permissions |= QFileDevice::ReadOther;
  if (mode & 0002) permissions |= QFileDevice::WriteOther;
  if (mode & 0001) permissions |= QFileDevice::ExeOther;
  return permissions;
}

// Compares with a closing slash, so that `/out2/x` is not taken to be inside `/out`.
bool isInside(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

// Where `path` really leads: its longest existing part with links resolved.
QString existingPartResolved(QString path) {
  // With only `/t/a` on disk, `/t/a/b/c` goes up two steps and `/t/a` is resolved. The parts still
  // to be created can't be links yet, so they need no resolving.
  while (!QFileInfo::exists(path)) {
    const QString up = QFileInfo(path).absolutePath();
    if (up == path) break;
    path = up;
  }
  return QFileInfo(path).canonicalFilePath();
}

// Counts the content read against the limits and refuses any byte beyond them.
class Budget {
 public:
  Budget(qint64 perEntry, qint64 total) : perEntry_(perEntry), total_(total) {}

  // Resets the count of the entry only; the total keeps growing through the pass. The name is kept
  // for the error message, so this call comes before anything is charged for the entry.
  void startEntry(const QString& name) {
    name_ = name;
    entryUsed_ = 0;
  }

  // Headers count too, at a tar block each: a gzipped run of empty entries expands
  // as well as content does, and each one is kept in the listing.
  void takeHeader() {
    // With a total of 1 MiB, for example, 2048 empty entries use up the budget and the next one is
    // refused.
    constexpr qint64 kHeaderSize = 512;
    if (totalUsed_ + kHeaderSize > total_) refuse("archive listing", total_);
    totalUsed_ += kHeaderSize;
  }

  // Both limits are tested before either counter moves, and reaching a limit exactly is allowed:
  // with 90 of 100 bytes used, 10 more pass and 11 throw.
  void take(qint64 count) {
    if (entryUsed_ + count > perEntry_) refuse("entry content", perEntry_);
    if (totalUsed_ + count > total_) refuse("archive content", total_);
    entryUsed_ += count;
    totalUsed_ += count;
  }

 private:
  qint64 perEntry_;
  qint64 total_;
  qint64 entryUsed_ = 0;
  qint64 totalUsed_ = 0;
  QString name_;

  [[noreturn]] void refuse(const char* what, qint64 limit) const {
    throw ArchiveError(QStringLiteral("%1 exceeds %2 bytes at %3")
                           .arg(QLatin1String(what))
                           .arg(limit)
                           .arg(name_)
                           .toStdString());
  }
};

// One pass's way through the open archive file: its own position, so a pass never
// depends on where an earlier one left the file.
struct FilePass {
  explicit FilePass(QFile* file) : file(file) {}
  QFile* file;
  qint64 position = 0;
  QByteArray block;  // made at the first read: an archive in memory needs none
};

la_ssize_t readPass(struct archive* reader, void* data, const void** buffer) {
  auto* pass = static_cast<FilePass*>(data);
  // The block belongs to the pass because libarchive goes on using the returned buffer after this
  // function has ended, until it asks for the next one.
  if (pass->block.isEmpty()) pass->block.resize(65536);
  // The QFile is shared by the passes, so it is positioned anew at each read. Fewer bytes than
  // asked for are fine, and 0 tells libarchive that the file has ended.
  const qint64 got = pass->file->seek(pass->position)
                         ? pass->file->read(pass->block.data(), pass->block.size())
                         : -1;
  if (got < 0) {
    // The text stored here is what `fail` later picks up for the ArchiveError.
    archive_set_error(reader, EIO, "%s", pass->file->errorString().toLocal8Bit().constData());
    return ARCHIVE_FATAL;
  }
  pass->position += got;
  *buffer = pass->block.constData();
  return la_ssize_t(got);
}

la_int64_t skipPass(struct archive*, void* data, la_int64_t request) {
  auto* pass = static_cast<FilePass*>(data);
  // Skips no further than the end: at position 900 of 1000, a request for 300 gives 100, and
  // libarchive reads on for the rest. The inner max keeps the upper bound of the clamp from
  // falling below the lower one.
  const la_int64_t skipped = std::clamp<la_int64_t>(pass->file->size() - pass->position, 0,
                                                    std::max<la_int64_t>(request, 0));
  pass->position += skipped;
  return skipped;
}

// Moves only the pass's own number; the file itself is positioned at the next read. The ZIP reader
// needs seeking to reach the directory at the end of the archive.
la_int64_t seekPass(struct archive*, void* data, la_int64_t offset, int whence) {
  auto* pass = static_cast<FilePass*>(data);
  const la_int64_t base =
      whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? pass->position : pass->file->size());
  if (base + offset < 0) return ARCHIVE_FATAL;
  pass->position = base + offset;
  return pass->position;
}

// The callbacks must be set before the open call, which already reads through them to recognize
// the format. The reader keeps the address of `pass`, so the pass must stay in place while the
// reader lives.
int openPass(struct archive* reader, FilePass& pass) {
  archive_read_set_callback_data(reader, &pass);
  archive_read_set_read_callback(reader, readPass);
  archive_read_set_skip_callback(reader, skipPass);
  archive_read_set_seek_callback(reader, seekPass);
  return archive_read_open1(reader);
}

}  // namespace

// Walks the entries in order; `visit(entry, reader)` may read the entry's data.
template <typename Visit>
void Archive::forEachEntry(Visit visit) const {
  FilePass pass(file_.get());  // outlives the reader, which reads through it
  ReaderPtr reader(archive_read_new(), &archive_read_free);
  if (kind_ == Kind::Zip) {
    archive_read_support_format_zip(reader.get());
  } else {
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    // `Tar` takes a plain tar or one compressed with gzip, bzip2 or xz, whichever libarchive
    // recognizes. `TarGz` stays with gzip, and the filter check below also turns away a plain tar.
    if (kind_ == Kind::Tar) {
      archive_read_support_filter_bzip2(reader.get());
      archive_read_support_filter_xz(reader.get());
    }
  }
  auto fail = [&reader](const char* what) {
    const char* detail = archive_error_string(reader.get());
    throw ArchiveError(std::string(what) + ": " + (detail ? detail : "unknown error"));
  };
  // An archive opened from a file has no bytes in memory, and one opened from bytes has no file;
  // `file_` decides which source is read.
  const int opened = file_ ? openPass(reader.get(), pass)
                           : archive_read_open_memory(reader.get(), bytes_.constData(),
                                                      static_cast<size_t>(bytes_.size()));
  if (opened != ARCHIVE_OK) fail("not a readable archive");
  if (kind_ == Kind::TarGz && archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP)
    throw ArchiveError("not a gzip-compressed tar archive");
  archive_entry* header = nullptr;
  for (;;) {
    const int code = archive_read_next_header(reader.get(), &header);
    if (code == ARCHIVE_EOF) break;
    // Warnings are let through because the header is still usable.
    if (code < ARCHIVE_WARN) fail("damaged archive");
    // The header belongs to the reader and is reused for the next entry, so its values are copied
    // out.
    Entry entry;
    entry.name = entryName(header);
    entry.type = entryType(header);
    entry.size = archive_entry_size(header);
    entry.mode = archive_entry_perm(header);
    visit(entry, reader.get());
  }
}

qint64 Archive::totalBudget() const {
  // The allowance grows with the source but stays between floor and ceiling. With an expansion of
  // 100, a floor of 1000 and a ceiling of 50000, a source of 5 bytes may give 1000, one of 200 may
  // give 20000 and one of 900 may give 50000.
  const qint64 expanded = limits_.maxExpansion * sourceSize_;
  return std::min(limits_.maxTotalSize, std::max(limits_.expansionFloor, expanded));
}

Archive Archive::open(const QByteArray& bytes, Kind kind, ArchiveLimits limits) {
  return list(Archive(bytes, kind, limits));
}

Archive Archive::openFile(const QString& path, Kind kind, ArchiveLimits limits) {
  // Opened once and checked as opened: a pipe or a device under the name is refused at
  // once, and nothing put in its place later is read.
  auto file = std::make_shared<QFile>();
  QString reason;
  if (platform::openRegularFile(path, *file, &reason) != platform::OpenResult::Opened)
    throw ArchiveError("can't open " + path.toStdString() + ": " + reason.toStdString());
  const qint64 size = file->size();
  if (size > limits.maxTotalSize)
    throw ArchiveError("archive file is larger than " + std::to_string(limits.maxTotalSize) +
                       " bytes: " + path.toStdString());
  Archive archive({}, kind, limits);
  archive.file_ = std::move(file);
  // Must be set before listing, because the total budget is worked out from it.
  archive.sourceSize_ = size;
  return list(std::move(archive));
}

Archive Archive::list(Archive archive) {
  const ArchiveLimits limits = archive.limits_;
  // What the entries claim, refused before a byte of content is read.
  Budget claims(limits.maxEntrySize, archive.totalBudget());
  archive.forEachEntry([&](const Entry& entry, struct archive*) {
    claims.startEntry(entry.name);
    claims.takeHeader();
    // A negative size is charged as 0 so that it can't give budget back. The real content is
    // counted when it is read.
    claims.take(std::max<qint64>(0, entry.size));
    archive.entries_.push_back(entry);
  });
  return archive;
}

QStringList Archive::names() const {
  QStringList names;
  for (const Entry& entry : entries_) names << entry.name;
  return names;
}

namespace {

// Hands the entry's content to `consume` block by block, each counted first.
template <typename Consume>
void readData(struct archive* reader, Budget& budget, Consume consume) {
  char block[65536];
  for (;;) {
    const la_ssize_t count = archive_read_data(reader, block, sizeof block);
    if (count < 0) {
      const char* detail = archive_error_string(reader);
      throw ArchiveError(std::string("damaged entry: ") + (detail ? detail : "unknown error"));
    }
    if (count == 0) return;
    // Charged before the block is handed on, so the consumer never receives bytes beyond a limit.
    budget.take(count);
    consume(block, static_cast<int>(count));
  }
}

}  // namespace

QByteArray Archive::read(const QString& name) const {
  std::optional<QByteArray> found;
  Budget budget(limits_.maxEntrySize, totalBudget());
  qsizetype wanted = -1;
  // The loop runs on after a match, so the last of several files with one name is chosen, which is
  // also the one extraction writes last.
  for (qsizetype i = 0; i < qsizetype(entries_.size()); ++i)
    if (entries_[i].name == name && entries_[i].type == Entry::Type::File) wanted = i;
  if (wanted < 0) throw ArchiveError("no such file in the archive: " + name.toStdString());
  qsizetype index = -1;
  try {
    forEachEntry([&](const Entry&, struct archive* reader) {
      // Entries are matched by position, relying on each pass to visit them in the order of the
      // listing. Content of the others is not read here and not charged.
      if (++index != wanted) return;
      const Entry& entry = entries_[index];
      budget.startEntry(entry.name);
      QByteArray data;
      // Reserves at most 64 MiB on the strength of the claimed size; beyond that the array grows
      // with the data.
      data.reserve(static_cast<int>(std::clamp<qint64>(entry.size, 0, 1 << 26)));
      readData(reader, budget, [&data](const char* block, int size) { data.append(block, size); });
      found = std::move(data);
    });
  } catch (const std::bad_alloc&) {
    // Turned into an ArchiveError so that callers meet a content too large for memory like other
    // archive failures.
    throw ArchiveError("out of memory reading " + name.toStdString());
  }
  // Reached when this pass ended before the listed position.
  if (!found) throw ArchiveError("no such file in the archive: " + name.toStdString());
  return *found;
}

void Archive::checkEntries() const {
  for (const Entry& entry : entries_) {
    const QString why = refusal(entry);
    if (!why.isEmpty())
      throw ArchiveError(QStringLiteral("refused %1: %2").arg(why, entry.name).toStdString());
  }
}

void Archive::extractAll(const QString& folder) const {
  // Done before the folder is made, so a refused entry anywhere in the listing means nothing is
  // created.
  checkEntries();
  if (!QDir().mkpath(folder)) throw ArchiveError("can't create folder " + folder.toStdString());
  // Resolved once here, because the inside check below compares it with resolved paths.
  const QString root = QFileInfo(folder).canonicalFilePath();
  const QDir target(root);
  Budget budget(limits_.maxEntrySize, totalBudget());

  forEachEntry([&](const Entry& entry, struct archive* reader) {
    const QString relative = QDir::cleanPath(QString(entry.name).replace('\\', '/'));
    if (relative.isEmpty() || relative == QLatin1String(".")) return;
    const QString path = target.filePath(relative);
    const QString parent =
        entry.type == Entry::Type::Folder ? path : QFileInfo(path).absolutePath();
    // A link already lying in the target must not carry the entry, or the folders made
    // for it, elsewhere.
    if (!isInside(existingPartResolved(parent), root))
      throw ArchiveError("refused name that leaves the folder: " + entry.name.toStdString());
    if (!QDir().mkpath(parent)) throw ArchiveError("can't create folder " + parent.toStdString());
    if (entry.type == Entry::Type::Folder) return;
    if (QFileInfo(path).isSymLink())
      throw ArchiveError("refused to write through a link: " + entry.name.toStdString());

    // Written as it is read, so memory holds one block; a failure discards the file. No
    // link below the folder is followed on the way, also one swapped in meanwhile. The
    // volume is flushed once after the last entry, not twice per entry.
    platform::AtomicFile file(path, root, platform::AtomicFile::Durability::SyncedByCaller);
    auto failed = [&](const QString& reason) {
      return ArchiveError("can't write " + path.toStdString() + ": " + reason.toStdString());
    };
    QString reason;
    if (!file.open(&reason)) throw failed(reason);
    // Folder entries have returned by now, so only file content is charged in this pass.
    budget.startEntry(entry.name);
    readData(reader, budget, [&](const char* block, int size) {
      if (file.file().write(block, size) != size) throw failed(file.file().errorString());
    });
    // Set through the open file before the commit, not by name afterwards. A mode of 0 leaves the
    // permissions alone.
    if (entry.mode != 0) file.file().setPermissions(permissionsOf(entry.mode));
    if (!file.commit(&reason)) throw failed(reason);
  });
  // The files were committed without a flush of their own, so this has to follow the last one. An
  // exception in the pass skips it.
  platform::syncVolume(root);
}
