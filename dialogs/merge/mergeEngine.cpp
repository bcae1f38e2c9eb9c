/*
 * Turns a list of active mods into one merged mod folder. Folder selection comes first:
 * foldersToMerge gives each mod, keyed by its path, an ordered list of load folders, and
 * mergeContent then walks the same mods and looks their lists up by that key. A single
 * ContentMerge carries the state of the run, so assembly contents already copied are remembered
 * across mods while renamed assemblies are remembered per mod. Failed steps surface as MergeError,
 * and nothing here rolls back what was copied before. The descriptor text and the check of the
 * target folder are independent of that run.
 */
#include "dialogs/merge/mergeEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <initializer_list>

#include "dialogs/merge/giveMeDllNames.h"
#include "platform/diskSync.h"
#include "platform/environment.h"
#include "platform/file_removal.h"
#include "platform/listFolder.h"
#include "platform/openFolder.h"
#include "platform/rootedFolder.h"
#include "utils/files/utils_files.h"
#include "utils/markup/soup.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"
#include "utils/text/utils_text.h"

namespace merging {
namespace {

const QString kDefaultAuthor =
    QStringLiteral("Packed by: UNKNOWN, Included mods created by their original authors");

platform::OpenFolder openOrThrow(const QString& folder, const QString& root) {
  QString reason;
  std::optional<platform::OpenFolder> opened = platform::OpenFolder::open(folder, &reason, root);
  if (!opened) throw MergeError(QStringLiteral("Cannot list %1").arg(reason).toStdString());
  return std::move(*opened);
}

// Opens the child by name through the parent that is already open, so the walk doesn't start again
// from a path.
platform::OpenFolder folderOrThrow(const platform::OpenFolder& parent, const QString& name) {
  QString reason;
  std::optional<platform::OpenFolder> opened = parent.folder(name, &reason);
  if (!opened) throw MergeError(QStringLiteral("Cannot list %1").arg(reason).toStdString());
  return std::move(*opened);
}

// A failed listing throws instead of looking like an empty folder; removeEmptyFolders relies on
// this, since it deletes what lists as empty.
std::vector<platform::FolderEntry> entriesOrThrow(const platform::OpenFolder& folder) {
  QString reason;
  std::optional<std::vector<platform::FolderEntry>> entries = folder.entries(&reason);
  if (!entries) throw MergeError(QStringLiteral("Cannot list %1").arg(reason).toStdString());
  return std::move(*entries);
}

QStringList listOrThrow(const QString& folder) {
  QString reason;
  std::optional<QStringList> names = platform::listFolder(folder, &reason);
  if (!names)
    throw MergeError(QStringLiteral("Cannot list %1: %2").arg(folder, reason).toStdString());
  return *names;
}

// A case-sensitive substring test: callers pass the name in lower case, and "patch" also catches
// "patches".
bool containsAny(const QString& name, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](const char* word) { return name.contains(QLatin1String(word)); });
}

// `path` with a trailing separator, so that a prefix test stops at a component.
QString asPrefix(const QString& path) {
  // Joining an empty last part adds the separator: "/mods/a" becomes "/mods/a/", which "/mods/ab"
  // doesn't start with.
  return pycompat::pathJoin(path, QString());
}

// Both paths are normalised as text first, so "/mods/a/../b" is compared as "/mods/b" and doesn't
// lie within "/mods/a". The base itself counts as within.
bool liesWithin(const QString& folder, const QString& base) {
  const QString cleanFolder = pycompat::normpath(folder);
  const QString cleanBase = pycompat::normpath(base);
  return cleanFolder == cleanBase || cleanFolder.startsWith(asPrefix(cleanBase));
}

// The folder of a LoadFolders.xml entry under a version element: the entry's pieces
// between slashes (either kind, as on Windows) joined to the mod's folder.
QString versionEntryFolder(const QString& modPath, const QString& text) {
  // Empty pieces are skipped, so "/1.2/" adds just "1.2" below the mod. A ".." piece stays in the
  // path and is left to liesWithin in the caller.
  QStringList parts{modPath};
  for (const QString& piece :
       text.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts))
    parts.append(piece);
  return pycompat::pathJoin(parts);
}

// The same without a version element: normalised as a path first.
QString plainEntryFolder(const QString& modPath, QString text) {
  // Normalising folds inner dots, so "1.1\..\Common" ends as "Common"; a leading ".." can't be
  // folded and is left to liesWithin in the caller.
  text.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return pycompat::pathJoin(modPath, pycompat::normpath(text));
}

// An exact spelling wins over other spellings; failing that, the first name in listing order that
// matches without regard to case is taken. No match sends foldersToMerge to selectByVersion.
std::optional<QString> loadFoldersFile(const QString& modPath, const QStringList& names) {
  const QString wanted = QStringLiteral("LoadFolders.xml");
  if (names.contains(wanted)) return pycompat::pathJoin(modPath, wanted);
  for (const QString& name : names) {
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return pycompat::pathJoin(modPath, name);
  }
  return std::nullopt;
}

// Appends the folders in the order of the file's entries, which is the order ContentMerge::mod
// later loads them in. The ids in packageIds must be in lower case, as the conditions are lowered
// before the lookup.
void selectFromLoadFolders(const ActiveMod& mod, const QString& file, const QString& gameVersion,
                           const QSet<QString>& packageIds, QStringList& list) {
  const soup::DocumentPtr doc = soup::xml(file);
  if (!doc) throw MergeError(QStringLiteral("Cannot read %1").arg(file).toStdString());
  // For game version "1.2" the element is "v1.2". Without such an element, every li of the whole
  // document is considered.
  const soup::ElementPtr version = doc->find(QStringLiteral("v") + gameVersion);
  const auto entries =
      version ? version->findAll(QStringLiteral("li")) : doc->findAll(QStringLiteral("li"));
  for (const soup::ElementPtr& entry : entries) {
    // An entry without IfModActive falls back to the mod's own id. That id is in packageIds,
    // because foldersToMerge collects the ids of all mods, so the entry counts as unconditional.
    const QString required = pycompat::lower(entry->get(u"IfModActive").value_or(mod.packageId));
    const QString excluded = pycompat::lower(entry->get(u"IfModNotActive").value_or(QString()));
    const QString text = entry->text(true);
    if (text.isEmpty()) continue;
    if (text == QLatin1String("/")) {
      list.append(mod.path);
      continue;
    }
    if (!packageIds.contains(required) || packageIds.contains(excluded)) continue;
    const QString folder =
        version ? versionEntryFolder(mod.path, text) : plainEntryFolder(mod.path, text);
    // An entry such as "../Other" that leads out of the mod is dropped without a message; one that
    // leads back to the mod's own folder passes.
    if (liesWithin(folder, mod.path)) list.append(folder);
  }
}

// The choice for a mod without a LoadFolders.xml: the nearest version folder, then each Common
// folder, then the mod folder itself. ContentMerge::mod loads them in that order.
void selectByVersion(const ActiveMod& mod, const QStringList& names, const QString& gameVersion,
                     QStringList& list) {
  QStringList versions;
  QStringList commons;
  for (const QString& name : names) {
    // A folder counts as a version when its whole name parses as a number: "1.1" does, "v1.1"
    // doesn't. The disk is asked only about names that pass one of the two tests.
    const bool version = pycompat::parseFloat(name).has_value();
    const bool common = pycompat::lower(name) == QLatin1String("common");
    if ((version || common) && QFileInfo(pycompat::pathJoin(mod.path, name)).isDir())
      (version ? versions : commons).append(name);
  }
  if (!versions.isEmpty()) {
    // Equally near folders: the first name in code-point order wins.
    std::sort(versions.begin(), versions.end(), pycompat::codePointLess);
    // The game version is parsed only when there are version folders to compare it with; the
    // failure is turned into the MergeError that the other steps throw.
    try {
      list.append(pycompat::pathJoin(mod.path, utils::closestNum(versions, gameVersion)));
    } catch (const std::invalid_argument&) {
      throw MergeError(
          QStringLiteral("The game version \"%1\" is not a number").arg(gameVersion).toStdString());
    }
  }
  for (const QString& name : commons) list.append(pycompat::pathJoin(mod.path, name));
  list.append(mod.path);
}

// One run of mergeContent.
class ContentMerge {
 public:
  // Only toFolder is copied. The selection, the name source and the language callback are held by
  // reference and must outlive the run.
  ContentMerge(const QString& toFolder, const FolderSelection& folders, GiveMeDllNames& dllNames,
               const LanguageMerge& languages)
      : toFolder_(toFolder), folders_(folders), dllNames_(dllNames), languages_(languages) {}

  // The assembly names start afresh for each mod, so a "Foo.dll" of two mods gets two new names,
  // while hashes_ and lastCopy_ carry over from mod to mod. A mod without a selection gets an
  // empty list and merges nothing.
  void mod(const ActiveMod& mod) {
    existedAssemblies_.clear();
    const QStringList& list = folders_.at(mod.path);
    for (const QString& folder : list) loadFolder(mod, folder, list);
  }

 private:
  // The load folder as it stands on disk, its components under the mod's folder
  // spelled as they exist.
  static QString onDisk(const QString& modPath, const QString& folder) {
    // The mod folder itself lacks the trailing separator of the prefix, so it is returned
    // unchanged. For "/mods/a/common" only "common" is looked up on disk, which can give
    // "/mods/a/Common".
    if (!folder.startsWith(asPrefix(modPath))) return folder;
    return utils::caselessPath(modPath,
                               QDir::fromNativeSeparators(folder.mid(asPrefix(modPath).size())));
  }

  // Sorts the direct subfolders of one load folder by name: assemblies are renamed, Common is
  // opened one level further, languages go to the callback, and the remaining ones are copied
  // whole.
  void loadFolder(const ActiveMod& mod, const QString& folder, const QStringList& list) {
    const QString real = onDisk(mod.path, folder);
    if (!QFileInfo::exists(real)) {
      klog::warning(
          QStringLiteral("Load folder %1 does not exist; nothing merged from it").arg(folder));
      return;
    }
    // Opened from the mod's folder without following a link: a load folder that is a link
    // would bring in whatever it points to.
    if (real != mod.path && platform::entryKind(real, mod.path) == platform::EntryKind::Link) {
      utils::logSkippedEntry(real);
      return;
    }
    const platform::OpenFolder load = openOrThrow(real, mod.path);
    for (const platform::FolderEntry& entry : entriesOrThrow(load)) {
      const QString& name = entry.name;
      const QString source = pycompat::pathJoin(real, name);
      if (entry.kind == platform::NodeKind::Other) {
        utils::logSkippedEntry(source);
        continue;
      }
      // Plain files lying directly in a load folder are not merged.
      if (entry.kind != platform::NodeKind::Folder) continue;
      const QString n = pycompat::lower(name);
      // Names holding one of these words are never copied as a tree. Only the exact names tested
      // below are handled, so "About", "Defs" and "Patches" match no branch and stay out.
      if (!containsAny(n, {"about", "defs", "patch", "assemblies", "common", "languages"})) {
        // A listed folder is walked as a load folder of its own.
        if (!list.contains(pycompat::pathJoin(folder, name))) copyTree(load, name);
      } else if (n == QLatin1String("assemblies")) {
        assemblies(folderOrThrow(load, name), tree_.child(toFolder_, name));
      } else if (n == QLatin1String("common")) {
        common(folderOrThrow(load, name));
      } else if (n == QLatin1String("languages")) {
        languages_(source, name, mod.path, toFolder_);
        lastCopy_.clear();  // the language merge writes where it sees fit
      }
    }
  }

  void copyTree(const platform::OpenFolder& parent, const QString& name) {
    // With both "/m/Common" and "/m" listed, "/m/Common/Textures" comes up twice for the same
    // target. The second copy is skipped unless another tree was copied there in between, as that
    // replaced the entry in lastCopy_.
    const QString target = tree_.child(toFolder_, name);
    const QString source = pycompat::pathJoin(parent.path(), name);
    // A Common folder is met twice; copying the same tree again over a target that
    // nothing else wrote into since would change nothing.
    if (lastCopy_.value(target) == source) return;
    utils::copyOrReplaceTree(folderOrThrow(parent, name), target, tree_, toFolder_);
    lastCopy_.insert(target, source);
  }

  // Handles a Common folder found inside a load folder. A folder named exactly "assemblies" is
  // renamed file by file; others with "assemblies", "defs" or "patch" in the name are left out,
  // and the rest are copied whole.
  void common(const platform::OpenFolder& folder) {
    for (const platform::FolderEntry& entry : entriesOrThrow(folder)) {
      const QString n = pycompat::lower(entry.name);
      if (entry.kind == platform::NodeKind::Other) {
        utils::logSkippedEntry(pycompat::pathJoin(folder.path(), entry.name));
      } else if (entry.kind != platform::NodeKind::Folder) {
        // A plain file copies nothing: the tree copy finds no folder to walk.
      } else if (!containsAny(n, {"assemblies", "defs", "patch"})) {
        copyTree(folder, entry.name);
      } else if (n == QLatin1String("assemblies")) {
        assemblies(folderOrThrow(folder, entry.name), tree_.child(toFolder_, entry.name));
      }
    }
  }

  // Copies the DLLs of one folder under new names, dropping contents the run has copied before.
  // The target is made even when no DLL follows; removeEmptyFolders takes it away again if it
  // stays empty.
  void assemblies(const platform::OpenFolder& source, const QString& target) {
    QString reason;
    if (!platform::makeFolders(target, toFolder_, &reason))
      throw MergeError(
          QStringLiteral("Cannot create folder %1: %2").arg(target, reason).toStdString());
    std::vector<platform::FolderEntry> entries = entriesOrThrow(source);
    // The order decides which file gets which name from dllNames_ and which of two equal files is
    // kept, so it must not depend on how the file system lists them.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return pycompat::codePointLess(a.name, b.name); });
    for (const platform::FolderEntry& entry : entries) {
      const QString& name = entry.name;
      const QString file = pycompat::pathJoin(source.path(), name);
      const QString n = pycompat::lower(name);
      if (!n.endsWith(QLatin1String(".dll")) || n.contains(QLatin1String("hugslibchecker")))
        continue;
      if (entry.kind == platform::NodeKind::Folder) continue;
      QFile in;
      // The kind is tested twice: the listing rules out most special entries unopened, and opening
      // reports one that turns out not to be a regular file.
      if (entry.kind != platform::NodeKind::File ||
          source.openFile(name, in, &reason) == platform::OpenResult::NotRegular) {
        utils::logSkippedEntry(file);
        continue;
      }
      // A special file has been skipped by now, so a file still not open is a real read failure
      // and ends the merge.
      if (!in.isOpen())
        throw MergeError(QStringLiteral("Cannot read %1").arg(reason).toStdString());
      const quint32 hash = utils::calculateHash(in, file);
      // The first copy wins: a DLL with a content hash already seen in this run, from this mod or
      // an earlier one, is left out whatever its name.
      if (hashes_.contains(hash)) continue;
      hashes_.insert(hash);
      auto known = existedAssemblies_.constFind(name);
      if (known == existedAssemblies_.constEnd()) {
        // Checked before getName is called, and only when a new name is needed; a file name
        // already known in this mod uses none up.
        if (dllNames_.remaining() <= 0)
          throw MergeError(QStringLiteral("No assembly name is left for %1: all names of the run "
                                          "are given out")
                               .arg(file)
                               .toStdString());
        // Within one mod, a "Foo.dll" in a version folder and a different one in Common share the
        // same new name and thus the same target. The lookup is by exact spelling.
        known = existedAssemblies_.insert(name, dllNames_.getName() + QLatin1Char('_') + name);
      }
      // Hashing moved the read position, and the copy has to start from the first byte again.
      in.seek(0);
      // SyncedByCaller leaves the flush to syncVolume at the end of mergeContent.
      utils::copyFile(in, file, tree_.child(target, *known), false, toFolder_,
                      platform::AtomicFile::Durability::SyncedByCaller);
    }
  }

  const QString toFolder_;
  utils::CaselessTree tree_;
  const FolderSelection& folders_;
  GiveMeDllNames& dllNames_;
  const LanguageMerge& languages_;
  QSet<quint32> hashes_;
  QHash<QString, QString> existedAssemblies_;
  QHash<QString, QString> lastCopy_;  // target folder -> the tree copied into it last
};

// The folders of the tree `folder` (itself included), links neither entered nor listed.
void collectFolders(const platform::OpenFolder& folder, QStringList& into) {
  into.append(folder.path());
  for (const platform::FolderEntry& entry : entriesOrThrow(folder)) {
    if (entry.kind == platform::NodeKind::Folder)
      collectFolders(folderOrThrow(folder, entry.name), into);
  }
}

// Makes paths comparable as plain text: absolute, with dots and doubled separators cleaned, and
// case folded, so "/Mods/A/../B" becomes "/mods/b".
QString comparable(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toCaseFolded();
}

// Both paths must come from comparable. A root such as "/" already ends with the separator; adding
// a second one would make the prefix "//", which matches no folder below it.
bool within(const QString& inner, const QString& outer) {
  return inner == outer || inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + '/');
}

}  // namespace

Metadata Metadata::settle(const QString& folder) const {
  Metadata settled = *this;
  // The last component of the path becomes the name: "/mods/Pack" gives "Pack", and a path without
  // separators is taken whole, as -1 + 1 is 0. The folder should come without a trailing
  // separator, which would leave the name empty.
  if (settled.name.isEmpty())
    settled.name = folder.mid(
        std::max(folder.lastIndexOf(QLatin1Char('/')), folder.lastIndexOf(QLatin1Char('\\'))) + 1);
  if (settled.author.isEmpty()) settled.author = kDefaultAuthor;
  if (settled.packageId.isEmpty()) settled.packageId = QStringLiteral("merged.mod");
  if (settled.version.isEmpty()) settled.version = QStringLiteral("1.2");
  if (settled.description.isEmpty()) settled.description = QStringLiteral("Merged megamod");
  return settled;
}

// Expects the result of Metadata::settle, as empty fields are written as they are. Values are
// escaped so that "&" or "<" in a name keeps the XML well formed, and each line takes a single
// value, so a "%1" inside one is never filled in.
QByteArray descriptorBytes(const Metadata& settled) {
  const QStringList lines{
      QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
      QStringLiteral("<ModMetaData>"),
      QStringLiteral("\t<name>%1</name>").arg(soup::escapeText(settled.name)),
      QStringLiteral("\t<author>%1</author>").arg(soup::escapeText(settled.author)),
      QStringLiteral("\t<packageId>%1</packageId>").arg(soup::escapeText(settled.packageId)),
      QStringLiteral("\t<supportedVersions>"),
      QStringLiteral("\t\t<li>%1</li>").arg(soup::escapeText(settled.version)),
      QStringLiteral("\t</supportedVersions>"),
      QStringLiteral("\t<description>%1</description>").arg(soup::escapeText(settled.description)),
      QStringLiteral("</ModMetaData>")};
  return lines.join(QStringLiteral("\r\n")).toUtf8();
}

// Returns an empty list for the key, keeping the position of a key that is already there. The
// reference points into entries_ and may dangle once a later call adds a new key, so it must be
// filled before that.
QStringList& FolderSelection::reset(const QString& key) {
  const auto found = index_.constFind(key);
  if (found != index_.constEnd()) {
    QStringList& list = entries_[*found].second;
    list.clear();
    return list;
  }
  // The size before the append is the index the new entry will have. Indices stay valid when
  // entries_ grows, where pointers would not.
  index_.insert(key, entries_.size());
  entries_.emplace_back(key, QStringList());
  return entries_.back().second;
}

// An unknown key gives a shared empty list instead of a failure.
const QStringList& FolderSelection::at(const QString& key) const {
  static const QStringList none;
  const auto found = index_.constFind(key);
  return found == index_.constEnd() ? none : entries_[*found].second;
}

FolderSelection foldersToMerge(const std::vector<ActiveMod>& mods, const QString& gvText) {
  QSet<QString> packageIds;
  // All ids are gathered before any folder is chosen, because a condition in one mod's
  // LoadFolders.xml can name a mod that comes later in the list.
  for (const ActiveMod& mod : mods) packageIds.insert(pycompat::lower(mod.packageId));
  // Keeps the first three characters, so "1.2.2719" becomes "1.2".
  const QString gameVersion = gvText.left(3);
  FolderSelection selection;
  for (const ActiveMod& mod : mods) {
    // A path listed twice starts its list over, so its folders aren't entered twice.
    QStringList& list = selection.reset(mod.path);
    const QStringList names = listOrThrow(mod.path);
    if (const std::optional<QString> file = loadFoldersFile(mod.path, names))
      selectFromLoadFolders(mod, *file, gameVersion, packageIds, list);
    else
      selectByVersion(mod, names, gameVersion, list);
  }
  return selection;
}

// Has the parameters of a LanguageMerge callback, so it can be passed to mergeContent to leave
// languages out with just a log line.
void skipLanguages(const QString& folder, const QString&, const QString&, const QString&) {
  klog::info(QStringLiteral("Language folder %1 is not merged").arg(folder));
}

void mergeContent(const QString& toFolder, const std::vector<ActiveMod>& mods,
                  const FolderSelection& folders, GiveMeDllNames& dllNames,
                  const LanguageMerge& languages) {
  QDir().mkdir(toFolder);  // step 2 has made it already; a failure shows below
  ContentMerge run(toFolder, folders, dllNames, languages);
  for (const ActiveMod& mod : mods) run.mod(mod);
  // Has to run before Defs/Mods is made, which is empty at first and would be removed again.
  removeEmptyFolders(toFolder);
  const QString defsMods = utils::caselessPath(toFolder, QStringLiteral("Defs/Mods"));
  QString reason;
  if (!platform::makeFolders(defsMods, toFolder, &reason))
    throw MergeError(
        QStringLiteral("Cannot create folder %1: %2").arg(defsMods, reason).toStdString());
  // The copies leave their files to one flush here.
  platform::syncVolume(toFolder);
}

// Removes each folder that is empty or becomes empty through the removals, including root itself
// when nothing is left in it.
void removeEmptyFolders(const QString& root) {
  QStringList folders;
  collectFolders(openOrThrow(root, QString()), folders);
  // A folder's path is longer than its parent's, so "/m/a/b" comes before "/m/a". Each folder is
  // listed again at its turn, when its empty subfolders are already gone.
  std::stable_sort(folders.begin(), folders.end(),
                   [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (const QString& folder : folders) {
    if (!entriesOrThrow(folder == root ? openOrThrow(root, QString()) : openOrThrow(folder, root))
             .empty())
      continue;
    QString reason;
    const bool removed =
        folder == root ? QDir().rmdir(folder) : platform::removeEmptyFolder(folder, root, &reason);
    if (!removed)
      throw MergeError(
          QStringLiteral("Cannot remove the empty folder %1 %2").arg(folder, reason).toStdString());
  }
}

// Returns the message for the user, or nothing when the target is acceptable. The paths are
// compared in comparable form, while the message shows them as given.
std::optional<QString> targetRefusal(const QString& target, const QStringList& protectedFolders,
                                     const QStringList& modFolders) {
  const QString path = comparable(target);
  if (QDir(path).isRoot()) return QStringLiteral("%1 is the root of a file system.").arg(target);
  const QString home = platform::userHome();
  // Only a target that is or contains the home folder is refused: "/home" is, a folder inside the
  // home folder isn't. The protected folders below follow the same rule.
  if (!home.isEmpty() && within(comparable(home), path))
    return QStringLiteral("%1 is or holds the home folder.").arg(target);
  for (const QString& folder : protectedFolders) {
    if (!folder.isEmpty() && within(comparable(folder), path))
      return QStringLiteral("%1 is or holds %2.").arg(target, folder);
  }
  // Mod folders are tested both ways, since a target inside a mod would write the merged files
  // among the sources being read.
  for (const QString& folder : modFolders) {
    const QString mod = comparable(folder);
    if (within(mod, path) || within(path, mod))
      return QStringLiteral("%1 is, holds or lies inside the active mod folder %2.")
          .arg(target, folder);
  }
  return std::nullopt;
}

}  // namespace merging
