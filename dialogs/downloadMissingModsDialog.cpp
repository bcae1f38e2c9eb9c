#include "dialogs/downloadMissingModsDialog.h"

DownloadMissingModsDialog::DownloadMissingModsDialog(Kolvanix* mainWindow)
    : KolvanixDialog(mainWindow) {}

QString DownloadMissingModsDialog::normalizeId(QString id_) {
  return id_.remove(QStringLiteral("_steam"), Qt::CaseSensitive);
}
