#pragma once

#include "dialogs/kolvanixDialog.h"

// Compares the active list with a list to import, row against row.
class MismatchDialog : public KolvanixDialog {
  Q_OBJECT

 public:
  explicit MismatchDialog(Kolvanix* mainWindow);
};
