#pragma once

#include "dialogs/kolvanixDialog.h"
#include "ui_fixIssuesDialog.h"

// Repairs game, configuration and Workshop files that the user ticks.
class FixIntegrityDialog : public KolvanixDialog, public Ui_fixIssuesDialog {
  Q_OBJECT

 public:
  explicit FixIntegrityDialog(Kolvanix* mainWindow);

  // Apply: runs the ticked blocks over the window's folders off the window thread, the
  // window waiting meanwhile. Says which blocks were left out and why; accepts the
  // dialog, unless a failure stopped the run, which is shown and rejects it.
  void applyChanges();
};
