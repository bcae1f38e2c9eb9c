/*
 * Decides whether deleting a path would take a folder that must stay. formsOf gives each path
 * several comparable texts, and holds matches those of the folder against those of the target,
 * then falls back to file identities. deletionRefusal tests roots, the home folder and the named
 * folders in that order and reports the first hit.
 */
#include "utils/files/protectedFolders.h"

#include <QDir>
#include <QFileInfo>

#include "platform/environment.h"
#include "platform/real_path.h"

namespace {

QString comparable(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The added slash keeps "/a/bc" from counting as inside "/a/b"; a root already ends in one. Case
// is ignored on every system, which can only refuse more.
bool isSameOrInside(const QString& inner, const QString& outer) {
  return inner.compare(outer, Qt::CaseInsensitive) == 0 ||
         inner.startsWith(outer.endsWith('/') ? outer : outer + '/', Qt::CaseInsensitive);
}

// The texts under which a folder is compared: as written (absolute, "." and ".." folded)
// and its real path. The folder to delete also under its parent's real path joined with
// its name: what the deletion removes when that name is a link.
QStringList formsOf(const QString& path, bool asDeleted) {
  const QString written = comparable(path);
  QStringList forms{written};
  if (const auto real = platform::realPath(written, QDir::currentPath()))
    forms << comparable(*real);
  const QFileInfo info(written);
  if (asDeleted && !info.isRoot()) {
    // If "/l" links to "/data", deleting "/l/mods" also gets the form "/data/mods".
    if (const auto parent = platform::realPath(info.path(), QDir::currentPath()))
      forms << comparable(*parent + QLatin1Char('/') + info.fileName());
  }
  forms.removeDuplicates();
  return forms;
}

bool holds(const QStringList& target, const QString& folder) {
  const QStringList forms = formsOf(folder, false);
  for (const QString& outer : target) {
    for (const QString& inner : forms) {
      if (isSameOrInside(inner, outer)) return true;
    }
  }
  // The first form is the path as written, which formsOf puts in front. Without an identity for
  // it, the texts alone decide.
  const auto identity = platform::fileIdentity(target.first());
  if (!identity) return false;
  // Climbs from the folder's real path, or the written one if none was found, until a parent is
  // the target or the root yields itself.
  for (QString current = forms.last();;) {
    if (platform::fileIdentity(current) == identity) return true;
    const QString up = QFileInfo(current).path();
    if (up == current) return false;
    current = up;
  }
}

}  // namespace

bool deletionHolds(const QString& target, const QString& folder) {
  return holds(formsOf(target, true), folder);
}

std::optional<QString> deletionRefusal(const QString& path, const QStringList& protectedFolders,
                                       const QString& home) {
  const QStringList target = formsOf(path, true);
  for (const QString& form : target) {
    // Every form is tested, so a link that resolves to a root is refused too.
    if (QFileInfo(form).isRoot() || QDir(form).isRoot())
      return QStringLiteral("Refusing to delete the root folder %1.").arg(path);
  }
  if (!home.isEmpty() && holds(target, home))
    return QStringLiteral("Refusing to delete %1: it is or holds the home folder.").arg(path);
  for (const QString& folder : protectedFolders) {
    if (!folder.isEmpty() && holds(target, folder))
      return QStringLiteral("Refusing to delete %1: it is or holds %2.").arg(path, folder);
  }
  return std::nullopt;
}

std::optional<QString> deletionRefusal(const QString& path, const QStringList& protectedFolders) {
  return deletionRefusal(path, protectedFolders, platform::userHome());
}
