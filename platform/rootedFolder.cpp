/*
 * Makes and removes folders below a root by acting on the opened parent instead of on the full
 * path. inParent opens that parent from the root and runs the caller's step on it; makeFolders
 * goes down from the root and calls makeFolder for each level.
 */
#include "platform/rootedFolder.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

#include "platform/openFolder.h"

namespace platform {
namespace {

QString clean(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Opens the folder that holds `path` from `root` and hands it with the entry's name to
// `step`.
template <typename Step>
bool inParent(const QString& path, const QString& root, QString* error, Step step) {
  // Cleaning drops a trailing slash, which would leave the name empty: /r/a/ gives the parent /r
  // and the name a.
  const QFileInfo entry(clean(path));
  const std::optional<OpenFolder> parent = OpenFolder::open(entry.path(), error, root);
  return parent && step(*parent, entry.fileName());
}

}  // namespace

bool makeFolder(const QString& path, const QString& root, QString* error) {
  return inParent(path, root, error, [error](const OpenFolder& parent, const QString& name) {
    return parent.makeFolder(name, error);
  });
}

bool makeFolders(const QString& path, const QString& root, QString* error) {
  const QString top = clean(root);
  const QString target = clean(path);
  if (!QFileInfo(top).isDir() && !QDir().mkpath(top)) {
    if (error) *error = QStringLiteral("Cannot create folder %1").arg(top);
    return false;
  }
  if (target == top) return true;
  // The added slash keeps /a/bc from passing as inside /a/b; the root "/" already ends in one.
  if (!target.startsWith(top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/'))) {
    if (error) *error = QStringLiteral("%1 is not inside %2").arg(path, root);
    return false;
  }
  QString folder = top;
  for (const QString& part : target.mid(top.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    folder = QDir(folder).filePath(part);
    // For /r and /r/a/b this makes /r/a, then /r/a/b, so the parent is there before its child. A
    // failure leaves the levels already made in place.
    if (!makeFolder(folder, top, error)) return false;
  }
  return true;
}

bool removeEmptyFolder(const QString& path, const QString& root, QString* error) {
  return inParent(path, root, error, [error](const OpenFolder& parent, const QString& name) {
    return parent.removeEmptyFolder(name, error);
  });
}

}  // namespace platform
