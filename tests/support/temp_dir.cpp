/*
 * Gives a test its own folder on disk and reads back what it holds. Paths given to the TempDir
 * calls are relative to that folder, and the calls return the full path to hand on. A failed write
 * throws, while reading a file that can't be opened yields empty bytes, the same as an empty file.
 */
#include "support/temp_dir.h"

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() : dir_(QDir::tempPath() + QStringLiteral("/kolvanix-t\u00e9st-XXXXXX")) {
  if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
}

QString TempDir::filePath(const QString& relative) const {
  return dir_.filePath(relative);
}

QString TempDir::writeFile(const QString& relative, const QByteArray& content) const {
  const QString full = filePath(relative);
  QDir().mkpath(QFileInfo(full).absolutePath());
  QFile file(full);
  // A parent folder that mkpath could not create also ends here, because the open then fails.
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
    throw std::runtime_error("cannot write " + full.toStdString());
  return full;
}

QString TempDir::makeDir(const QString& relative) const {
  const QString full = filePath(relative);
  QDir().mkpath(full);
  return full;
}

QByteArray readFileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QStringList filesUnder(const QString& root) {
  QStringList files;
  const QDir base(root);
  std::function<void(const QString&)> walk = [&](const QString& folder) {
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                            QDir::NoDotAndDotDot | QDir::System)) {
      // A link to a folder takes the else branch, so a link back to a parent can't make the walk
      // endless.
      if (info.isDir() && !info.isSymLink()) {
        if (QDir(info.filePath()).isEmpty())
          files.append(base.relativeFilePath(info.filePath()) + "/");
        walk(info.filePath());
      } else {
        files.append(base.relativeFilePath(info.filePath()));
      }
    }
  };
  walk(root);
  files.sort();
  return files;
}

}  // namespace testsupport
