#pragma once

#include <QString>

#include "dialogs/kolvanixDialog.h"

// Merges the active mods into one mod in four steps, with the game's help.
class MergeModsDialog : public KolvanixDialog {
  Q_OBJECT

 public:
  explicit MergeModsDialog(Kolvanix* mainWindow);

  // Package identifier of the merged mod.
  QString modPackageId = QStringLiteral("merged.mod");
};
