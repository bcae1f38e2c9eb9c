#include "dialogs/fixIntegrityDialog.h"

FixIntegrityDialog::FixIntegrityDialog(Kolvanix* mainWindow) : KolvanixDialog(mainWindow) {}
