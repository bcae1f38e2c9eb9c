/*
 * Runs the system's mount and umount commands as child processes, tied to the life of an object.
 * The static functions only choose arguments for the private constructor, which records success in
 * mounted_; the destructor unmounts only when that flag is set.
 */
#include "support/mount.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace testsupport {

Mount::Mount(const QString& folder, const QStringList& arguments) : folder_(folder) {
  QProcess mount;
  mount.start(QStringLiteral("mount"), arguments + QStringList{folder});
  // A command that can't start, takes over ten seconds or is refused leaves this false, without an
  // exception.
  mounted_ = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit &&
             mount.exitCode() == 0;
}

Mount Mount::tmpfs(const QString& folder, const QString& size) {
  return Mount(folder, {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                        QStringLiteral("size=") + size, QStringLiteral("tmpfs")});
}

Mount Mount::bind(const QString& source, const QString& folder) {
  return Mount(folder, {QStringLiteral("--bind"), source});
}

Mount Mount::readOnlyBind(const QString& source, const QString& folder) {
  return Mount(folder,
               {QStringLiteral("--bind"), QStringLiteral("-o"), QStringLiteral("ro"), source});
}

Mount::Mount(Mount&& other) noexcept : folder_(other.folder_), mounted_(other.mounted_) {
  // Otherwise the source's destructor would unmount the folder under the new object.
  other.mounted_ = false;
}

void Mount::fillUp() const {
  QFile filler(folder_ + QStringLiteral("/filler"));
  if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
  const QByteArray block(4096, 'f');
  // Ends only on a failed or short write, so the mount needs a size limit.
  while (filler.write(block) == block.size()) {
  }
}

Mount::~Mount() {
  // Lazily, so that a test that still holds something open there can't keep it mounted.
  if (mounted_) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder_});
}

}  // namespace testsupport
