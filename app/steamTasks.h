#pragma once
// The Steam child-process tasks: unsubscribing and deleting mods, subscribing to
// Workshop items. Each runs in a child of its own, shows its own progress window and
// failure box, and ends with a non-zero status when its Steam part failed.

#include <QApplication>
#include <QProgressDialog>
#include <memory>

#include "app/childProcess.h"
#include "utils/steam/steamItems.h"

// The progress window of a Steam child process, one step per item. It creates the
// child's Qt application when there is none yet.
class Progress : public SteamProgress {
 public:
  explicit Progress(int steps);

  // Lets Qt handle what is pending, so the window repaints.
  void updateStatus();
  void jobDone() override;

  QApplication* app;
  std::unique_ptr<QProgressDialog> progress;
};

// Arguments: {"toUnsub": [records], "toDelete": [records]}, each record
// {"code": "<id>", "path": "<folder>"}. Throws when the Steam part failed.
childmode::Json unSubAndDelete(const childmode::Json& arguments);
// Arguments: {"toSub": [records]}. Throws when the Steam part failed.
childmode::Json subscribe(const childmode::Json& arguments);
