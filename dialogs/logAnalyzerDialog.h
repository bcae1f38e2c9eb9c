#pragma once

#include "dialogs/kolvanixDialog.h"

// Shows the issues, the mods and the Harmony patches of a game or HugsLib log.
// Opened without modality beside the main window, so it can be maximised.
class LogAnalyzerDialog : public KolvanixDialog {
  Q_OBJECT

 public:
  explicit LogAnalyzerDialog(Kolvanix* mainWindow);
};
