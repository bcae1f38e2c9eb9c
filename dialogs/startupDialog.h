#pragma once

#include <QString>

#include "dialogs/kolvanixDialog.h"
#include "ui_startupDialog.h"

// Edits the game's start-up parameters, stored as one line under
// "StartupParams" / "Params"; the game's start reads them anew each time.
class StartupDialog : public KolvanixDialog, public Ui_startupDialog {
  Q_OBJECT

 public:
  // Shows the stored parameters; Ok stores the field's text, trimmed.
  explicit StartupDialog(Kolvanix* mainWindow);

  // Fills the field from the stored value; a missing section or key leaves it empty.
  void read();

  // The settings section of the parameters (key "Params").
  const QString key = QStringLiteral("StartupParams");
};
