#include "app/kolvanix.h"

// Not built yet: opening folders and pages and starting programs arrive with the
// paths and launching.
void Kolvanix::openFolder(const QString&) {
  placeholderCalled(QStringLiteral("openFolder"));
}

void Kolvanix::tryToOpen(const QString&, const QString&, bool, bool, bool,
                         const std::optional<QString>&) {
  placeholderCalled(QStringLiteral("tryToOpen"));
}

void Kolvanix::autoDetectPaths() {
  placeholderCalled(QStringLiteral("autoDetectPaths"));
}

void Kolvanix::donate() {
  placeholderCalled(QStringLiteral("donate"));
}

void Kolvanix::runGame(const QStringList&, bool, const std::optional<QString>&) {
  placeholderCalled(QStringLiteral("runGame"));
}

void Kolvanix::changeFolder(const QString&, bool) {
  placeholderCalled(QStringLiteral("changeFolder"));
}

// Not built yet: the context menus' folder, page, clipboard, Steam and pack
// operations arrive with the paths and launching.
void Kolvanix::openModFolder(QAbstractItemView*, QEvent*) {
  placeholderCalled(QStringLiteral("openModFolder"));
}

void Kolvanix::openURL(QAbstractItemView*, QEvent*) {
  placeholderCalled(QStringLiteral("openURL"));
}

void Kolvanix::openSteam(QAbstractItemView*, QEvent*) {
  placeholderCalled(QStringLiteral("openSteam"));
}

void Kolvanix::copySiteUrl(QTreeWidget*, QEvent*) {
  placeholderCalled(QStringLiteral("copySiteUrl"));
}

void Kolvanix::copyPackageId(QTreeWidget*, QEvent*) {
  placeholderCalled(QStringLiteral("copyPackageId"));
}

void Kolvanix::redownloadMod(QTreeWidget*, QEvent*) {
  placeholderCalled(QStringLiteral("redownloadMod"));
}

void Kolvanix::deleteMod(QTreeWidget*, QEvent*) {
  placeholderCalled(QStringLiteral("deleteMod"));
}

void Kolvanix::openPackFolder(QListWidget*, QEvent*) {
  placeholderCalled(QStringLiteral("openPackFolder"));
}

void Kolvanix::switchConfigFolder(QListWidget*, QEvent*) {
  placeholderCalled(QStringLiteral("switchConfigFolder"));
}
