#include "utils/files/utils_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "platform/atomicFile.h"
#include "platform/fileTimes.h"
#include "platform/file_removal.h"
#include "platform/listFolder.h"
#include "platform/openRegularFile.h"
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

// Hands the bytes of the file at `path` to `consume`, a block at a time.
template <typename Consume>
void readBlocks(const QString& path, Consume consume) {
  QFile file;
  QString reason;
  if (platform::openRegularFile(path, file, &reason) != platform::OpenResult::Opened)
    throw fileError(QStringLiteral("Cannot read %1: %2").arg(path, reason));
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

// Writes the content of `from` into `out` (open for writing, named `to`) and, on request,
// its access and modification times. The flush comes first so that no later write moves
// the modification time.
void writeCopy(QFileDevice& out, const QString& from, const QString& to, bool keepTimes) {
  readBlocks(from, [&](const QByteArray& block) {
    if (!writeAll(out, block))
      throw fileError(QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
  });
  const QFileInfo source(from);
  if (!out.flush() ||
      (keepTimes && (!out.setFileTime(source.fileTime(QFileDevice::FileAccessTime),
                                      QFileDevice::FileAccessTime) ||
                     !out.setFileTime(source.lastModified(), QFileDevice::FileModificationTime))))
    throw fileError(QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
}

// Only the mode bits: the "user" flags tell what this process may do (everything, for an
// administrator), and Qt would write them back as owner bits. Set on the open file, never
// by a name that something could have swapped for a link.
void copyPermissions(const QString& from, QFileDevice& out, const QString& to) {
  constexpr auto kUserFlags = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
  if (!out.setPermissions(QFileInfo(from).permissions() & ~kUserFlags))
    throw fileError(QStringLiteral("Cannot set the permissions of %1").arg(to));
}

// The copy that replaces a file: written beside it and renamed over it, so the old file is
// never left half-written. The times go on the new file before it takes the old one's place.
void replacingCopy(const QString& from, const QString& to, bool keepTimes, const QString& root) {
  platform::AtomicFile out(to, root);
  QString reason;
  if (!out.open(&reason)) throw fileError(QStringLiteral("Cannot write %1: %2").arg(to, reason));
  writeCopy(out.file(), from, to, keepTimes);
  copyPermissions(from, out.file(), to);
  if (!out.commit(&reason)) throw fileError(QStringLiteral("Cannot write %1: %2").arg(to, reason));
}

}  // namespace

void copyFile(const QString& from, const QString& to, bool keepTimes, const QString& root) {
  if (!root.isEmpty() || QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
    replacingCopy(from, to, keepTimes, root);
    return;
  }
  // A new file replaces nothing: it is written in place, without the rename and the sync
  // to disk that a replacement takes, and removed when the copy fails.
  QFile out(to);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    throw fileError(QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
  try {
    writeCopy(out, from, to, keepTimes);
    copyPermissions(from, out, to);
  } catch (...) {
    out.close();
    out.remove();
    throw;
  }
  out.close();
}

namespace {

// The atomic writer writes beside the file, under its name, a dot and six random letters; a copy
// ended by a crash or a kill leaves that temporary behind. Gives the name of the file that
// `entry` would be the temporary of, or nothing.
QString temporaryOf(const QString& entry) {
  constexpr int kSuffix = 7;
  if (entry.size() <= kSuffix || entry.at(entry.size() - kSuffix) != QLatin1Char('.')) return {};
  for (int i = entry.size() - kSuffix + 1; i < entry.size(); ++i) {
    const char16_t c = entry.at(i).unicode();
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return {};
  }
  return entry.left(entry.size() - kSuffix);
}

// True when the file `part` holds the first bytes of the file `whole`, or all of them.
// Both are opened as regular files only, so a pipe or a device under either name (a mod
// ships what it likes) answers false at once instead of blocking or never ending.
bool isBeginningOf(const QString& part, const QString& whole) {
  platform::RegularFile head, full;
  if (head.open(part) != platform::OpenResult::Opened ||
      full.open(whole) != platform::OpenResult::Opened || head.size() > full.size())
    return false;
  constexpr qint64 kBlock = 1 << 20;
  QByteArray headBlock(int(kBlock), Qt::Uninitialized), fullBlock(int(kBlock), Qt::Uninitialized);
  // Compared up to the size `part` had when opened: what it grows by meanwhile counts not.
  for (qint64 left = head.size(); left > 0;) {
    const qint64 got = head.read(headBlock.data(), std::min(left, kBlock));
    if (got <= 0) return false;
    for (qint64 have = 0; have < got;) {
      const qint64 more = full.read(fullBlock.data() + have, got - have);
      if (more <= 0) return false;
      have += more;
    }
    if (std::memcmp(headBlock.constData(), fullBlock.constData(), size_t(got)) != 0) return false;
    left -= got;
  }
  return true;
}

// Removes what earlier, interrupted copies of `copied` (names of files of `folder`) left
// in `target`. Only a temporary that is a beginning of the file it was copying counts:
// a file of the player's that merely looks like one stays.
void removeStaleTemporaries(const QString& folder, const QString& target,
                            const QSet<QString>& sourceNames, const QSet<QString>& copied,
                            const QStringList& targetNames) {
  // Names first: a target that many copies fill is listed often, and few names are
  // temporaries worth a look at the file itself.
  for (const QString& name : targetNames) {
    const QString of = temporaryOf(name);
    if (of.isEmpty() || !copied.contains(of) || sourceNames.contains(name)) continue;
    const QFileInfo entry(target + QLatin1Char('/') + name);
    if (!entry.isFile() || entry.isSymbolicLink() ||
        !isBeginningOf(entry.filePath(), folder + QLatin1Char('/') + of))
      continue;
    if (QFile::remove(entry.filePath()))
      klog::info(QStringLiteral("Removed the temporary file %1 of an interrupted copy")
                     .arg(entry.filePath()));
    else
      klog::warning(QStringLiteral("Cannot remove the temporary file %1").arg(entry.filePath()));
  }
}

// Walks `folder` top-down: its files first, then its subfolders.
void copyFolder(const QString& folder, const QString& target, const QSet<QString>& ignore,
                CaselessTree* caseless, const QString& root) {
  const QDir dir(folder);
  if (!dir.exists() || !dir.isReadable()) return;
  const QFileInfoList entries = dir.entryInfoList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  if (!QFileInfo::exists(target) && !QDir().mkdir(target))
    throw fileError(QStringLiteral("Cannot create folder %1").arg(target));
  const auto targetOf = [&](const QString& name) {
    return caseless ? caseless->child(target, name) : target + QLatin1Char('/') + name;
  };
  QSet<QString> sourceNames, copied;
  for (const QFileInfo& entry : entries) {
    sourceNames.insert(entry.fileName());
    if (!entry.isDir() && !ignore.contains(extensionOf(entry.fileName())))
      copied.insert(entry.fileName());
  }
  // Within one case-folding run a folder is listed once: only an earlier run leaves
  // temporaries behind.
  removeStaleTemporaries(
      folder, target, sourceNames, copied,
      caseless ? caseless->listed(target) : platform::listFolder(target).value_or(QStringList()));
  QStringList subfolders;
  for (const QFileInfo& entry : entries) {
    if (entry.isDir()) {
      // A folder link is neither entered nor copied; a junction counts as a folder.
      if (!entry.isSymbolicLink()) subfolders.append(entry.fileName());
      continue;
    }
    if (ignore.contains(extensionOf(entry.fileName()))) continue;
    if (!entry.isFile() && !entry.isSymbolicLink())
      throw fileError(QStringLiteral("Cannot read %1: not a regular file").arg(entry.filePath()));
    copyFile(entry.filePath(), targetOf(entry.fileName()), true, root);
  }
  for (const QString& name : subfolders)
    copyFolder(folder + QLatin1Char('/') + name, targetOf(name), ignore, caseless, root);
}

// One run of copytree: the failures so far and the folders being walked, by their real
// paths, so that neither the target nor a link back up the tree is entered.
class TreeCopy {
 public:
  explicit TreeCopy(QString target) : target_(std::move(target)) {}

  void folder(const QString& from, const QString& to) {
    inside_.append(QFileInfo(from).canonicalFilePath());
    QString reason;
    const std::optional<QStringList> names = platform::listFolder(from, &reason);
    if (!names) failures.append(QStringLiteral("Cannot list %1: %2").arg(from, reason));
    for (const QString& name : names.value_or(QStringList())) {
      const QString source = pycompat::pathJoin(from, name);
      const QString target = pycompat::pathJoin(to, name);
      const QFileInfo info(source);
      if (!info.isDir()) {
        try {
          copyFile(source, target, true);
        } catch (const FileError& e) {
          failures.append(QString::fromStdString(e.what()));
        }
        continue;
      }
      const QString real = info.canonicalFilePath();
      if (real == target_ || inside_.contains(real)) {
        klog::warning(QStringLiteral("Not copying %1: it is the copy's own target or a folder "
                                     "that the copy is already inside")
                          .arg(source));
        continue;
      }
      if (!QDir().mkdir(target)) {
        failures.append(QStringLiteral("Cannot create folder %1").arg(target));
        continue;
      }
      folder(source, target);
    }
    // The folder's own bits and times go on last: its content would change both.
    constexpr auto kUserFlags =
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    if (!QFile::setPermissions(to, QFileInfo(from).permissions() & ~kUserFlags))
      failures.append(QStringLiteral("Cannot set the permissions of %1").arg(to));
    if (!platform::copyTimes(from, to, &reason))
      failures.append(QStringLiteral("Cannot set the times of %1: %2").arg(to, reason));
    inside_.removeLast();
  }

  QStringList failures;

 private:
  QString target_;
  QStringList inside_;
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
  copyFolder(src, dst, ignore, nullptr, dst);
}

void copyOrReplaceTree(const QString& src, const QString& dst, CaselessTree& caseless,
                       const QSet<QString>& ignore) {
  copyFolder(src, dst, ignore, &caseless, dst);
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

void copytree(const QString& src, const QString& dst) {
  if (QFileInfo::exists(dst) || QFileInfo(dst).isSymLink())
    throw fileError(
        QStringLiteral("Cannot copy %1 to %2: the target already exists").arg(src, dst));
  if (!QDir().mkpath(dst)) throw fileError(QStringLiteral("Cannot create folder %1").arg(dst));
  TreeCopy copy(QFileInfo(dst).canonicalFilePath());
  copy.folder(src, dst);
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

quint32 calculateHash(const QString& path_to_file) {
  quint32 crc = 0;
  readBlocks(path_to_file,
             [&](const QByteArray& block) { crc = crc32c(block.constData(), block.size(), crc); });
  return crc;
}

bool isGraphics(const QString& name) {
  static const QSet<QString> images{
      QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("xcf"),
      QStringLiteral("psd"), QStringLiteral("gif"),  QStringLiteral("dds")};
  return name.contains(QLatin1Char('.')) && images.contains(extensionOf(name));
}

}  // namespace utils
