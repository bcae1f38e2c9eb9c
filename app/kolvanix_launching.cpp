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
