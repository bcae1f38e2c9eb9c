#include "dialogs/modsStrippingDialog.h"

ModsStrippingDialog::ModsStrippingDialog(Kolvanix* mainWindow) : KolvanixDialog(mainWindow) {}
