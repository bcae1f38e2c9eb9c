#include "app/kolvanix.h"

// Not built yet: saving the game's list, sorting and the checks after a drop
// arrive with the load-order engine.
void Kolvanix::save(const QString&, bool) {
  placeholderCalled(QStringLiteral("save"));
}

void Kolvanix::sort() {
  placeholderCalled(QStringLiteral("sort"));
}

void Kolvanix::checkForIssues(const ItemDrop&) {
  placeholderCalled(QStringLiteral("checkForIssues"));
}
