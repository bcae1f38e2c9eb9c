#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "dialogs/kolvanixDialog.h"
#include "ui_logAnalyzerDialog.h"
#include "utils/gamelog/logExtraction.h"
#include "utils/gamelog/utils_hugslib.h"

class MyHighlighter;
class QShortcut;
class QTreeWidget;
class QTreeWidgetItem;

// Shows the issues, the mods and the Harmony patches of a game or HugsLib log.
// Opened without modality beside the main window, so it can be maximised.
class LogAnalyzerDialog : public KolvanixDialog, public Ui_logAnalyzerDialog {
  Q_OBJECT

 public:
  // Loads the log from the clipboard (or the gist link in it) before it is shown.
  explicit LogAnalyzerDialog(Kolvanix* mainWindow);
  ~LogAnalyzerDialog() override;

  // "Load log": the gist of a link, else the file at the path, else the clipboard.
  void loadData();
  // Shows an accepted log: its issues, then its mods and its Harmony patches.
  void populate(const QString& string);
  // Puts the extraction of the log into the issue list, the full log and the labels.
  void populateIssues(const QString& string);
  static bool checkMarkers(const QString& data);
  void hide_issues(QTreeWidget* widget);

  bool eventFilter(QObject* source, QEvent* event) override;

  // The issue view: the current issue's report, and the full log moved to it.
  virtual void showIssue();
  // The issue filter and the search in the full log.
  virtual void filterNames();
  virtual void highlightText();
  virtual void findPrevOccurance();
  virtual void findNextOccurance();
  virtual void search();
  // The loaded mods list.
  virtual void populateModsList();
  virtual void filterMods();
  virtual void showAssemblies();
  // The Harmony patches list.
  virtual void populateHarmonyList();
  virtual void filterHarmonyPatches();

  QList<utils::LoadedMod> modsList;
  logExtraction::HarmonyPatches harmonyPatches;
  // All occurrences of the issues listed.
  int count = 0;
  std::unique_ptr<MyHighlighter> createHighlighter;
  QShortcut* shortcutSearchAction = nullptr;

 private:
  // Column 0 of an issue or mod row: its position, grey on a lighter ground.
  void setNumberCell(QTreeWidgetItem* row, int number) const;
  // Selects the next or previous occurrence of the find field's text; says so when
  // there is none left although the log holds the text.
  void findOccurance(bool backward);
};
