/*
 * Builds the store in the constructor and from then on keeps config.ini in step with settings_,
 * the copy in memory. Construction works out the platform's names and paths, creates the folders,
 * reads the file, fills in folder entries that are missing and writes the result back before the
 * object is usable. Later changes alter settings_ first and then rewrite the file, while reads are
 * answered from memory. The remaining methods search the disk for SteamCMD, the game's program and
 * the Steam client. Paths are kept as they were given, and onDisk() makes them absolute at the
 * moment of file access.
 */
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "platform/listFolder.h"
#include "platform/real_path.h"
#include "platform/registry.h"
#include "platform/renameNoReplace.h"
#include "settings/default_folders.h"
#include "settings/settings_error.h"
#include "utils/files/safeWriteFile.h"
#include "utils/files/wholeFile.h"
#include "utils/files/writerLeftovers.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"
#include "utils/web/http.h"

using pycompat::pathJoin;

namespace {

const QString kFolders = QStringLiteral("Folders");
// Far above any real config.ini (a colour per mod folder is a few hundred kilobytes).
constexpr qint64 kMaxConfigSize = qint64(16) << 20;
// Not among the guessed keys in setupSettings(), so it stays absent until steam_cmd_folder() finds
// something or a caller saves it.
const QString kSteamCmdKey = QStringLiteral("SteamCMD");
// Used for creating the folder and again for clearing leftovers in it, so both must keep to this
// one name.
const QString kModLists = QStringLiteral("ModLists");

// What the player can do about a config.ini that can't be read or written.
QString fileAdvice() {
  return QStringLiteral(
      "Make sure that this file and its folder belong to your user and may be read and "
      "written (a file left behind by a run as administrator can be deleted), then start "
      "Kolvanix again.");
}

}  // namespace

// The order of the steps matters, since each reads members that an earlier one set:
// platformDependantStuff() needs user_profile_, configFile_ needs settingsFolder_, and the guesses
// in setupSettings() need platform_, executable_ and steam_folder_.
SettingsManager::SettingsManager(::platform::Environment environment)
    : environment_(std::move(environment)) {
  user_profile_ = environment_.home;
  platform_ = facts().word;  // detectPlatform(), unless tests switched the facts
  platformDependantStuff();
  createSettingsAndModListsFolders(settingsFolder_);
  // Known before the configuration is read, so the folder guesses can use it.
  steam_folder_ = getSteamFolder(user_profile_);
  configFile_ = pathJoin({settingsFolder_, QStringLiteral("config.ini")});
  settings_ = setupSettings();
  // Comes after settings_ is assigned because config_folder() reads it; earlier, that folder would
  // be empty text and be skipped.
  removeWriterLeftovers();
}

// Chosen by the environment's system, not by the build, so an environment made for another system
// gets that system's suffixes and folders. detectPlatform() ignores the environment.
const ::platform::PlatformFacts& SettingsManager::facts() const {
  return ::platform::PlatformFacts::of(environment_.system);
}

QString SettingsManager::detectPlatform() {
  return ::platform::PlatformFacts::current().word;
}

void SettingsManager::platformDependantStuff() {
  executable_ = facts().executableSuffix;
  ::platform::Environment user = environment_;
  user.home = user_profile_;
  settingsFolder_ = ::platform::PlatformFacts::resolve(facts().settingsFolder, user);
  steamcmd_link_ = http::Endpoints::url(http::Service::SteamCmdDownload,
                                        "client/installer/" + facts().steamCmdArchive);
  // Needs executable_ from the top of this method; with an empty suffix the name is plain
  // "steamcmd".
  steamcmd_exe_ = QStringLiteral("steamcmd") + executable_;
}

void SettingsManager::createSettingsAndModListsFolders(const QString& path) const {
  // The settings folder comes first, so a failure there is reported under its own name and not
  // under that of ModLists. mkpath() also creates missing parents and succeeds when the folder
  // already exists, so repeating this at each start does no harm.
  for (const QString& folder : {path, pathJoin({path, kModLists})}) {
    if (!QDir().mkpath(onDisk(folder)))
      throw SettingsError(folder, QStringLiteral("Could not create the folder"),
                          QStringLiteral("Make sure that your user may write to this folder and "
                                         "the folder above it, then start Kolvanix again."));
  }
}

void SettingsManager::removeWriterLeftovers() const {
  const QStringList folders = {settingsFolder_, pathJoin({settingsFolder_, kModLists}),
                               config_folder()};
  // An unset configuration folder is empty text, which onDisk() would turn into the working folder
  // itself, hence the test before the call.
  for (const QString& folder : folders)
    if (!folder.isEmpty()) utils::removeWriterLeftovers(onDisk(folder));
}

// Relative paths are based on the environment's working folder, not on the current directory of
// the process: with "/work", "a/config.ini" becomes "/work/a/config.ini". An absolute path comes
// back unchanged.
QString SettingsManager::onDisk(const QString& path) const {
  return QDir(environment_.workingFolder).absoluteFilePath(path);
}

IniConfig SettingsManager::setupSettings() {
  IniConfig config;
  // Must run before the read: once the entry has been moved away, the read finds no file and the
  // configuration starts empty.
  moveAsideIfUnreadable();
  QString reason;
  if (const std::optional<QByteArray> bytes =
          wholeFile::read(onDisk(configFile_), &reason, kMaxConfigSize)) {
    IniReadResult read = IniConfig::parse(*bytes);
    // The damaged bytes are copied aside before the write below replaces the file. What parse()
    // read ahead of the fault is still used, so those settings survive.
    if (read.fault) setAside(*bytes, *read.fault);
    config = std::move(read.config);
  } else if (QFileInfo(onDisk(configFile_)).isFile()) {
    // The player's file, only closed to this user: defaults written over it would lose
    // every setting it holds.
    klog::error(QStringLiteral("Cannot read %1: %2").arg(configFile_, reason));
    throw SettingsError(configFile_, QStringLiteral("Could not read the settings file"),
                        fileAdvice());
  }

  // Makes sure the section exists, because the loop below dereferences the result of section(),
  // which is null for an absent one.
  config.addSection(kFolders);
  struct Guess {
    QString key;
    const QString DefaultFolders::*field;
  };
  static const Guess guesses[] = {
      {QStringLiteral("Config folder"), &DefaultFolders::config},
      {QStringLiteral("Game folder"), &DefaultFolders::game},
      {QStringLiteral("Local mods"), &DefaultFolders::local},
      {QStringLiteral("Expansions"), &DefaultFolders::expansions},
      {QStringLiteral("Steam mods"), &DefaultFolders::steam},
  };
  // Collected first, so that DefaultFolders is built only when at least one key is absent. A key
  // that is present with an empty value counts as set and is not guessed again. A file holding
  // just "Game folder" gets the other four.
  std::vector<const Guess*> missing;
  for (const Guess& guess : guesses)
    if (!config.section(kFolders)->contains(guess.key)) missing.push_back(&guess);
  if (!missing.empty()) {
    const DefaultFolders folders(platform_, executable_, user_profile_, steam_folder_,
                                 environment_);
    for (const Guess* guess : missing) config.set(kFolders, guess->key, folders.*(guess->field));
  }

  try {
    // Written even when nothing was added, so a file that can't be written shows up during
    // construction and not at the first change.
    writeConfigFile(config);
  } catch (const std::runtime_error& e) {
    klog::error(QString::fromStdString(e.what()));
    throw SettingsError(configFile_, QStringLiteral("Could not write the settings file"),
                        fileAdvice());
  }
  return config;
}

// Both ways of keeping a backup take their names from here and so share one series; number 0
// leaves the number out.
QString SettingsManager::backupName(int number) const {
  return configFile_ + (number == 0 ? QString() : QStringLiteral(".%1").arg(number)) +
         QStringLiteral(".bak");
}

// QFileInfo looks through links, so a link is judged by its target, and one that leads nowhere
// counts as absent and stays. A regular file of exactly 16777216 bytes is still left to be read;
// one byte more and it is moved.
void SettingsManager::moveAsideIfUnreadable() const {
  const QFileInfo info(onDisk(configFile_));
  // A folder of that name is left where it is: the write then fails naming it.
  if (!info.exists() || info.isDir() || (info.isFile() && info.size() <= kMaxConfigSize)) return;
  // Only the entry moves: a pipe or a device it names is never opened.
  for (int number = 0; number < 1000; ++number) {
    const QString backup = backupName(number);
    // exists() is false for a link whose target is gone, so links are tested separately; otherwise
    // such a name would look free.
    if (QFileInfo::exists(onDisk(backup)) || QFileInfo(onDisk(backup)).isSymLink()) continue;
    QString reason;
    if (::platform::renameNoReplace(onDisk(configFile_), onDisk(backup), &reason)) {
      klog::warning(QStringLiteral("%1 is %2; kept it as %3 and started afresh")
                        .arg(configFile_,
                             info.isFile() ? QStringLiteral("too large to be a settings file")
                                           : QStringLiteral("not a regular file"),
                             backup));
      return;
    }
    // A failed rename ends the attempt without trying further numbers, and config.ini stays where
    // it was.
    klog::warning(QStringLiteral("Could not move %1 aside: %2").arg(configFile_, reason));
    return;
  }
}

void SettingsManager::setAside(const QByteArray& bytes, const IniReadFault& fault) const {
  // Each damaged file gets a name of its own (config.ini.bak, config.ini.1.bak, ...): an
  // earlier copy may hold the only record of settings; the same bytes are kept once.
  QString backup;
  // Ends at the first free name or at a backup with equal bytes. If config.ini.bak differs and
  // config.ini.1.bak is equal, nothing is written and the log names the latter. A backup that
  // can't be read compares unequal, so the search moves on.
  for (int number = 0;; ++number) {
    backup = backupName(number);
    const QFileInfo existing(onDisk(backup));
    if (!existing.exists() && !existing.isSymLink()) {
      safeWriteFile(onDisk(backup), bytes);
      break;
    }
    if (wholeFile::read(onDisk(backup), nullptr, kMaxConfigSize) == bytes) break;
  }
  // The reason can quote a section or key name from the file. Passing it together with the backup
  // name in one arg() call keeps a "%4" inside it from being replaced.
  klog::warning(QStringLiteral("%1 could not be read past line %2 (%3); kept it as %4")
                    .arg(configFile_)
                    .arg(fault.line)
                    .arg(fault.reason, backup));
}

void SettingsManager::writeConfigFile() {
  writeConfigFile(settings_);
}

// Writes the given configuration without adopting it as settings_. setupSettings() relies on this,
// as it writes before the member is assigned; the next save puts the content of settings_ back in
// the file.
void SettingsManager::writeConfigFile(const IniConfig& config) {
  safeWriteFile(onDisk(configFile_), config.toBytes());
}

// If the write throws, the new value is already in settings_ and goes out with the next write that
// succeeds. The other changing methods behave alike.
void SettingsManager::saveSettings(const QString& section, const QString& key,
                                   const QString& value) {
  settings_.set(section, key, value);
  writeConfigFile();
}

IniSection SettingsManager::readSettingsSection(const QString& section) const {
  const IniSection* found = settings_.section(section);
  return found ? *found : IniSection();
}

void SettingsManager::removeSettings(const QString& section, const QString& key) {
  if (key.isEmpty()) {
    settings_.removeSection(section);
  } else {
    settings_.remove(section, key);
  }
  writeConfigFile();
}

// Applied in order, so for a repeated key the last value wins in the place of the first. An empty
// list adds no section but still rewrites the file.
void SettingsManager::saveSettingsEntries(const QString& section,
                                          const std::vector<std::pair<QString, QString>>& entries) {
  for (const auto& [key, value] : entries) settings_.set(section, key, value);
  writeConfigFile();
}

// Unlike in removeSettings(), an empty key here means the entry whose key is empty, not the whole
// section. Keys that are absent are passed over.
void SettingsManager::removeSettingsEntries(const QString& section, const QStringList& keys) {
  for (const QString& key : keys) settings_.remove(section, key);
  writeConfigFile();
}

QString SettingsManager::folderSetting(const QString& key) const {
  return settings_.get(kFolders, key, QString());
}

QString SettingsManager::game_folder() const {
  return folderSetting(QStringLiteral("Game folder"));
}
QString SettingsManager::config_folder() const {
  return folderSetting(QStringLiteral("Config folder"));
}
QString SettingsManager::local_mods_folder() const {
  return folderSetting(QStringLiteral("Local mods"));
}
QString SettingsManager::expansions_folder() const {
  return folderSetting(QStringLiteral("Expansions"));
}
QString SettingsManager::steam_mods_folder() const {
  return folderSetting(QStringLiteral("Steam mods"));
}

QString SettingsManager::steam_cmd_folder() {
  // Searched like the Windows command interpreter does: the working folder first (or
  // where PATH names "."), then PATH in order, each folder once, each PATHEXT suffix.
  const QString here = QStringLiteral(".");
  QStringList folders = environment_.searchPath.split(QDir::listSeparator(), Qt::SkipEmptyParts);
  if (!folders.contains(here)) folders.prepend(here);
  QStringList suffixes =
      environment_.searchPathExtensions.split(QDir::listSeparator(), Qt::SkipEmptyParts);
  // One empty suffix makes the inner loop test plain "steamcmd" once; without it nothing would be
  // tested. When suffixes are given, the bare name is not tried.
  if (suffixes.isEmpty()) suffixes.append(QString());

  std::optional<QString> hit;
  QSet<QString> seen;
  for (const QString& folder : folders) {
    const QString folded = pycompat::lower(folder);
    if (seen.contains(folded)) continue;
    seen.insert(folded);
    for (const QString& suffix : suffixes) {
      const QString candidate = pathJoin({folder, QStringLiteral("steamcmd") + suffix});
      const QFileInfo info(onDisk(candidate));
      if (info.exists() && !info.isDir()) {
        // Taken from the candidate as the search path spells it, not from the absolute path that
        // was tested.
        hit = pycompat::dirname(candidate);
        break;
      }
    }
    if (hit) break;
  }
  // A stored folder wins over the hit, since the return reads the setting. With neither, the
  // result is empty text. Saving rewrites config.ini, so this getter can throw the writer's error.
  if (hit && folderSetting(kSteamCmdKey).isEmpty()) saveSettings(kFolders, kSteamCmdKey, *hit);
  return folderSetting(kSteamCmdKey);
}

std::optional<QString> SettingsManager::game_exe() const {
  return game_runner(game_folder());
}

std::optional<QString> SettingsManager::game_runner(const QString& path) const {
  std::optional<QString> result;
  // An empty suffix (Linux) is in every text: it marks nothing.
  if (!executable_.isEmpty() && path.contains(executable_)) result = path;
  // Kept in lower case because they are compared with the lowered entry name. With an empty suffix
  // these are the only matches: "RimWorldLinux" is accepted and returned in its own spelling,
  // "RimWorldLinux_Data" is not.
  static const QStringList kOtherNames = {QStringLiteral("rimworldwin64.exe"),
                                          QStringLiteral("rimworldlinux"),
                                          QStringLiteral("rimworldmac.app")};
  // An empty path would otherwise list the working folder, as onDisk() resolves it to that.
  if (path.isEmpty()) return result;
  if (const auto names = ::platform::listFolder(onDisk(path))) {
    for (const QString& name : *names) {
      const QString lowered = pycompat::lower(name);
      if (lowered.startsWith(QLatin1String("rimworld")) &&
          ((!executable_.isEmpty() && lowered.endsWith(executable_)) ||
           kOtherNames.contains(lowered)))
        return name;
    }
  }
  // Reached when the folder can't be listed or no entry matches; holds the path only if the suffix
  // occurs in it.
  return result;
}

std::optional<QString> SettingsManager::getSteamFolder(const QString& userProfile) const {
  std::optional<QString> readAsIs;
  if (environment_.registry) {
    readAsIs = environment_.registry->currentUserText(QStringLiteral("SOFTWARE\\Valve\\Steam"),
                                                      QStringLiteral("SteamPath"));
    if (readAsIs) {
      if (auto real = ::platform::realPath(*readAsIs, environment_.workingFolder)) return real;
    }
  }
  ::platform::Environment user = environment_;
  // The caller's profile replaces the environment's home, so places below the home folder are
  // looked up for that user.
  user.home = userProfile;
  for (const auto& place : facts().steamFolders) {
    const QString candidate = ::platform::PlatformFacts::resolve(place, user);
    if (QFileInfo(onDisk(candidate)).isDir()) return candidate;
  }
  // With no usual location on disk, the registry's text is returned unresolved, so a result need
  // not name an existing folder. It is absent only when the registry gave nothing either.
  return readAsIs;
}

// Not const, because steam_cmd_folder() may save the folder it finds.
QString SettingsManager::toString() {
  return QStringLiteral("Config folder: ") + config_folder() + QStringLiteral("\nGame folder: ") +
         game_folder() + QStringLiteral("\nSteam mods folder: ") + steam_mods_folder() +
         QStringLiteral("\nLocal mods folder: ") + local_mods_folder() +
         QStringLiteral("\nExpansions folder: ") + expansions_folder() +
         QStringLiteral("\nSteamCMD folder: ") + steam_cmd_folder();
}
