#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "dialogs/kolvanixDialog.h"
#include "ui_downloadDialog.h"

class Mod;
class SteamMod;
class QTreeWidgetItem;

// Compares local mods with their Workshop entries and queues the outdated ones.
class DownloadDialog : public KolvanixDialog, public Ui_downloadDialog {
  Q_OBJECT

 public:
  // A mod and the text of its "DateStamp" file.
  using CheckEntry = std::pair<std::shared_ptr<Mod>, QString>;

  // The Workshop lookups run on a pool of threads that must not touch the tree:
  // the window thread reads each checked row into a Lookup before the pool starts,
  // a worker turns it into an Outcome, and the window thread applies the Outcome
  // to its row.
  struct Lookup {
    int row = 0;  // position among the rows of the running check
    QString id;
    QString name;
  };
  struct Outcome {
    int row = 0;
    QString name;
    std::shared_ptr<SteamMod> record;  // null: the lookup failed
  };

  // `unconvertedMods`: names of the local mods without a DateStamp.
  DownloadDialog(Kolvanix* mainWindow, std::vector<CheckEntry> checkList,
                 const QStringList& unconvertedMods);

  // One row per entry of checkList; the constructor runs it once.
  void populate();
  // Looks the checked rows up on the Workshop and marks those whose dates differ.
  void checkForUpdates();
  // A worker's lookup of one row; never touches a widget.
  static Outcome updateStatus(const Lookup& lookup);
  void selectAll();
  void selectActive();
  // "Update": queues the checked rows' records and downloads them.
  void startUpdate();
  void unconvertedWarning(const QStringList& mods);
  void cancel();
  void filterNames();
  void itemToggle(QTreeWidgetItem* item);

  // The largest number of lookups that run at once.
  static constexpr int kLookupThreads = 8;

  const std::vector<CheckEntry> checkList;
  // Names of the mods whose lookup failed in the current check.
  QStringList not_checked;

 private:
  void applyOutcome(QTreeWidgetItem* item, const Outcome& outcome);
};
