#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "rmods/modCacheFile.h"
#include "setup/modCacheWriter.h"
#include "utils/json/db_utils.h"
#include "utils/json/rulesRecord.h"

class Mod;
class ScanCrew;
class SettingsManager;

// The picture of the installed mods at one moment: every mod folder of the
// Workshop, local and expansions folders, split into the inactive mods and the
// active ones in the order of the game's active list, with the game version and
// the user's load-order rules. Runs on the window thread; `populate` rescans.
//
// Failures of the file system (a mods folder that can't be listed) reach the
// caller; the optional inputs (rules files, active list, version file) fall
// back to empty or absent values.
class ModsManager {
 public:
  using ModList = std::vector<std::shared_ptr<Mod>>;

  // How a scan shares the processors: a scan that runs while the window is still
  // being built leaves one to the window thread.
  enum class Scan { Foreground, Background };

  // Runs the first populate(), as `first` says, offering its records to the
  // threads lent to `crew` as well; its failure reaches the caller. Later scans
  // run in the foreground.
  explicit ModsManager(SettingsManager& settings, Scan first = Scan::Foreground,
                       ScanCrew* crew = nullptr);
  ModsManager(const ModsManager&) = delete;
  ModsManager& operator=(const ModsManager&) = delete;

  // How far a scan's build is: records built of the folders found. Called on
  // the scan's calling thread while it waits for the build, now and then.
  using ScanProgress = std::function<void(int built, int total)>;

  // Rebuilds every record from the disk and reads the active list from `path`
  // (empty: the configuration folder's list file) or from `string` when given.
  // `mods` and `config` become new lists, so copies taken earlier keep theirs.
  void populate(const QString& path = QString(),
                const std::optional<QString>& string = std::nullopt,
                const ScanProgress& report = {});
  // The active list file's name in the configuration folder, as stored.
  QString modsconfig() const;
  // From the game's Version.txt, else the active list's `version` element
  // (absent when that can't be read), else "1.2" without an active list file.
  std::optional<QString> game_version() const;
  // Appends one record per folder of the three mods folders (Workshop, local,
  // expansions; each in listing order) and gives `mods`. The records are built
  // on a pool of threads; order and log stay those of a one-by-one build. A
  // record whose folder is as the mods cache file (in the settings folder) has
  // it is restored from there; the file is written again, off this thread, when
  // the scan found it out of date: by a background scan once writeCache() is
  // called, so that the scan's records come first.
  ModList& find_mods(const ScanProgress& report = {});
  // Starts the write of the cache file that the last scan left, if any.
  void writeCache();
  // Waits until that write has ended.
  void waitForCacheWrite();
  // Moves the records that the list names from `mods` to `config`. Gives
  // `config`, or null when the read stopped at a failure. Never throws.
  ModList* read_config(const QString& path, const std::optional<QString>& string);

  // The rules record in the file (a time-stamped file gives its "rules" and
  // sets communityDB_timestamp); an empty record for anything unreadable or not
  // an object. Never null, never throws. A copy of its own every call; a file
  // read again with the same bytes is not parsed again.
  std::shared_ptr<RulesRecord> loadCustomDB(const QString& path);
  // Merges `community` into `custom` in place and gives `custom`: community
  // entries replace the user's for the same target at the user's place, new
  // ones follow. Throws std::invalid_argument for a record that isn't a map.
  RulesRecord& loadMixedDB(RulesRecord& custom, const RulesRecord& community) const;
  // "Custom": the user's file; "Community": `communityDB` itself; "Mixed": the
  // user's file merged with `communityDB`. Another mode gives an empty record
  // and a log line. A failed merge throws and leaves `rules` as it was.
  void updateCustomDB(std::shared_ptr<RulesRecord> communityDB = nullptr,
                      const QString& mode = QStringLiteral("Custom"));

  SettingsManager& settings;
  const QString userDB_name = QStringLiteral("userCreatedRules.json");
  const QString communityDB_name = QStringLiteral("vazidirarOduzo.json");
  // The "timestamp" of the last rules file read that had one, as read.
  db_utils::Json communityDB_timestamp = 0;
  QString config_name;
  std::optional<QString> version;
  // The rules in use; never null (a null JSON value when "Community" was given
  // none). Records built by a scan share it.
  std::shared_ptr<RulesRecord> rules = std::make_shared<RulesRecord>(RulesRecord::object());
  // Installed mods that are not active, in discovery order.
  ModList mods;
  // Active mods, in the order of the active list.
  ModList config;
  // Every installed mod: the inactive ones, then the active ones in list order.
  ModList installedMods() const;
  // Entries of the last list read that match no installed mod.
  std::optional<QStringList> diffs;
  // The version number written in the last list read.
  std::optional<double> configVer;

 private:
  // The last rules file parsed: every sort reads the user's file anew.
  struct RulesFileRead {
    QString path;
    QByteArray bytes;
    RulesRecord rules;
    std::optional<db_utils::Json> timestamp;
  };

  QString userRulesPath() const;
  QString cachePath() const;
  std::optional<RulesFileRead> lastRulesRead_;
  Scan scan_ = Scan::Foreground;
  ScanCrew* crew_ = nullptr;
  // What the last scan found the cache file should hold, until it is handed to the writer.
  std::optional<modCacheFile::Readings> pendingCache_;
  // Last: its end stops a write under way before anything it reads is gone.
  ModCacheWriter cacheWriter_;
};
