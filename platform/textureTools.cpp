/*
 * Builds the paths of the outside texture tools and tells which are absent from disk. Each path
 * asks for the folder afresh, so a changed override or working folder takes effect at the next
 * call.
 */
#include "platform/textureTools.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include "platform/executables.h"

namespace platform {
namespace {

// Guards the override text, which is read and written only under this lock.
QMutex overrideMutex;
QString& overrideFolder() {
  static QString folder;
  return folder;
}

}  // namespace

QString textureToolsFolder() {
  {
    QMutexLocker lock(&overrideMutex);
    if (!overrideFolder().isEmpty()) return overrideFolder();
  }
  return QDir::toNativeSeparators(QDir::current().filePath(QStringLiteral("compressors")));
}

void setTextureToolsFolderForTests(const QString& folder) {
  QMutexLocker lock(&overrideMutex);
  overrideFolder() = folder;
}

QString textureToolPath(const QString& tool) {
  return QDir::toNativeSeparators(QDir(textureToolsFolder()).filePath(executableName(tool)));
}

QStringList missingTextureTools() {
  QStringList missing;
  for (const char* tool : {kBc7enc, kTexdiag, kTexconv}) {
    const QString name = QString::fromLatin1(tool);
    if (!QFileInfo(textureToolPath(name)).isFile()) missing.append(executableName(name));
  }
  return missing;
}

}  // namespace platform
