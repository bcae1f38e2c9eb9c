#include "dialogs/fixDependenciesDialog.h"

// uic makes the window's form header for each target that names it.
#include "app/kolvanix.h"
#include "ui_design.h"
#include "utils/qt_utils.h"

FixDependenciesDialog::FixDependenciesDialog(Kolvanix* mainWindow, QSet<QString> dependencies,
                                             QSet<QString> dependants)
    : KolvanixDialog(mainWindow),
      dependencies(std::move(dependencies)),
      dependants(std::move(dependants)),
      listInItems(getQTreeItems({mainWindow->listIn})),
      listOutItems(getQTreeItems({mainWindow->listOut})) {}
