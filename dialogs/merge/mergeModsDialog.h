#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "dialogs/kolvanixDialog.h"
#include "dialogs/merge/languageMerge.h"
#include "dialogs/merge/mergeEngine.h"
#include "dialogs/packs/packDialog.h"
#include "ui_mergeModsDialog.h"

// Merges the active mods into one mod in four steps, with the game's help.
class MergeModsDialog : public KolvanixDialog, public Ui_mergeModsDialog {
  Q_OBJECT

 public:
  explicit MergeModsDialog(Kolvanix* mainWindow);

  // The pickers beside `path` and `image`: the chosen path, or empty text after a cancel.
  void getDir(const QString& folder);
  void getImage(const QString& folder);
  // Copies the chosen image to About/Preview.png of the merged mod; any failure is
  // passed over, as the preview is optional.
  void copyImage();
  // Step 2: the descriptor, then the content merge.
  void mergeMods();
  // The content merge of step 2, ending with the preview copy and its message.
  void mergeFolders();
  // Step 3: runs the game and copies the XML tree it exported into the merged mod.
  void unifiedExportHelper();
  // Step 4: keeps the player's list as a mod list file, runs the game with the merged
  // mod alone and removes from its Unified.xml the definitions the game reported as
  // duplicates.
  virtual void cleanUpMod();

  // The one step through which both pickers ask, starting in `folder`: the system's
  // file dialogs unless a test scripts the answer.
  std::function<QString(PackDialog::Picker picker, const QString& folder)> pickPath;
  // Receives the language folders of the content merge.
  merging::LanguageMerge languageMerge = merging::mergeLanguages;
  // How many assembly names one content merge may give out.
  int assemblyNames = 100000;

  // Package identifier of the merged mod.
  QString modPackageId = QStringLiteral("merged.mod");

 private:
  // The active list's mods, in load order, hidden rows included.
  std::vector<merging::ActiveMod> activeMods() const;
  // Warns when RWLayout or Unified Xml Export is not in the active list.
  void requiredModsCheck();
  // Runs `work` off the window thread; a failure is logged and shown as one critical
  // message naming `step`. True when the work went through.
  bool fileWork(const QString& step, const std::function<void()>& work);
};
