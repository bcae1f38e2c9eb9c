#include <QDialog>

#include "app/kolvanix.h"
#include "dialogs/packDialog.h"
#include "utils/qt_utils.h"

void Kolvanix::packMode() {
  // Rows hidden by a filter are packed too.
  std::vector<std::shared_ptr<Mod>> mods;
  for (const QVariant& data : getQTreeItemsData({listOut}))
    if (auto mod = rowRecordAs<Mod>(data)) mods.push_back(std::move(mod));
  PackDialog dialog(this, std::move(mods));
  // A refused or failed run closes the dialog as accepted all the same.
  if (execDialog(dialog) == QDialog::Accepted && dialog.packed())
    prompter().status(QStringLiteral("[OK] Mods configs packed!"));
}

// Not built yet: the pack tab arrives with the installation of packs.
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
