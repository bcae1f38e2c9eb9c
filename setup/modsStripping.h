#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <vector>

// What a mod folder carries that the game never loads: loose files and
// development folders, translations the player doesn't use and folders of game
// versions older than the running one needs. Widget-free: the stripping dialog
// passes the game version text and the active languages in as values.
//
// Every offered path lies inside its mod folder with no link on the way to it:
// a link may itself be offered, never what lies behind it. Listing failures of a
// scanned folder throw utils::FileError naming the folder.
namespace stripping {

// Full paths to sizes in bytes, in the order the entries were found. Merging keeps
// the place of an existing path and takes the later size. Each entry also keeps
// whether it was a regular file when measured, so that showing it needs no second
// look at the disk.
class RemovalMap {
 public:
  using Entry = std::pair<QString, qint64>;

  void insert(const QString& path, qint64 size, bool file = false);
  void merge(const RemovalMap& other);
  bool contains(const QString& path) const { return index_.contains(path); }
  bool isEmpty() const { return entries_.empty(); }
  int size() const { return int(entries_.size()); }
  // Sum of all sizes.
  qint64 total() const;
  const std::vector<Entry>& entries() const { return entries_; }
  // Whether the entry at `index` of entries() was a regular file (after links).
  bool isFile(size_t index) const { return files_[index]; }

 private:
  std::vector<Entry> entries_;
  std::vector<bool> files_;
  QHash<QString, int> index_;
};

// `base`, the native separator and `name`; no separator after an empty base or
// one ending in a slash, a backslash or a colon.
QString joinPath(const QString& base, const QString& name);

// Bytes of all files below the folder `start_path` (itself listed even when it is a
// link). Links are neither counted nor entered; folders that can't be listed are
// skipped, so a missing path or a file measures 0. Throws utils::FileError when a
// listed file's size can't be read.
qint64 get_size(const QString& start_path);

// Bytes to megabytes, rounded to two decimals (halves to even).
double convert_to_mb(qint64 num);

// A header total: "0" when no row added to it (absent), else the sum rounded to two
// decimals in its shortest form ("0.3", "12.0").
QString writtenSum(std::optional<double> sum);

// "english", then the first word (cut at a plain space) of the first
// langFolderName element of the game's Prefs.xml, lower-cased. Throws
// std::runtime_error naming the file when it can't be read.
QStringList get_active_languages(const QString& prefsPath);

// The loose files of `folder` (except licence, date stamp and load-folder files)
// and its development folders.
RemovalMap get_sources(const QString& folder);
// The entries of `folder`'s languages folders that no active language names.
RemovalMap get_languages(const QString& folder, const QStringList& active_languages);
// The folders of versions older than the newest one that `gameVersionText` (the
// game version field as shown) can use, from the mod's version folders or its
// LoadFolders.xml, plus what the two tests above find in the folders kept.
RemovalMap get_outdated(const QString& mod_path, const QString& gameVersionText,
                        const QStringList& active_languages);

// The three tests merged as the stripping tree lists them: sources, then languages,
// then outdated folders.
RemovalMap scanMod(const QString& mod_path, const QString& gameVersionText,
                   const QStringList& active_languages);

// Whether `path` lies inside the folder `modFolder` (after folding "." and "..")
// with no link between the two; `path` itself may be a link.
bool withinMod(const QString& modFolder, const QString& path);

}  // namespace stripping
