#pragma once

#include <future>
#include <memory>

#include "platform/environment.h"
#include "setup/scanCrew.h"

class ModsManager;
class SettingsManager;

// The mods scan of a start, begun before the splash and the window are made, on
// threads that leave one processor to the window thread: the window takes its
// settings and, where it would scan, its result.
class StartScan {
 public:
  // Reads the settings (a failure throws here) and starts the scan.
  explicit StartScan(const platform::Environment& environment);
  ~StartScan();

  // The settings the scan reads; the window keeps them for its lifetime, which
  // ends after this scan's.
  std::unique_ptr<SettingsManager> takeSettings();
  // Builds records beside the scan until it ends; gives its manager, whose write
  // of the mods cache then starts, or throws what it threw.
  std::unique_ptr<ModsManager> takeMods();

 private:
  std::unique_ptr<SettingsManager> settings_;
  ScanCrew crew_;
  // Its end waits for a scan nobody took: the scan reads the settings.
  std::future<std::unique_ptr<ModsManager>> mods_;
};
