#include "dialogs/compressTexturesDialog.h"

CompressTexturesDialog::CompressTexturesDialog(Kolvanix* mainWindow) : KolvanixDialog(mainWindow) {}
