/*
 * Keeps the mods it is given and sets the window icon.
 */
#include "dialogs/packDialog.h"

#include "dialogs/kolvanixDialog.h"

PackDialog::PackDialog(Kolvanix*, std::vector<std::shared_ptr<Mod>> mods)
    : QDialog(nullptr), mods(std::move(mods)) {
  setProgramIcon(this);
}
