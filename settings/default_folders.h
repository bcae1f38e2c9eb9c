#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/environment.h"

// First guesses for the folders of section "Folders" in config.ini. Reads the disk,
// Steam's library list and the game's log; writes nothing. Every field is a folder path
// or empty text when nothing was found.
class DefaultFolders {
 public:
  // Listing an existing candidate game folder that refuses it throws SettingsError.
  DefaultFolders(const QString& platformType, const QString& executableExt,
                 const QString& userProfile, const std::optional<QString>& steamFolder,
                 const platform::Environment& environment = platform::Environment::current());

  QString config_folder(const QString& platformType, const QString& userProfile) const;
  QString game_folder(const QString& userProfile, const QString& executableExt,
                      const QString& configFolder, const std::optional<QString>& steamFolder) const;
  QString steam_mods_folder(const QString& gameFolder, const QString& executableExt) const;
  QString local_mods_folder(const QString& gameFolder) const;
  QString expansions_folder(const QString& gameFolder) const;

  QString toString() const;

 private:
  // Paths on disk: relative texts count from the working folder.
  QString onDisk(const QString& path) const;
  bool isFolder(const QString& path) const;
  std::optional<QStringList> steamLibraryCandidates(
      const std::optional<QString>& steamFolder) const;
  std::optional<QStringList> playerLogCandidates(const QString& configFolder) const;
  QStringList fixedCandidates(const QString& userProfile) const;

  platform::Environment environment_;

 public:
  const QString config;
  const QString game;
  const QString steam;
  const QString local;
  const QString expansions;
};

// The library folders that Steam's libraryfolders.vdf lists, in file order: the numbered
// values of the old format and the "path" of each numbered block of the current one.
// Doubled backslashes become single ones.
QStringList steamLibraryFolders(const QString& vdfText);
