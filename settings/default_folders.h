#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/environment.h"
#include "platform/platformFacts.h"

// First guesses for the folders of section "Folders" in config.ini. Reads the disk,
// Steam's library list and the game's log; writes nothing. Every field is a folder path
// or empty text when nothing was found. Never throws for what it finds on the disk: a
// candidate game folder that refuses listing is logged and passed over.
class DefaultFolders {
 public:
  // `platformType` is a platform word ("win", "linux"): it picks the configuration
  // folder's candidate, the game program's names and the encoding of Steam's list and
  // the game's log.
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
  // The final test: an entry named "…rimworld…" + the suffix, or a program name of the
  // platform's facts.
  bool isGameProgram(const QString& name, const QString& executableExt) const;

  platform::Environment environment_;
  // The facts of `platformType`; the environment's for a word no platform has.
  const platform::PlatformFacts& facts_;

 public:
  const QString config;
  const QString game;
  const QString steam;
  const QString local;
  const QString expansions;
};
