#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/platformFacts.h"
#include "settings/settings_ini.h"

// The one store of user settings: config.ini in the per-user settings folder, kept in
// memory and rewritten whole (atomically) on every change. Created once by the main
// window and handed to whoever needs it.
//
// File-system failures reach the caller: folders that can't be created, and config.ini
// when it exists but can't be read, or can't be written, during construction, throw
// SettingsError; a later write the atomic writer's std::runtime_error.
// What differs between platforms comes from the environment's PlatformFacts.
class SettingsManager {
 public:
  explicit SettingsManager(
      ::platform::Environment environment = ::platform::Environment::current());
  SettingsManager(const SettingsManager&) = delete;
  SettingsManager& operator=(const SettingsManager&) = delete;

  // Fixed facts, set during construction.
  const QString& user_profile() const { return user_profile_; }
  const QString& platform() const { return platform_; }
  const QString& executable() const { return executable_; }
  const QString& settingsFolder() const { return settingsFolder_; }
  const QString& steamcmd_link() const { return steamcmd_link_; }
  const QString& steamcmd_exe() const { return steamcmd_exe_; }
  const std::optional<QString>& steam_folder() const { return steam_folder_; }
  const QString& configFile() const { return configFile_; }
  const IniConfig& settings() const { return settings_; }

  // Adds the section and key as needed, sets the value, rewrites the file.
  void saveSettings(const QString& section, const QString& key, const QString& value);
  // A copy of the section (empty when absent): later changes of the store leave it alone.
  IniSection readSettingsSection(const QString& section) const;
  // An empty key removes the whole section. Rewrites the file even when nothing changed.
  void removeSettings(const QString& section, const QString& key = QString());
  // Several entries of one section set, or removed, with one rewrite of the file.
  void saveSettingsEntries(const QString& section,
                           const std::vector<std::pair<QString, QString>>& entries);
  void removeSettingsEntries(const QString& section, const QStringList& keys);
  void writeConfigFile();
  void writeConfigFile(const IniConfig& config);

  // Folders of section "Folders"; empty text when unset.
  QString game_folder() const;
  QString config_folder() const;
  QString local_mods_folder() const;
  QString expansions_folder() const;
  QString steam_mods_folder() const;
  // Also looks for SteamCMD on the search path, and stores its folder while the key is empty.
  QString steam_cmd_folder();

  // File name of the game's program in the game folder (see game_runner).
  std::optional<QString> game_exe() const;
  // The first entry of `path` named like the game's program ("rimworld…" + executable
  // suffix, RimWorldLinux, RimWorldMac.app), as listed; else `path` itself when it holds
  // the executable suffix; else absent. An empty suffix (Linux) marks nothing.
  std::optional<QString> game_runner(const QString& path) const;
  // The Steam client's folder: the registry's SteamPath as a real path, else the first
  // existing usual location, else absent.
  std::optional<QString> getSteamFolder(const QString& userProfile) const;

  // Six "Name folder: value" lines (reading the SteamCMD folder may store it).
  QString toString();

  // The platform word of the system this build runs on ("win", "linux").
  static QString detectPlatform();

 private:
  const ::platform::PlatformFacts& facts() const;
  void platformDependantStuff();
  void createSettingsAndModListsFolders(const QString& path) const;
  IniConfig setupSettings();
  // Removes the temporaries of writes cut short in the folders the player's own files are
  // written to: the settings folder, its ModLists and the game's configuration folder.
  void removeWriterLeftovers() const;
  // Keeps an unreadable config.ini beside itself before it gets replaced.
  void setAside(const QByteArray& bytes, const IniReadFault& fault) const;
  // Moves config.ini, when it is a pipe, a device or a link to one, or is over its size
  // cap, aside as a backup unread, so the program starts with a fresh file.
  void moveAsideIfUnreadable() const;
  // The name of the backup of a damaged config.ini, numbered from 0.
  QString backupName(int number) const;
  QString folderSetting(const QString& key) const;
  QString onDisk(const QString& path) const;

  ::platform::Environment environment_;
  QString user_profile_;
  QString platform_;
  QString executable_;
  QString settingsFolder_;
  QString steamcmd_link_;
  QString steamcmd_exe_;
  std::optional<QString> steam_folder_;
  QString configFile_;
  IniConfig settings_;
};
