#include "app/kolvanix.h"

// Not built yet: SteamCMD downloads, the mod update check and the integrity repair
// arrive with the update log and SteamCMD.
void Kolvanix::steamDownload() {
  placeholderCalled(QStringLiteral("steamDownload"));
}

void Kolvanix::setupSteamCmdFolder() {
  placeholderCalled(QStringLiteral("setupSteamCmdFolder"));
}

void Kolvanix::checkForModsUpdates() {
  placeholderCalled(QStringLiteral("checkForModsUpdates"));
}

void Kolvanix::fixIntegrity() {
  placeholderCalled(QStringLiteral("fixIntegrity"));
}
