#pragma once

#include <QString>
#include <QStringList>

#include "dialogs/kolvanixDialog.h"

class KolvanixUpdater;

// Shows the installed and the latest releases and installs a new one.
class UpdatesDialog : public KolvanixDialog {
  Q_OBJECT

 public:
  UpdatesDialog(Kolvanix* mainWindow, KolvanixUpdater* obj);

  // The main window's release checker.
  KolvanixUpdater* const obj;
  // The settings section of the two check boxes.
  const QString key = QStringLiteral("UpdatesParams");
  // The check boxes' object names, each also the settings key of its box.
  const QStringList params{QStringLiteral("devNotifyBox"), QStringLiteral("downloadDevBox")};
};
