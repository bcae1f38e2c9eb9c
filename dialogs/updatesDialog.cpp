#include "dialogs/updatesDialog.h"

UpdatesDialog::UpdatesDialog(Kolvanix* mainWindow, KolvanixUpdater* obj)
    : KolvanixDialog(mainWindow), obj(obj) {}
