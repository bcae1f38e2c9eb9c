#pragma once

#include <QString>

#include "dialogs/kolvanixDialog.h"

// Converts mod textures to DDS files in worker processes, driven from a thread of its own; its
// signals reach the window thread queued.
class CompressTexturesDialog : public KolvanixDialog {
  Q_OBJECT

 public:
  explicit CompressTexturesDialog(Kolvanix* mainWindow);

 signals:
  // The base name of the path just handled: one step of the progress window.
  void updateProgress(const QString& name);
  void conversionFinished();
};
