#include "dialogs/downloadDialog.h"

DownloadDialog::DownloadDialog(Kolvanix* mainWindow, std::vector<CheckEntry> checkList)
    : KolvanixDialog(mainWindow), checkList(std::move(checkList)) {}
