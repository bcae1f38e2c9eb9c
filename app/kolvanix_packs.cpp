#include "app/kolvanix.h"

// Not built yet: the pack dialog and the pack tab arrive with the mod packs.
void Kolvanix::packMode() {
  placeholderCalled(QStringLiteral("packMode"));
}

void Kolvanix::installPack() {
  placeholderCalled(QStringLiteral("installPack"));
}

void Kolvanix::uninstallPack() {
  placeholderCalled(QStringLiteral("uninstallPack"));
}

void Kolvanix::runPack() {
  placeholderCalled(QStringLiteral("runPack"));
}

void Kolvanix::showPackContent() {
  placeholderCalled(QStringLiteral("showPackContent"));
}
