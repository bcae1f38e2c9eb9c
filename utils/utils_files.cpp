#include "utils/utils_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <array>
#include <cstdint>
#include <thread>

#include "platform/file_removal.h"
#include "utils/log.h"
#include "utils/pycompat.h"

namespace utils {
namespace {

FileError fileError(const QString& text) {
  return FileError(text.toStdString());
}

// One removal of a folder and everything inside it. Links inside are removed as links,
// never entered. Entries that can't be removed are passed over so that the next attempt
// has less to do; the first failure is described in `error`.
bool removeTree(const QString& folder, QString* error) {
  const QFileInfoList entries = QDir(folder).entryInfoList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  bool removed = true;
  QString failure;
  for (const QFileInfo& entry : entries) {
    const QString path = entry.filePath();
    bool ok = false;
    if (isLinkExists(path)) {
      ok = platform::removeLink(path, &failure);
    } else if (entry.isDir()) {
      ok = removeTree(path, &failure);
    } else {
      ok = platform::removeFile(path, &failure);
    }
    if (!ok && removed && error) *error = failure;
    removed = removed && ok;
  }
  if (!removed) return false;
  return platform::removeEmptyFolder(folder, error);
}

// Repeats `remove` while `stillThere` holds, at most kRemovalAttempts times, logging each
// failure as "<failedText><path> Retrying..." with its reason.
template <typename StillThere, typename Remove>
bool removeWhileThere(const QString& path, const QString& failedText, StillThere stillThere,
                      Remove remove) {
  auto pause = kFirstRemovalPause;
  for (int attempt = 1; stillThere(); ++attempt) {
    if (attempt > kRemovalAttempts) {
      klog::error(
          QStringLiteral("Gave up removing %1 after %2 attempts").arg(path).arg(kRemovalAttempts));
      return false;
    }
    QString reason;
    if (remove(&reason)) continue;
    klog::write(klog::Level::Error, failedText + path + QStringLiteral(" Retrying..."), reason);
    if (attempt < kRemovalAttempts) {
      std::this_thread::sleep_for(pause);
      pause *= 2;
    }
  }
  return true;
}

// "link/" names the folder that the link points to, so with the separator kept a link
// would be deleted as a folder: its target emptied, the link left. A root ("/", "C:/")
// keeps its separator.
QString withoutTrailingSeparators(const QString& path) {
  QString entry = path;
  const auto isSeparator = [](QChar c) { return c == QLatin1Char('/') || c == QDir::separator(); };
  while (entry.size() > 1 && isSeparator(entry.back()) && !entry.endsWith(QLatin1String(":/")) &&
         !entry.endsWith(QLatin1String(":\\")))
    entry.chop(1);
  return entry;
}

QString extensionOf(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : pycompat::lower(name.mid(dot + 1));
}

// Hands the bytes of the file at `path` to `consume`, a block at a time.
template <typename Consume>
void readBlocks(const QString& path, Consume consume) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw fileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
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

void copyFile(const QString& from, const QString& to) {
  QSaveFile out(to);
  if (!out.open(QIODevice::WriteOnly))
    throw fileError(QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
  readBlocks(from, [&](const QByteArray& block) {
    if (out.write(block) != block.size())
      throw fileError(QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
  });
  // The times go on the new file before it takes the old one's place; the flush comes
  // first so that no later write moves the modification time.
  const QFileInfo source(from);
  if (!out.flush() ||
      !out.setFileTime(source.fileTime(QFileDevice::FileAccessTime), QFileDevice::FileAccessTime) ||
      !out.setFileTime(source.lastModified(), QFileDevice::FileModificationTime) || !out.commit()) {
    throw fileError(QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
  }
  // Set by name: the new file's own permissions are fixed when it replaces the old one.
  // Only the mode bits: the "user" flags tell what this process may do (everything, for
  // an administrator), and Qt would write them back as owner bits.
  constexpr auto kUserFlags = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
  if (!QFile::setPermissions(to, source.permissions() & ~kUserFlags))
    throw fileError(QStringLiteral("Cannot set the permissions of %1").arg(to));
}

// Walks `folder` top-down: its files first, then its subfolders.
void copyFolder(const QString& folder, const QString& target, const QSet<QString>& ignore) {
  const QDir dir(folder);
  if (!dir.exists() || !dir.isReadable()) return;
  const QFileInfoList entries = dir.entryInfoList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  if (!QFileInfo::exists(target) && !QDir().mkdir(target))
    throw fileError(QStringLiteral("Cannot create folder %1").arg(target));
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
    copyFile(entry.filePath(), target + QLatin1Char('/') + entry.fileName());
  }
  for (const QString& name : subfolders)
    copyFolder(folder + QLatin1Char('/') + name, target + QLatin1Char('/') + name, ignore);
}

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

bool delete_file_or_dir(const QString& path) {
  // The messages name the path as given. Only a link is looked up without the trailing
  // separators: "file.txt/" still names nothing.
  const QString link = withoutTrailingSeparators(path);
  const QString entry = isLinkExists(link) ? link : path;
  if (isLinkExists(entry)) {
    return removeWhileThere(
        path, QStringLiteral("Unlinking path failed:"), [&] { return isLinkExists(entry); },
        [&](QString* error) { return platform::removeLink(entry, error); });
  }
  if (QFileInfo(entry).isFile()) {
    return removeWhileThere(
        path, QStringLiteral("Deleting file failed:"), [&] { return QFileInfo(entry).isFile(); },
        [&](QString* error) { return platform::removeFile(entry, error); });
  }
  if (QFileInfo(entry).isDir()) {
    return removeWhileThere(
        path, QStringLiteral("Deleting directory failed:"),
        [&] { return QFileInfo(entry).isDir(); },
        [&](QString* error) { return removeTree(entry, error); });
  }
  return true;
}

const QSet<QString>& defaultIgnoredExtensions() {
  static const QSet<QString> extensions{QStringLiteral("csproj"), QStringLiteral("lock"),
                                        QStringLiteral("ide"),    QStringLiteral("sln"),
                                        QStringLiteral("cs"),     QStringLiteral("config"),
                                        QStringLiteral("user"),   QStringLiteral("svg")};
  return extensions;
}

void copyOrReplaceTree(const QString& src, const QString& dst, const QSet<QString>& ignore) {
  copyFolder(src, dst, ignore);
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
