#pragma once

#include <QString>
#include <QStringList>

#include "dialogs/kolvanixDialog.h"
#include "ui_kolvanixUpdatesDialog.h"

class KolvanixUpdater;

// Shows the installed and the latest releases and installs a new one.
class UpdatesDialog : public KolvanixDialog, public Ui_updateNotification {
  Q_OBJECT

 public:
  UpdatesDialog(Kolvanix* mainWindow, KolvanixUpdater* obj);

  // Fills the three version labels; the installed one green when it is not older than
  // the latest stable release, the stable one green when it is newer.
  void setVersions();
  // Stores both boxes' check states in UpdatesParams.
  void saveSettings();
  // Checks for releases again, off the window thread, then refreshes the labels.
  void checkForUpdates();
  // Downloads, unpacks and checks the chosen release and, once confirmed, hands over
  // to the updater and ends the program.
  void download();
  // One downloaded chunk of `maximum`: shows the bar and moves it past `index`.
  void progress(int maximum, int index);
  // "Cancel": the Updates button stops flashing.
  void on_close();

  // The main window's release checker.
  KolvanixUpdater* const obj;
  // The settings section of the two check boxes.
  const QString key = QStringLiteral("UpdatesParams");
  // The check boxes' object names, each also the settings key of its box.
  const QStringList params{QStringLiteral("devNotifyBox"), QStringLiteral("downloadDevBox")};

 private:
  // One warning titled "Update Kolvanix"; with `question`, 0 for "Update".
  int tell(const QString& text, bool question = false);
};
