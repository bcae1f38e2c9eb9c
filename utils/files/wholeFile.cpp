/*
 * Loads a file into memory as one byte array, but only if it is a regular file of at most `limit`
 * bytes. The size is checked once before reading and again as bytes arrive, since the file may
 * grow in between. Failure comes back as an empty optional, with the reason in `error` where there
 * is one, or as an exception; an empty file is a success with an empty array. The head reader
 * alone cuts a long file short instead of refusing it.
 */
#include "utils/files/wholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

#include "platform/openFolder.h"
#include "platform/openRegularFile.h"
#include "utils/runtime/log.h"

namespace wholeFile {

namespace {

// Logs the path and returns a reason without it, so callers that show the reason add the path
// themselves.
QString notRegular(const QString& path) {
  klog::warning(QStringLiteral("Not a regular file, not read: ") + path);
  return QStringLiteral("not a regular file");
}

QString tooLarge(const QString& path, qint64 size) {
  klog::warning(QStringLiteral("File of %1 bytes too large, not read: ").arg(size) + path);
  return QStringLiteral("file too large");
}

// The reason `path` is not read whole, or nothing when it can be.
std::optional<QString> refusal(const QString& path, qint64 limit) {
  const QFileInfo info(path);
  if (!info.exists()) return QStringLiteral("No such file or directory");
  if (!info.isFile()) return notRegular(path);
  if (info.size() > limit) return tooLarge(path, info.size());
  return std::nullopt;
}

}  // namespace

// Looks the path up by name without opening it, so the answer can be outdated by the time of a
// read, which checks again. A size equal to `limit` passes.
bool readable(const QString& path, qint64 limit) {
  return !refusal(path, limit);
}

std::optional<QByteArray> read(const QString& path, QString* error, qint64 limit) {
  const auto fail = [&](const QString& reason) -> std::optional<QByteArray> {
    if (error) *error = reason;
    return std::nullopt;
  };
  platform::RegularFile file;
  QString reason;
  switch (file.open(path, &reason)) {
    case platform::OpenResult::Opened: break;
    case platform::OpenResult::NotRegular: return fail(notRegular(path));
    default: return fail(reason);
  }
  if (file.size() > limit) return fail(tooLarge(path, file.size()));
  // The size may change while read: read up to one byte past the limit to see it.
  QByteArray bytes;
  qint64 have = 0;
  // The extra byte tells a file that ended from one that grew: with size 10 and limit 100, 11
  // bytes are asked for and getting 10 ends the loop.
  qint64 capacity = std::min(file.size(), limit) + 1;
  for (;;) {
    bytes.resize(int(capacity));
    const qint64 got = file.read(bytes.data() + have, capacity - have, &reason);
    if (got < 0) return fail(reason);
    if (got == 0) break;
    have += got;
    // Tested before the buffer grows: a full buffer that gets past here holds at most `limit`
    // bytes, so the new capacity is always larger.
    if (have > limit) {
      klog::warning(QStringLiteral("File grew too large while read, not read: ") + path);
      return fail(QStringLiteral("file too large"));
    }
    if (have == capacity)
      capacity = std::min(capacity * 2, limit + 1);
    else if (have == file.size())
      break;  // short of the byte asked past the size it had: the file ends there
  }
  bytes.truncate(int(have));
  return bytes;
}

std::optional<QByteArray> read(QFile& file, const QString& path, QString* error, qint64 limit) {
  const auto fail = [&](const QString& reason) -> std::optional<QByteArray> {
    if (error) *error = reason;
    return std::nullopt;
  };
  if (file.size() > limit) return fail(tooLarge(path, file.size()));
  // The size may change while read: on to one byte past the limit to see it.
  QByteArray bytes = file.read(file.size() + 1);
  while (bytes.size() <= limit && !file.atEnd()) {
    const QByteArray more = file.read(std::min<qint64>(1 << 20, limit + 1 - bytes.size()));
    if (more.isEmpty()) break;
    bytes += more;
  }
  // An empty QByteArray from QFile means either the end or a failure; only the error state tells
  // them apart.
  if (file.error() != QFileDevice::NoError) return fail(file.errorString());
  if (bytes.size() > limit) {
    klog::warning(QStringLiteral("File grew too large while read, not read: ") + path);
    return fail(QStringLiteral("file too large"));
  }
  return bytes;
}

std::optional<QByteArray> readBelow(const QString& path, const QString& root, QString* error,
                                    qint64 limit) {
  const QFileInfo info(path);
  const std::optional<platform::OpenFolder> folder =
      platform::OpenFolder::open(info.path(), error, root);
  QFile file;
  if (!folder) return std::nullopt;
  switch (folder->openFile(info.fileName(), file, error)) {
    case platform::OpenResult::Opened: return read(file, path, error, limit);
    // Called for its log line only; the returned text is dropped.
    case platform::OpenResult::NotRegular: notRegular(path); return std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<QByteArray> readHead(const QString& path, qint64 limit) {
  platform::RegularFile file;
  switch (file.open(path)) {
    case platform::OpenResult::Opened: break;
    case platform::OpenResult::NotRegular: notRegular(path); return std::nullopt;
    default: return std::nullopt;
  }
  // The size is fixed here, so later growth is ignored. The buffer starts uninitialized, so the
  // truncation below must drop whatever a shrunken file didn't fill.
  QByteArray bytes(int(std::min(file.size(), limit)), Qt::Uninitialized);
  qint64 have = 0;
  while (have < bytes.size()) {
    const qint64 got = file.read(bytes.data() + have, bytes.size() - have);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    have += got;
  }
  bytes.truncate(int(have));
  return bytes;
}

QByteArray readOrThrow(const QString& path, qint64 limit) {
  QString error;
  std::optional<QByteArray> bytes = read(path, &error, limit);
  if (!bytes)
    throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(path, error).toStdString());
  return std::move(*bytes);
}

}  // namespace wholeFile
