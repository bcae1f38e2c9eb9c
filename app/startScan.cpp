#include "app/startScan.h"

#include <QScopeGuard>

#include "settings/settings.h"
#include "setup/modsManager.h"
#include "utils/runtime/log.h"

StartScan::StartScan(const platform::Environment& environment)
    : settings_(std::make_unique<SettingsManager>(environment)) {
  SettingsManager& settings = *settings_;
  mods_ = std::async(std::launch::async, [&settings, &crew = crew_] {
    // A thread lent to the scan goes back when it ends, whether it failed or not.
    const auto closeCrew = qScopeGuard([&crew] { crew.close(); });
    klog::info(QStringLiteral("Rimworld object instantiation"));
    auto mods = std::make_unique<ModsManager>(settings, ModsManager::Scan::Background, &crew);
    klog::info(QStringLiteral("Rimworld object instantiation completed"));
    return mods;
  });
}

StartScan::~StartScan() = default;

std::unique_ptr<SettingsManager> StartScan::takeSettings() {
  return std::move(settings_);
}

std::unique_ptr<ModsManager> StartScan::takeMods() {
  crew_.lend();
  std::unique_ptr<ModsManager> mods = mods_.get();
  // Once the window has the records: the write shares the processors with it alone.
  mods->writeCache();
  return mods;
}
