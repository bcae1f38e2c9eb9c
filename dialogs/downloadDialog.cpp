#include "dialogs/downloadDialog.h"

DownloadDialog::DownloadDialog(Kolvanix* mainWindow, std::vector<CheckEntry> checkList,
                               const QStringList&)
    : KolvanixDialog(mainWindow), checkList(std::move(checkList)) {}
