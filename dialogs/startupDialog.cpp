#include "dialogs/startupDialog.h"

StartupDialog::StartupDialog(Kolvanix* mainWindow) : KolvanixDialog(mainWindow) {}
