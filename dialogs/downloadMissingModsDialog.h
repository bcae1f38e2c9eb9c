#pragma once

#include <QString>

#include "dialogs/kolvanixDialog.h"

// Finds Workshop candidates for entries of the active list that no installed mod
// matches, and downloads the chosen ones.
class DownloadMissingModsDialog : public KolvanixDialog {
  Q_OBJECT

 public:
  explicit DownloadMissingModsDialog(Kolvanix* mainWindow);

  // The entry with every "_steam" removed (case kept): an entry ending in it names
  // the Workshop copy of the mod whose identifier comes before it.
  static QString normalizeId(QString id_);
};
