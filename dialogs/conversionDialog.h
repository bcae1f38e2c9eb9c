#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "dialogs/kolvanixDialog.h"
#include "ui_convertDialog.h"

class Mod;
class QTreeWidgetItem;

// Renames manually downloaded mods' folders to the Workshop id the user types.
//
// One row per mod that isn't official: column 0 its name, check box and record,
// column 1 the id its folder is to take (its folder's name at first), column 2 the
// Workshop page of that id, kept in step with column 1.
class ConversionDialog : public KolvanixDialog, public Ui_convertDialog {
  Q_OBJECT

 public:
  // `modlist`: the candidate mods, in the order of the rows.
  ConversionDialog(Kolvanix* mainWindow, std::vector<std::shared_ptr<Mod>> modlist);

  // Whether a typed id may become a folder name: one or more ASCII digits and
  // nothing else, so no separator, dot or other character can move the folder
  // elsewhere or give it a name that is no Workshop id.
  static bool isWorkshopId(const QString& text);
  // The folder a mod at `path` is to take: beside it, named `id` as typed.
  static QString targetPath(const QString& path, const QString& id);

  // Adds the rows; run once by the constructor.
  void populate();
  // Convert button: after the user's confirmation, renames the checked rows' folders to
  // their ids and gives each an empty DateStamp; the failures in one message; then
  // the dialog closes, whatever the answer.
  void convert();
  void cancel();
  // A double click: on column 1 the row becomes editable; elsewhere an editable row
  // stops being so, and on column 2 of any other row the link opens.
  void checkEdit(QTreeWidgetItem* item, int column);
  // Rewrites the row's link from its id.
  void changed(QTreeWidgetItem* item);
  void itemToggle(QTreeWidgetItem* item);

  const std::vector<std::shared_ptr<Mod>> mods;

 private:
  // The checked rows, in row order.
  QList<QTreeWidgetItem*> checkedRows() const;
};
