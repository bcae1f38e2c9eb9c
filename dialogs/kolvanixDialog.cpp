/*
 * Builds the base part of a dialog before the derived constructor's body runs, icon included.
 */
#include "dialogs/kolvanixDialog.h"

#include <QIcon>

void setProgramIcon(QWidget* window) {
  window->setWindowIcon(QIcon(QStringLiteral("images/window.ico")));
}

KolvanixDialog::KolvanixDialog(Kolvanix* mainWindow) : QDialog(nullptr), mainWindow(mainWindow) {
  setProgramIcon(this);
}
