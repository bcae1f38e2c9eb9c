/*
 * Fills a temporary file, flushes it, runs the test hook if one is set and only then commits it
 * over the target. Each failed step throws through fail, so a write or flush error never reaches
 * the commit.
 */
#include "utils/files/safeWriteFile.h"
#include "utils/files/safeWriteHook.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <stdexcept>

#include "platform/atomicFile.h"

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason) {
  const QStorageInfo volume(QFileInfo(path).absolutePath());
  // -1 in the message means the volume could not be determined.
  const qint64 freeBytes = volume.isValid() ? volume.bytesAvailable() : -1;
  throw std::runtime_error(QStringLiteral("cannot write %1: %2 (free space: %3 bytes)")
                               .arg(path, reason)
                               .arg(freeBytes)
                               .toStdString());
}

std::function<void(const QString&)>& midwayHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

}  // namespace

void setSafeWriteHookForTests(std::function<void(const QString& path)> hook) {
  midwayHook() = std::move(hook);
}

bool writeAll(QFileDevice& file, const QByteArray& bytes) {
  for (qint64 done = 0; done < bytes.size();) {
    const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
    // Zero counts as failure too, or the loop would never end. Empty `bytes` succeed without a
    // write.
    if (written <= 0) return false;
    done += written;
  }
  return true;
}

void safeWriteFile(const QString& path, const QByteArray& bytes, const QString& root) {
  platform::AtomicFile file(path, root);
  QString reason;
  if (!file.open(&reason)) fail(path, reason);
  // errorString is read while the file is still open, so the message carries the system's reason.
  if (!writeAll(file.file(), bytes) || !file.file().flush()) fail(path, file.file().errorString());
  if (midwayHook()) midwayHook()(path);
  if (!file.commit(&reason)) fail(path, reason);
}
