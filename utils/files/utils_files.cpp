#include "utils/files/utils_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

#include "platform/atomicFile.h"
#include "platform/diskSync.h"
#include "platform/fileTimes.h"
#include "platform/file_removal.h"
#include "platform/listFolder.h"
#include "platform/openFolder.h"
#include "platform/openRegularFile.h"
#include "platform/rootedFolder.h"
#include "utils/files/safeWriteFile.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"

namespace utils {
namespace {

FileError fileError(const QString& text) {
  return FileError(text.toStdString());
}

// What delete_file_or_dir removes: the path made absolute with "." and ".." folded as
// text before anything is looked up, so that no link in it is followed out through "..".
// "link/" and "link/." name the link itself (removed as a link, its target kept); a file
// so named names nothing.
struct RemovalTarget {
  QString path;
  bool folderOnly = false;
};

RemovalTarget removalTarget(const QString& path) {
  if (path.isEmpty()) return {};
  const QString text = QDir::fromNativeSeparators(path);
  const QString last = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
  const bool folderOnly =
      text.endsWith(QLatin1Char('/')) || last == QLatin1String(".") || last == QLatin1String("..");
  return {QDir::cleanPath(QFileInfo(text).absoluteFilePath()), folderOnly};
}

platform::EntryKind kindOf(const RemovalTarget& target, const QString& root) {
  if (target.path.isEmpty()) return platform::EntryKind::Missing;
  const platform::EntryKind kind = platform::entryKind(target.path, root);
  return target.folderOnly && kind == platform::EntryKind::File ? platform::EntryKind::Missing
                                                                : kind;
}

QString extensionOf(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : pycompat::lower(name.mid(dot + 1));
}

// Hands the bytes of the open file `file` (named `path`) to `consume`, a block at a time.
template <typename Consume>
void readBlocks(QFile& file, const QString& path, Consume consume) {
  constexpr qint64 kBlock = 1 << 20;
  while (!file.atEnd()) {
    const QByteArray block = file.read(kBlock);
    if (block.isEmpty()) {
      if (file.error() == QFileDevice::NoError) break;
      throw fileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    consume(block);
  }
}

void openOrThrow(const QString& path, QFile& file) {
  QString reason;
  if (platform::openRegularFile(path, file, &reason) != platform::OpenResult::Opened)
    throw fileError(QStringLiteral("Cannot read %1: %2").arg(path, reason));
}

// Writes the content of `from` (open, named `fromPath`) into `out` (open for writing, named
// `to`) and, on request, its access and modification times, read from the open file after
// the reading. The flush comes first so that no later write moves the modification time.
void writeCopy(QFileDevice& out, QFile& from, const QString& fromPath, const QString& to,
               bool keepTimes) {
  readBlocks(from, fromPath, [&](const QByteArray& block) {
    if (!writeAll(out, block))
      throw fileError(QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
  });
  if (!out.flush() ||
      (keepTimes &&
       (!out.setFileTime(from.fileTime(QFileDevice::FileAccessTime), QFileDevice::FileAccessTime) ||
        !out.setFileTime(from.fileTime(QFileDevice::FileModificationTime),
                         QFileDevice::FileModificationTime))))
    throw fileError(QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
}

// Only the mode bits: the "user" flags tell what this process may do (everything, for an
// administrator), and Qt would write them back as owner bits. Set on the open file, never
// by a name that something could have swapped for a link.
void copyPermissions(QFile& from, QFileDevice& out, const QString& to) {
  constexpr auto kUserFlags = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
  if (!out.setPermissions(from.permissions() & ~kUserFlags))
    throw fileError(QStringLiteral("Cannot set the permissions of %1").arg(to));
}

// The copy that replaces a file: written beside it and renamed over it, so the old file is
// never left half-written. The times go on the new file before it takes the old one's place.
void replacingCopy(QFile& from, const QString& fromPath, const QString& to, bool keepTimes,
                   const QString& root, platform::AtomicFile::Durability sync) {
  platform::AtomicFile out(to, root, sync);
  QString reason;
  if (!out.open(&reason)) throw fileError(QStringLiteral("Cannot write %1: %2").arg(to, reason));
  writeCopy(out.file(), from, fromPath, to, keepTimes);
  copyPermissions(from, out.file(), to);
  if (!out.commit(&reason)) throw fileError(QStringLiteral("Cannot write %1: %2").arg(to, reason));
}

}  // namespace

void copyFile(QFile& from, const QString& fromPath, const QString& to, bool keepTimes,
              const QString& root, platform::AtomicFile::Durability sync) {
  if (!root.isEmpty() || QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
    replacingCopy(from, fromPath, to, keepTimes, root, sync);
    return;
  }
  // A new file replaces nothing: it is written in place, without the rename and the sync
  // to disk that a replacement takes, and removed when the copy fails.
  QFile out(to);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    throw fileError(QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
  try {
    writeCopy(out, from, fromPath, to, keepTimes);
    copyPermissions(from, out, to);
  } catch (...) {
    out.close();
    out.remove();
    throw;
  }
  out.close();
}

void copyFile(const QString& from, const QString& to, bool keepTimes, const QString& root) {
  QFile in;
  openOrThrow(from, in);
  copyFile(in, from, to, keepTimes, root, platform::AtomicFile::Durability::Synced);
}

namespace {

constexpr auto kDeferred = platform::AtomicFile::Durability::SyncedByCaller;

// The last component of `path`, after either separator.
QString lastName(const QString& path) {
  return path.mid(
      std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
}

// One file of a tree copy into the open folder `into`, as `to`: a new file is made in place
// (never through a link, removed again when the copy fails), one that stands there already
// is replaced through the atomic writer. The caller flushes the volume once at the end.
void copyInto(QFile& from, const QString& fromPath, const platform::OpenFolder& into,
              const QString& to, const QString& root) {
  const QString name = lastName(to);
  QFile out;
  QString reason;
  switch (into.createFile(name, out, &reason)) {
    case platform::CreateResult::Exists:
      return replacingCopy(from, fromPath, to, true, root, kDeferred);
    case platform::CreateResult::Failed:
      throw fileError(QStringLiteral("Cannot write %1").arg(reason));
    case platform::CreateResult::Created: break;
  }
  try {
    writeCopy(out, from, fromPath, to, true);
    copyPermissions(from, out, to);
  } catch (...) {
    out.close();
    into.removeFile(name);
    throw;
  }
  out.close();
}

// The folder `target` of a copy opened below its root.
platform::OpenFolder openTarget(const QString& target, const QString& root) {
  QString reason;
  std::optional<platform::OpenFolder> folder = platform::OpenFolder::open(target, &reason, root);
  if (!folder) throw fileError(QStringLiteral("Cannot write into %1").arg(reason));
  return std::move(*folder);
}

// True when the open file `part` holds the first bytes of the open file `whole`, or all.
bool isBeginningOf(QFile& part, QFile& whole) {
  if (part.size() > whole.size()) return false;
  constexpr qint64 kBlock = 1 << 20;
  while (!part.atEnd()) {
    const QByteArray block = part.read(kBlock);
    if (block.isEmpty() || whole.read(block.size()) != block) return false;
  }
  return true;
}

// The folders of one copyOrReplaceTree: where files go, and below which folder everything
// it makes, writes and removes stays.
struct CopyTarget {
  QSet<QString> ignore;
  CaselessTree* caseless = nullptr;
  QString root;
};

// Removes what earlier, interrupted copies of `copied` (names of files of `source`) left
// in `target`. Only a regular file that is a beginning of the file it was copying counts:
// a file of the player's that merely looks like one stays, and a link or a pipe so named
// is never opened.
void removeStaleTemporaries(const platform::OpenFolder& source,
                            const platform::OpenFolder& targetFolder, const QString& target,
                            const QSet<QString>& sourceNames, const QSet<QString>& copied,
                            const QStringList& targetNames, const CopyTarget& to) {
  // Names first: a target that many copies fill is listed often, and few names are
  // temporaries worth a look at the file itself.
  for (const QString& name : targetNames) {
    const QString of = platform::targetOfTemporary(name);
    if (of.isEmpty() || !copied.contains(of) || sourceNames.contains(name)) continue;
    QFile temporary, original;
    if (targetFolder.openFile(name, temporary, nullptr) != platform::OpenResult::Opened ||
        source.openFile(of, original, nullptr) != platform::OpenResult::Opened ||
        !isBeginningOf(temporary, original))
      continue;
    const QString path = target + QLatin1Char('/') + name;
    QString reason;
    if (platform::removeFile(path, &reason, to.root))
      klog::info(QStringLiteral("Removed the temporary file %1 of an interrupted copy").arg(path));
    else
      klog::warning(QStringLiteral("Cannot remove the temporary file %1: %2").arg(path, reason));
  }
}

// The folder `target` of a copy, made when missing (one level) and opened: relative to
// the open folder `parent` of its walk when there is one, else from the copy's root.
platform::OpenFolder targetFolderOf(const platform::OpenFolder* parent, const QString& target,
                                    const QString& root) {
  QString reason;
  if (parent) {
    const QString name = lastName(target);
    if (!parent->makeFolder(name, &reason))
      throw fileError(QStringLiteral("Cannot create folder %1 %2").arg(target, reason));
    std::optional<platform::OpenFolder> folder = parent->folder(name, &reason);
    if (!folder) throw fileError(QStringLiteral("Cannot write into %1").arg(reason));
    return std::move(*folder);
  }
  const bool made = target == root ? (QFileInfo(target).isDir() || QDir().mkdir(target))
                                   : platform::makeFolder(target, root, &reason);
  if (!made) throw fileError(QStringLiteral("Cannot create folder %1 %2").arg(target, reason));
  return openTarget(target, root);
}

// Walks `source` top-down into `target` (made inside the open `parent`, when given): its
// files first, then its subfolders.
void copyFolder(const platform::OpenFolder& source, const QString& target, const CopyTarget& to,
                const platform::OpenFolder* parent = nullptr) {
  const std::optional<std::vector<platform::FolderEntry>> entries = source.entries(nullptr);
  if (!entries) return;  // a folder that can't be listed is passed over
  const platform::OpenFolder targetFolder = targetFolderOf(parent, target, to.root);
  const auto targetOf = [&](const QString& name) {
    return to.caseless ? to.caseless->child(target, name) : target + QLatin1Char('/') + name;
  };
  QSet<QString> sourceNames, copied;
  for (const platform::FolderEntry& entry : *entries) {
    sourceNames.insert(entry.name);
    if (entry.kind == platform::NodeKind::File && !to.ignore.contains(extensionOf(entry.name)))
      copied.insert(entry.name);
  }
  // Within one case-folding run a folder is listed once: only an earlier run leaves
  // temporaries behind.
  removeStaleTemporaries(source, targetFolder, target, sourceNames, copied,
                         to.caseless ? to.caseless->listed(target)
                                     : platform::listFolder(target).value_or(QStringList()),
                         to);
  QStringList subfolders;
  for (const platform::FolderEntry& entry : *entries) {
    const QString path = source.path() + QLatin1Char('/') + entry.name;
    if (entry.kind == platform::NodeKind::Other) {
      logSkippedEntry(path);
    } else if (entry.kind == platform::NodeKind::Folder) {
      subfolders.append(entry.name);
    } else if (copied.contains(entry.name)) {
      QFile file;
      QString reason;
      const platform::OpenResult opened = source.openFile(entry.name, file, &reason);
      if (opened == platform::OpenResult::NotRegular) {
        logSkippedEntry(path);  // swapped since it was listed
        continue;
      }
      if (opened != platform::OpenResult::Opened)
        throw fileError(QStringLiteral("Cannot read %1").arg(reason));
      copyInto(file, path, targetFolder, targetOf(entry.name), to.root);
    }
  }
  for (const QString& name : subfolders) {
    const std::optional<platform::OpenFolder> folder = source.folder(name, nullptr);
    if (!folder) {
      logSkippedEntry(source.path() + QLatin1Char('/') + name);
      continue;
    }
    copyFolder(*folder, targetOf(name), to, &targetFolder);
  }
}

// One run of copytree: the failures so far and the target, which a `src` holding it must
// not copy into itself.
class TreeCopy {
 public:
  TreeCopy(QString root, std::optional<platform::OpenFolder> target)
      : root_(std::move(root)), target_(std::move(target)) {}

  void folder(const platform::OpenFolder& from, const QString& to) {
    QString reason;
    const std::optional<platform::OpenFolder> into = platform::OpenFolder::open(to, &reason, root_);
    if (!into) return failures.append(QStringLiteral("Cannot write into %1").arg(reason));
    const std::optional<std::vector<platform::FolderEntry>> entries = from.entries(&reason);
    if (!entries) failures.append(QStringLiteral("Cannot list %1").arg(reason));
    for (const platform::FolderEntry& entry :
         entries.value_or(std::vector<platform::FolderEntry>())) {
      const QString source = pycompat::pathJoin(from.path(), entry.name);
      const QString target = pycompat::pathJoin(to, entry.name);
      if (entry.kind == platform::NodeKind::Other) {
        logSkippedEntry(source);
      } else if (entry.kind == platform::NodeKind::File) {
        file(from, *into, entry.name, source, target);
      } else if (std::optional<platform::OpenFolder> inner = from.folder(entry.name, &reason)) {
        subfolder(*inner, target);
      } else {
        logSkippedEntry(source);  // swapped since it was listed
      }
    }
    // The folder's own bits and times go on last: its content would change both.
    constexpr auto kUserFlags =
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    if (!QFile::setPermissions(to, QFileInfo(from.path()).permissions() & ~kUserFlags))
      failures.append(QStringLiteral("Cannot set the permissions of %1").arg(to));
    if (!platform::copyTimes(from.path(), to, &reason))
      failures.append(QStringLiteral("Cannot set the times of %1: %2").arg(to, reason));
  }

  QStringList failures;

 private:
  void file(const platform::OpenFolder& from, const platform::OpenFolder& into, const QString& name,
            const QString& source, const QString& target) {
    QFile in;
    QString reason;
    const platform::OpenResult opened = from.openFile(name, in, &reason);
    if (opened == platform::OpenResult::NotRegular) return logSkippedEntry(source);
    if (opened != platform::OpenResult::Opened)
      return failures.append(QStringLiteral("Cannot read %1").arg(reason));
    try {
      copyInto(in, source, into, target, root_);
    } catch (const FileError& e) {
      failures.append(QString::fromStdString(e.what()));
    }
  }

  void subfolder(const platform::OpenFolder& from, const QString& target) {
    if (target_ && from.sameAs(*target_)) {
      klog::warning(QStringLiteral("Not copying %1: it is the copy's own target").arg(from.path()));
      return;
    }
    QString reason;
    if (!platform::makeFolder(target, root_, &reason))
      return failures.append(QStringLiteral("Cannot create folder %1: %2").arg(target, reason));
    folder(from, target);
  }

  QString root_;
  std::optional<platform::OpenFolder> target_;
};

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// Slicing-by-8 tables of the reflected Castagnoli polynomial.
constexpr CrcTables makeCrcTables() {
  constexpr std::uint32_t kPolynomial = 0x82F63B78u;
  CrcTables tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1u) ? kPolynomial : 0u);
    tables[0][byte] = crc;
  }
  for (std::size_t byte = 0; byte < 256; ++byte) {
    for (std::size_t slice = 1; slice < 8; ++slice) {
      const std::uint32_t previous = tables[slice - 1][byte];
      tables[slice][byte] = (previous >> 8) ^ tables[0][previous & 0xFFu];
    }
  }
  return tables;
}

constexpr CrcTables kCrcTables = makeCrcTables();

}  // namespace

void logSkippedEntry(const QString& path) {
  klog::warning(QStringLiteral("Not copying %1: a link or a special file").arg(path));
}

bool isLinkExists(const QString& path) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  return info.isSymbolicLink() || info.isJunction();
}

QString folderHolding(const QString& path) {
  return QFileInfo(removalTarget(path).path).path();
}

bool delete_file_or_dir(const QString& path, const QString& root) {
  // Each attempt removes what is there at that moment, so an entry swapped for another
  // kind between attempts is removed too and never reported gone while it is there. The
  // messages name the path as given.
  const RemovalTarget target = removalTarget(path);
  auto pause = kFirstRemovalPause;
  for (int attempt = 1;; ++attempt) {
    const platform::EntryKind kind = kindOf(target, root);
    if (kind == platform::EntryKind::Missing) return true;
    if (attempt > kRemovalAttempts) {
      klog::error(
          QStringLiteral("Gave up removing %1 after %2 attempts").arg(path).arg(kRemovalAttempts));
      return false;
    }
    QString reason;
    QString failed;
    bool removed = false;
    switch (kind) {
      case platform::EntryKind::Link:
        removed = platform::removeLink(target.path, &reason, root);
        failed = QStringLiteral("Unlinking path failed:");
        break;
      case platform::EntryKind::File:
        removed = platform::removeFile(target.path, &reason, root);
        failed = QStringLiteral("Deleting file failed:");
        break;
      default:
        removed = platform::removeTree(target.path, &reason, root);
        failed = QStringLiteral("Deleting directory failed:");
        break;
    }
    if (removed) continue;
    klog::write(klog::Level::Error, failed + path + QStringLiteral(" Retrying..."), reason);
    if (attempt < kRemovalAttempts) {
      std::this_thread::sleep_for(pause);
      pause *= 2;
    }
  }
}

const QSet<QString>& defaultIgnoredExtensions() {
  static const QSet<QString> extensions{QStringLiteral("csproj"), QStringLiteral("lock"),
                                        QStringLiteral("ide"),    QStringLiteral("sln"),
                                        QStringLiteral("cs"),     QStringLiteral("config"),
                                        QStringLiteral("user"),   QStringLiteral("svg")};
  return extensions;
}

void copyOrReplaceTree(const QString& src, const QString& dst, const QSet<QString>& ignore) {
  const std::optional<platform::OpenFolder> source = platform::OpenFolder::open(src, nullptr);
  if (!source) return;  // nothing to copy from
  copyFolder(*source, dst, CopyTarget{ignore, nullptr, dst});
  platform::syncVolume(dst);
}

void copyOrReplaceTree(const platform::OpenFolder& src, const QString& dst, CaselessTree& caseless,
                       const QString& root, const QSet<QString>& ignore) {
  copyFolder(src, dst, CopyTarget{ignore, &caseless, root});
}

QHash<QString, CaselessTree::Folder>::iterator CaselessTree::folder(const QString& path) {
  auto known = folders_.find(path);
  if (known != folders_.end()) return known;
  Folder folder;
  folder.listed = platform::listFolder(path).value_or(QStringList());
  for (const QString& entry : folder.listed) folder.names.insert(entry.toCaseFolded(), entry);
  return folders_.insert(path, folder);
}

const QStringList& CaselessTree::listed(const QString& path) {
  return folder(path)->listed;
}

QString CaselessTree::child(const QString& path, const QString& name) {
  const auto known = folder(path);
  const QString folded = name.toCaseFolded();
  auto spelling = known->names.constFind(folded);
  // The first spelling written wins over later ones in another letter case.
  if (spelling == known->names.constEnd()) spelling = known->names.insert(folded, name);
  return pycompat::pathJoin(path, *spelling);
}

QString caselessPath(const QString& root, const QString& relative) {
  QString path = root;
  for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".") || part == QLatin1String("..")) {
      path = pycompat::pathJoin(path, part);
      continue;
    }
    path = CaselessTree().child(path, part);
  }
  return path;
}

void copytree(const QString& src, const QString& dst, TreeSync sync) {
  if (QFileInfo::exists(dst) || QFileInfo(dst).isSymLink())
    throw fileError(
        QStringLiteral("Cannot copy %1 to %2: the target already exists").arg(src, dst));
  if (!QDir().mkpath(dst)) throw fileError(QStringLiteral("Cannot create folder %1").arg(dst));
  QString reason;
  const std::optional<platform::OpenFolder> source = platform::OpenFolder::open(src, &reason);
  TreeCopy copy(dst, platform::OpenFolder::open(dst, nullptr));
  if (source)
    copy.folder(*source, dst);
  else
    copy.failures.append(QStringLiteral("Cannot list %1").arg(reason));
  if (sync == TreeSync::AtEnd) platform::syncVolume(dst);
  if (!copy.failures.isEmpty())
    throw fileError(QStringLiteral("Copying %1 to %2 failed:\n").arg(src, dst) +
                    copy.failures.join(QLatin1Char('\n')));
}

quint32 crc32c(const char* data, qsizetype size, quint32 crc) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  std::uint32_t value = ~crc;
  const auto& t = kCrcTables;
  while (size >= 8) {
    // Little-endian assembly keeps the result independent of the machine's byte order.
    const std::uint32_t low =
        value ^ (std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                 std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
    value = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    bytes += 8;
    size -= 8;
  }
  while (size-- > 0) value = (value >> 8) ^ t[0][(value ^ *bytes++) & 0xFF];
  return ~value;
}

quint32 calculateHash(QFile& file, const QString& path) {
  quint32 crc = 0;
  readBlocks(file, path,
             [&](const QByteArray& block) { crc = crc32c(block.constData(), block.size(), crc); });
  return crc;
}

quint32 calculateHash(const QString& path_to_file) {
  QFile file;
  openOrThrow(path_to_file, file);
  return calculateHash(file, path_to_file);
}

bool isGraphics(const QString& name) {
  static const QSet<QString> images{
      QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("xcf"),
      QStringLiteral("psd"), QStringLiteral("gif"),  QStringLiteral("dds")};
  return name.contains(QLatin1Char('.')) && images.contains(extensionOf(name));
}

}  // namespace utils
