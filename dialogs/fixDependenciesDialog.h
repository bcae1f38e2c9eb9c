#pragma once

#include <QList>
#include <QMetaType>
#include <QModelIndex>
#include <QSet>
#include <QString>
#include <QTreeWidgetItem>
#include <functional>

#include "dialogs/kolvanixDialog.h"
#include "ui_fixDependenciesDialog.h"
#include "utils/json/db_utils.h"
#include "utils/json/modNames.h"

class QListWidgetItem;
class QTreeWidget;

// A dialog row's link to the main window's row that holds its mod.
Q_DECLARE_METATYPE(QTreeWidgetItem*)

// Offers the missing dependencies of the active mods for activation, and the mods
// that miss them for deactivation, before a sort.
class FixDependenciesDialog : public KolvanixDialog, public Ui_fixDependenciesDialog {
  Q_OBJECT

 public:
  // What the dialog reads and changes in the main window.
  struct MainLists {
    QTreeWidget* listIn = nullptr;
    QTreeWidget* listOut = nullptr;
    // The mod database's name table: names of the dependencies that are not
    // installed. The window builds it once per load of the database.
    const utils::ModNames* names = nullptr;
    // Activate the row of listIn at the index, or deactivate the row of listOut at
    // the index, emitting no listOutChanged.
    std::function<void(const QModelIndex&)> moveOut;
    std::function<void(const QModelIndex&)> moveIn;
  };

  // Package identifiers of the missing dependencies and of the active mods that
  // miss at least one of them.
  FixDependenciesDialog(Kolvanix* mainWindow, QSet<QString> dependencies, QSet<QString> dependants);
  FixDependenciesDialog(Kolvanix* mainWindow, MainLists lists, QSet<QString> dependencies,
                        QSet<QString> dependants);

  // Fills both lists; run once by the constructor.
  void populate();
  // Paint green the rows of one list that connect to the selection of the other.
  void highlightDependants();
  void highlightDependencies();
  // Every row of both lists gets its list's base colour as background.
  void deColorize();
  // Activates the checked dependencies and deactivates the unchecked dependants,
  // one row at a time with the four signal sources of the lists blocked, then
  // accepts. A stored row that has left its list meanwhile is passed over. A
  // failing move ends it there, not accepted; the moves made before stay.
  void applyChanges();
  // Checks every checkable dependency while one of them is unchecked, else
  // unchecks them all.
  void checkAllDependencies();

  // The main-window row a dialog row stands for; null for a dependency that is
  // not installed.
  static QTreeWidgetItem* mainRow(const QListWidgetItem* row);
  // The package identifier of a dialog row.
  static QString identifier(const QListWidgetItem* row);

  const MainLists lists;
  const QSet<QString> dependencies;
  const QSet<QString> dependants;
  // The rows of the main window's lists, taken once at construction.
  const QList<QTreeWidgetItem*> listInItems;
  const QList<QTreeWidgetItem*> listOutItems;
  const utils::ModNames modNamesFromDB;

 private:
  QListWidgetItem* addModRow(QListWidget* list, QTreeWidgetItem* mainRow, Qt::CheckState state);
};
