#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "ui_packDialog.h"

class Kolvanix;
class Mod;
class QProgressDialog;

// Writes a mod pack of the active mods. Keeps no reference to the main window:
// the operations that need it receive it as an argument.
class PackDialog : public QDialog, public Ui_packDialog {
  Q_OBJECT

 public:
  PackDialog(Kolvanix* mainApp, std::vector<std::shared_ptr<Mod>> mods);

  // Which of the two browse buttons asks.
  enum class Picker { Folder, Image };
  // The one step through which both browse buttons ask for a path, starting in `folder`:
  // the system's file dialog unless a test scripts the answer. Empty text: cancelled.
  std::function<QString(Picker picker, const QString& folder)> pickPath;
  // The system's file dialogs behind pickPath, with `parent` as their parent.
  static QString systemPicker(QWidget* parent, Picker picker, const QString& folder);

  // The browse buttons: the chosen path, or empty text after a cancel.
  void getDir(const QString& folder);
  void getImage(const QString& folder);
  // A mode chosen before a pack folder: a reminder only.
  void checkPath(Kolvanix* mainApp);

  // The steps of a run; each throws what stops the run (RefusedFolder, a file error).
  void packConfigs(Kolvanix* mainApp, const QString& prefix);
  void packMods(const std::vector<std::shared_ptr<Mod>>& mods, const QString& prefix);
  void copyImage();
  // OK: checks the mode, the folder and the prefix, then runs the steps in order. A
  // failed step is reported and ends the run; what was written stays.
  void runPacking(Kolvanix* mainApp);
  // True once a run has finished all its steps.
  bool packed() const { return packed_; }

  const std::vector<std::shared_ptr<Mod>> mods;

  // The folders a pack folder must neither be nor hold.
  static QStringList protectedFolders(Kolvanix* mainApp);

 protected:
  // The progress window of the mod copies, shown at once, and its values; virtual so
  // that tests see the range asked for and every value set.
  virtual QProgressDialog* createProgress(int maximum);
  virtual void setProgress(QProgressDialog& progress, int value);

 private:
  QStringList protected_;
  bool packed_ = false;
};
