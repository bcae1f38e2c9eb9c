/*
 * Reads ZIP and gzip-compressed tar archives held in memory through libarchive and writes them out
 * below a folder. Opening makes one pass over the bytes to fill the listing. Reading one file or
 * extracting starts a fresh reader at the first header again, so no read position is kept between
 * calls. Extraction checks the whole listing before its own pass writes anything, and checks each
 * path against the disk as it goes.
 */
#include "utils/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

using ReaderPtr = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

// The hard link test comes first because such an entry can carry the type of a regular file, and
// the switch alone would then report it as one.
Archive::Entry::Type entryType(archive_entry* entry) {
  if (archive_entry_hardlink(entry)) return Archive::Entry::Type::Hardlink;
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG: return Archive::Entry::Type::File;
    case AE_IFDIR: return Archive::Entry::Type::Folder;
    case AE_IFLNK: return Archive::Entry::Type::Symlink;
    default: return Archive::Entry::Type::Other;
  }
}

// Falls back to the stored bytes in the local encoding when there is no UTF-8 form. An entry with
// neither gets an empty name, which extraction skips.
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
  // Catches `C:data.txt` as well as `C:/data.txt`: without a slash the name is still tied to a
  // drive on Windows.
  const bool driveLetter = name.size() >= 2 && name[1] == ':' && name[0].isLetter();
  if (name.startsWith('/') || name.startsWith('\\') || driveLetter)
    return QStringLiteral("absolute name");
  // Backslashes count as separators too, so `a\..\..\b` is refused. Whole steps are compared,
  // which lets a name such as `a..b` through.
  const QStringList steps = QString(name).replace('\\', '/').split('/');
  if (steps.contains(QStringLiteral(".."))) return QStringLiteral("name leaves the folder");
  return {};
}

// Maps the nine Unix permission bits and drops any higher ones. For example, 0750 gives the owner
// everything, the group read and execute, and others nothing.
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

// The added slash keeps `/a/bc` from counting as inside `/a/b`. A folder that already ends in one,
// such as `/`, must not get a second.
bool isInside(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

// Where `path` really leads: its longest existing part with links resolved.
QString existingPartResolved(QString path) {
  while (!QFileInfo::exists(path)) {
    const QString up = QFileInfo(path).absolutePath();
    // At the root the parent equals the path itself, so the walk would never end without this
    // check.
    if (up == path) break;
    path = up;
  }
  return QFileInfo(path).canonicalFilePath();
}

}  // namespace

// Walks the entries in order; `visit(entry, reader)` may read the entry's data.
template <typename Visit>
void Archive::forEachEntry(Visit visit) const {
  ReaderPtr reader(archive_read_new(), &archive_read_free);
  if (kind_ == Kind::Zip) {
    archive_read_support_format_zip(reader.get());
  } else {
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_gzip(reader.get());
  }
  auto fail = [&reader](const char* what) {
    const char* detail = archive_error_string(reader.get());
    throw ArchiveError(std::string(what) + ": " + (detail ? detail : "unknown error"));
  };
  if (archive_read_open_memory(reader.get(), bytes_.constData(),
                               static_cast<size_t>(bytes_.size())) != ARCHIVE_OK)
    fail("not a readable archive");
  // The tar reader also accepts a tar with no compression at all, so the outermost filter has to
  // be checked after opening.
  if (kind_ == Kind::TarGz && archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP)
    throw ArchiveError("not a gzip-compressed tar archive");
  archive_entry* header = nullptr;
  for (;;) {
    const int code = archive_read_next_header(reader.get(), &header);
    if (code == ARCHIVE_EOF) break;
    // A warning still leaves a usable header, so only codes below it end the walk.
    if (code < ARCHIVE_WARN) fail("damaged archive");
    Entry entry;
    entry.name = entryName(header);
    entry.type = entryType(header);
    entry.size = archive_entry_size(header);
    entry.mode = archive_entry_perm(header);
    // The visitor may leave the data unread: the next header call skips whatever remains.
    visit(entry, reader.get());
  }
}

Archive Archive::open(const QByteArray& bytes, Kind kind) {
  Archive archive(bytes, kind);
  archive.forEachEntry(
      [&archive](const Entry& entry, struct archive*) { archive.entries_.push_back(entry); });
  return archive;
}

QStringList Archive::names() const {
  QStringList names;
  for (const Entry& entry : entries_) names << entry.name;
  return names;
}

namespace {

QByteArray readData(struct archive* reader, qint64 sizeHint) {
  QByteArray data;
  // The size is only the archive's claim, so at most 64 MiB is reserved ahead and a negative size
  // reserves nothing. Longer content makes the array grow as it is appended.
  data.reserve(static_cast<int>(std::max<qint64>(0, std::min<qint64>(sizeHint, 1 << 26))));
  char block[65536];
  for (;;) {
    const la_ssize_t count = archive_read_data(reader, block, sizeof block);
    if (count < 0) {
      const char* detail = archive_error_string(reader);
      throw ArchiveError(std::string("damaged entry: ") + (detail ? detail : "unknown error"));
    }
    if (count == 0) return data;
    data.append(block, static_cast<int>(count));
  }
}

}  // namespace

// The first file entry of that name wins. The pass still runs to the end, so damage in a later
// header makes this throw even after a match.
QByteArray Archive::read(const QString& name) const {
  std::optional<QByteArray> found;
  forEachEntry([&](const Entry& entry, struct archive* reader) {
    if (!found && entry.name == name && entry.type == Entry::Type::File)
      found = readData(reader, entry.size);
  });
  if (!found) throw ArchiveError("no such file in the archive: " + name.toStdString());
  return *found;
}

void Archive::extractAll(const QString& folder) const {
  for (const Entry& entry : entries_) {
    // Runs over the full listing before the folder is created, so a refused archive leaves no
    // trace on disk.
    const QString why = refusal(entry);
    if (!why.isEmpty())
      throw ArchiveError(QStringLiteral("refused %1: %2").arg(why, entry.name).toStdString());
  }
  if (!QDir().mkpath(folder)) throw ArchiveError("can't create folder " + folder.toStdString());
  // The inside check compares paths with links resolved, so the root must be resolved as well.
  const QString root = QFileInfo(folder).canonicalFilePath();
  const QDir target(root);

  forEachEntry([&](const Entry& entry, struct archive* reader) {
    // Turns `./a//b` into `a/b`. A name that comes down to nothing or `.` means the target folder
    // itself, which already exists.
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

    // QSaveFile keeps the content in a temporary file until commit, so a damaged entry or a failed
    // write leaves an existing file of that name as it was.
    QSaveFile file(path);
    const QByteArray data = readData(reader, entry.size);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
      throw ArchiveError("can't write " + path.toStdString() + ": " +
                         file.errorString().toStdString());
    // Set after the commit, on the file under its final name. A mode of 0 means the archive kept
    // none, and the default permissions stay.
    if (entry.mode != 0) QFile::setPermissions(path, permissionsOf(entry.mode));
  });
}
