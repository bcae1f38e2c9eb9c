#pragma once

#include "dialogs/kolvanixDialog.h"

// Repairs game, configuration and Workshop files that the user ticks.
class FixIntegrityDialog : public KolvanixDialog {
  Q_OBJECT

 public:
  explicit FixIntegrityDialog(Kolvanix* mainWindow);
};
