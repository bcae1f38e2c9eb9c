#pragma once

#include <QString>

#include "dialogs/kolvanixDialog.h"

// Edits the game's start-up parameters.
class StartupDialog : public KolvanixDialog {
  Q_OBJECT

 public:
  explicit StartupDialog(Kolvanix* mainWindow);

  // The settings section of the parameters (key "Params").
  const QString key = QStringLiteral("StartupParams");
};
