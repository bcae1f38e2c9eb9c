/*
 * Writes a whole file through QSaveFile, so the target is replaced only by the final commit(). A
 * step that fails throws from fail(), which destroys the QSaveFile uncommitted and leaves the old
 * file as it was.
 */
#include "utils/safeWriteFile.h"
#include "utils/safeWriteHook.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason) {
  const QStorageInfo volume(QFileInfo(path).absolutePath());
  // A free space of -1 in the message means that the volume could not be queried.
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
    // A short write continues from `done`; 0 counts as failure, or the loop could spin forever.
    if (written <= 0) return false;
    done += written;
  }
  return true;
}

void safeWriteFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) fail(path, file.errorString());
  if (!writeAll(file, bytes) || !file.flush()) fail(path, file.errorString());
  if (midwayHook()) midwayHook()(path);
  if (!file.commit()) fail(path, file.errorString());
}
