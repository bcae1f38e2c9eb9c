#include "app/kolvanix.h"

// Not built yet: moves, the preview, the filter icons, undo and clearing arrive
// with the list view.
void Kolvanix::moveOut(const QModelIndexList&, bool) {
  placeholderCalled(QStringLiteral("moveOut"));
}

void Kolvanix::moveIn(const QModelIndexList&, bool) {
  placeholderCalled(QStringLiteral("moveIn"));
}

void Kolvanix::showImage() {
  placeholderCalled(QStringLiteral("showImage"));
}

void Kolvanix::showComboIcons(QComboBox*) {
  placeholderCalled(QStringLiteral("showComboIcons"));
}

void Kolvanix::restoreLists() {
  placeholderCalled(QStringLiteral("restoreLists"));
}

void Kolvanix::clearOut(bool) {
  placeholderCalled(QStringLiteral("clearOut"));
}

void Kolvanix::changeFlags(QTreeWidget*) {
  placeholderCalled(QStringLiteral("changeFlags"));
}
