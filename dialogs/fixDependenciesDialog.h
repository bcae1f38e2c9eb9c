#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "dialogs/kolvanixDialog.h"

class QTreeWidgetItem;

// Offers the missing dependencies of the active mods for activation, and the mods
// that miss them for deactivation, before a sort.
class FixDependenciesDialog : public KolvanixDialog {
  Q_OBJECT

 public:
  // Package identifiers of the missing dependencies and of the active mods that
  // miss at least one of them.
  FixDependenciesDialog(Kolvanix* mainWindow, QSet<QString> dependencies, QSet<QString> dependants);

  const QSet<QString> dependencies;
  const QSet<QString> dependants;
  // The rows of the main window's lists, taken once at construction.
  const QList<QTreeWidgetItem*> listInItems;
  const QList<QTreeWidgetItem*> listOutItems;
};
