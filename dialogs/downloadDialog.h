#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "dialogs/kolvanixDialog.h"

class Mod;
class SteamMod;

// Compares local mods with their Workshop entries and queues the outdated ones.
class DownloadDialog : public KolvanixDialog {
  Q_OBJECT

 public:
  // A mod and the text of its "DateStamp" file.
  using CheckEntry = std::pair<std::shared_ptr<Mod>, QString>;

  // The Workshop lookups run on a pool of threads that must not touch the tree:
  // the window thread reads each checked row into a Lookup before the pool starts,
  // a worker turns it into an Outcome, and the window thread applies the Outcome
  // to its row.
  struct Lookup {
    int row = 0;  // top-level row of the tree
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

  const std::vector<CheckEntry> checkList;
  // Names of the mods whose lookup failed in the current check.
  QStringList not_checked;
};
