#pragma once

#include <QModelIndex>
#include <QString>
#include <QStringList>

#include "dialogs/kolvanixDialog.h"
#include "ui_mismatchDialog.h"
#include "utils/mods/listDiff.h"

class QScrollBar;

// Sets a list to import beside the active list, row against row: what the import
// removes is red on the left, what it adds green on the right. The user swaps rows
// by double click or drags them, then imports the right side.
class MismatchDialog : public KolvanixDialog, public Ui_mismatchDialog {
  Q_OBJECT

 public:
  // `old` is the current list text, `fresh` the import text, each with one `li`
  // element per mod. Throws when no game version can be found for the import.
  MismatchDialog(Kolvanix* mainWindow, const QString& old, const QString& fresh);

  // Fills both lists from the comparison, marks and unpairs the changed rows.
  void populate(const QString& old, const QString& fresh);
  // The comparison's rows (left cells, right cells).
  static utils::SideBySide findDiffs(const QStringList& old, const QStringList& fresh);
  // Both lists to the pixel offset `value`.
  void move_scrollbar(int value);
  // Imports the right side unless it holds an identifier twice.
  void load();
  void cancel();
  // The captions' counts of mod rows.
  void changeModsCount();
  // Trades the two cells of the row between the lists.
  void moveItem(const QModelIndex& index);

  QStringList current;
  QStringList loaded;
  QString loaded_ver;
  QScrollBar* vs1 = nullptr;
  QScrollBar* vs2 = nullptr;

 private:
  void markRows();
  void unpairRows();
};
