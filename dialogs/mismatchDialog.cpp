#include "dialogs/mismatchDialog.h"

MismatchDialog::MismatchDialog(Kolvanix* mainWindow) : KolvanixDialog(mainWindow) {}
