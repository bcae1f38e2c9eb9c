#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "dialogs/kolvanixDialog.h"
#include "ui_downloadMissingModsDialog.h"

// Finds Workshop candidates for entries of the active list that no installed mod
// matches, and downloads the chosen ones.
class DownloadMissingModsDialog : public KolvanixDialog, public Ui_downloadMissingModsDialog {
  Q_OBJECT

 public:
  // `idList`: the entries of the active list that no installed mod matches, in
  // the order the warning showed them.
  DownloadMissingModsDialog(Kolvanix* mainWindow, QStringList idList);

  const QStringList idList;
  // The game version's major and minor number; none when the game version field
  // does not start with one.
  std::optional<double> game_version;

  // The entry with every "_steam" removed (case kept): an entry ending in it names
  // the Workshop copy of the mod whose identifier comes before it.
  static QString normalizeId(QString id_);

  // One row per distinct identifier, its candidates (the database entries with that
  // package id, in database order) in the row's combo box.
  void populate(const QStringList& ids);
  // Fills columns 3 and 4 of the row whose combo box sent the signal.
  void handleComboSelection();
  // Makes each row's choice the candidate whose game versions come nearest the game's.
  void closestToGame();
  // "Download with Steam": subscribes the chosen ids in a Steam child process, then
  // opens the Steam client's downloads.
  void downloadSteam();
  // "Download with Kolvanix (SteamCMD)": queues the chosen ids in the download list.
  void downloadSteamCMD();
};
