#include "app/kolvanix.h"

// Not built yet: the mod update check and the integrity repair arrive with the
// update log.
void Kolvanix::checkForModsUpdates() {
  placeholderCalled(QStringLiteral("checkForModsUpdates"));
}

void Kolvanix::fixIntegrity() {
  placeholderCalled(QStringLiteral("fixIntegrity"));
}

// Not built yet: the update log and the local copies tab arrive with the update log.
void Kolvanix::populateUpdateLog(const QVariantList&) {
  placeholderCalled(QStringLiteral("populateUpdateLog"));
}

void Kolvanix::populateLocalMods() {
  placeholderCalled(QStringLiteral("populateLocalMods"));
}

void Kolvanix::updated(int) {
  placeholderCalled(QStringLiteral("updated"));
}

void Kolvanix::localCopiesUpdateLabels() {
  placeholderCalled(QStringLiteral("localCopiesUpdateLabels"));
}

void Kolvanix::lc_select_mods(bool) {
  placeholderCalled(QStringLiteral("lc_select_mods"));
}

void Kolvanix::lc_select_outdated_mods() {
  placeholderCalled(QStringLiteral("lc_select_outdated_mods"));
}

void Kolvanix::lc_select_has_lcs() {
  placeholderCalled(QStringLiteral("lc_select_has_lcs"));
}

void Kolvanix::lc_deselect_all_mods() {
  placeholderCalled(QStringLiteral("lc_deselect_all_mods"));
}

void Kolvanix::lc_filter_tree() {
  placeholderCalled(QStringLiteral("lc_filter_tree"));
}

void Kolvanix::lc_toggle_item(QTreeWidgetItem*) {
  placeholderCalled(QStringLiteral("lc_toggle_item"));
}

void Kolvanix::lc_create_copies() {
  placeholderCalled(QStringLiteral("lc_create_copies"));
}

void Kolvanix::lc_delete_copies() {
  placeholderCalled(QStringLiteral("lc_delete_copies"));
}

// Not built yet: the conversion dialog arrives with SteamCMD.
void Kolvanix::convertMods() {
  placeholderCalled(QStringLiteral("convertMods"));
}
