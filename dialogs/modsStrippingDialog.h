#pragma once

#include <QString>

#include "dialogs/kolvanixDialog.h"

// Removes loose files, development and unused language folders and outdated version folders from
// mods. Deletes on a thread of its own; its signals reach the window thread queued.
class ModsStrippingDialog : public KolvanixDialog {
  Q_OBJECT

 public:
  explicit ModsStrippingDialog(Kolvanix* mainWindow);

 signals:
  // The base name of the path just deleted: one step of the progress window.
  void updateProgress(const QString& name);
  void strippingFinished();
};
