#include <QTreeWidget>
#include <variant>

#include "app/kolvanix.h"
#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "utils/qt_utils.h"

// Not built yet: opening folders and pages and starting programs arrive with the
// paths and launching.
void Kolvanix::openFolder(const QString&) {
  placeholderCalled(QStringLiteral("openFolder"));
}

void Kolvanix::openModFolder(QTreeWidget* source, QEvent*) {
  for (const QTreeWidgetItem* item : source->selectedItems()) {
    const RowRecord record = rowRecordOf(getQUserRoleData(item));
    if (const auto* mod = std::get_if<std::shared_ptr<Mod>>(&record))
      openFolder((*mod)->path);
    else if (const auto* dummy = std::get_if<std::shared_ptr<DummyMod>>(&record))
      openFolder((*dummy)->path);
  }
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
