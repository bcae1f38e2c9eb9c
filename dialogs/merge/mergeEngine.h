#pragma once

// The file work of merging the active mods into one mod, on plain data that the merge
// dialog reads from its widgets and the main window first. No widget is touched here.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class GiveMeDllNames;

namespace merging {

// One row of the active list, in load order.
struct ActiveMod {
  QString path;
  QString packageId;
};

// A failure of a merge step's file work; the message names the file and the reason.
class MergeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The merged mod's metadata as typed; `settle` gives each empty value its default.
struct Metadata {
  QString name;
  QString author;
  QString packageId;
  QString version;
  QString description;

  // Empty values (and only empty ones: blanks count as typed) take their defaults;
  // the name's default is the last component of `folder` after "/" or "\".
  Metadata settle(const QString& folder) const;
};

// The bytes of About/About.xml: ten lines joined by CR LF, UTF-8 without a byte-order
// mark, no final line end, values escaped as XML character data.
QByteArray descriptorBytes(const Metadata& settled);

// The load folders of each active mod, keyed by the mod's path in insertion order.
class FolderSelection {
 public:
  // Starts (or starts again) the list of `key`, keeping its first position.
  QStringList& reset(const QString& key);
  // The list of `key`; an empty one when there is none.
  const QStringList& at(const QString& key) const;
  const std::vector<std::pair<QString, QStringList>>& entries() const { return entries_; }
  qsizetype size() const { return qsizetype(entries_.size()); }

 private:
  std::vector<std::pair<QString, QStringList>> entries_;
  QHash<QString, size_t> index_;
};

// The folders the game loads of every mod for the game version `gvText` (its first
// three characters), from LoadFolders.xml or from the version, common and root folders.
// Throws MergeError for a LoadFolders.xml that can't be read, a mod folder that can't
// be listed, or a game version that isn't a number where one is needed.
FolderSelection foldersToMerge(const std::vector<ActiveMod>& mods, const QString& gvText);

// Receives a load folder's "languages" sub-folder: its path, its name as found, the
// mod's folder and the merged mod's folder.
using LanguageMerge = std::function<void(const QString& folder, const QString& name,
                                         const QString& modPath, const QString& toFolder)>;
// Passes the language folder over with a log line.
void skipLanguages(const QString& folder, const QString& name, const QString& modPath,
                   const QString& toFolder);

// Copies the load folders of `mods` into `toFolder`: their sub-folders as they are,
// assemblies once each under numbered names from `dllNames`, Common brought up to the
// root, language folders to `languages`; then removes the folders left empty and makes
// Defs/Mods. Throws MergeError (naming the file and the reason) on the first failure;
// what was written stays.
void mergeContent(const QString& toFolder, const std::vector<ActiveMod>& mods,
                  const FolderSelection& folders, GiveMeDllNames& dllNames,
                  const LanguageMerge& languages = skipLanguages);

// Removes every folder under `root` (itself included) that is empty once the folders
// below it are gone, longest path first. Links are neither entered nor removed.
void removeEmptyFolders(const QString& root);

// Why `target` can't take a merged mod: a root or the home folder, a folder that is or
// holds one of `protectedFolders`, or one that is, holds or lies inside an active mod's
// folder of `modFolders`. Nothing when it can.
std::optional<QString> targetRefusal(const QString& target, const QStringList& protectedFolders,
                                     const QStringList& modFolders);

}  // namespace merging
