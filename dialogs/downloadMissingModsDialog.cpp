#include "dialogs/downloadMissingModsDialog.h"

DownloadMissingModsDialog::DownloadMissingModsDialog(Kolvanix* mainWindow, QStringList idList)
    : KolvanixDialog(mainWindow), idList(std::move(idList)) {}

QString DownloadMissingModsDialog::normalizeId(QString id_) {
  return id_.remove(QStringLiteral("_steam"), Qt::CaseSensitive);
}
