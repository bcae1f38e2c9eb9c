#pragma once

// The integrity fix: resets what the player ticks among the mods' and the game's
// configuration, the Workshop mods and the game's files, so that the game and Steam
// rebuild them. Works from the path fields' texts alone; every block stays inside its
// own folder and never deletes a folder it must keep, nor anything holding one.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace integrityFix {

// The path fields' texts as the window shows them.
struct Fields {
  QString config;     // the game's configuration folder
  QString steamMods;  // the Workshop mods folder
  QString game;       // the game folder
  QString localMods;  // the local mods folder
};

// The ticked boxes.
struct Choice {
  bool deleteConfigs = false;
  bool deleteGameConfigs = false;
  bool redownloadAll = false;
  bool redownloadGame = false;
};

// What keeps a run away from the player's own files beyond the fields.
struct Guard {
  QString home;            // the user's home folder: no block empties it or a folder above it
  QString workingFolder;   // where a relative field text starts
  QStringList ownFolders;  // the program folder and the settings folder
};

// The blocks, in the order they run.
enum class Block { Configs, GameConfigs, SteamMods, GameFiles };

struct Report {
  // The blocks that ran to their end, in order.
  std::vector<Block> done;
  // Blocks left out as a whole because running them would touch what must stay, each
  // with the reason, for the player.
  QStringList refusals;
  // What stopped the run; the blocks after it did not run.
  std::optional<QString> failure;
};

// The block's name as the player knows it from its check box.
QString blockName(Block block);

// Runs the ticked blocks in order. Never throws.
Report run(const Fields& fields, const Choice& choice, const Guard& guard);

}  // namespace integrityFix
