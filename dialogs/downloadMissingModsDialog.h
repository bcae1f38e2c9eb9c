#pragma once

#include <QString>
#include <QStringList>

#include "dialogs/kolvanixDialog.h"

// Finds Workshop candidates for entries of the active list that no installed mod
// matches, and downloads the chosen ones.
class DownloadMissingModsDialog : public KolvanixDialog {
  Q_OBJECT

 public:
  // `idList`: the entries of the active list that no installed mod matches, in
  // the order the warning showed them.
  DownloadMissingModsDialog(Kolvanix* mainWindow, QStringList idList);

  const QStringList idList;

  // The entry with every "_steam" removed (case kept): an entry ending in it names
  // the Workshop copy of the mod whose identifier comes before it.
  static QString normalizeId(QString id_);
};
