/*
 * Hands the main window to the base dialog and adds nothing else.
 */
#include "dialogs/mergeModsDialog.h"

MergeModsDialog::MergeModsDialog(Kolvanix* mainWindow) : KolvanixDialog(mainWindow) {}
