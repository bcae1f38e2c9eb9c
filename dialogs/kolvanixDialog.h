#pragma once

#include <QDialog>

class Kolvanix;

// Sets the program's icon (images/window.ico under the working folder) on a window.
void setProgramIcon(QWidget* window);

// A dialog opened from the main window: a top-level window of its own (no Qt
// parent), with the program's icon, that calls back into the main window.
class KolvanixDialog : public QDialog {
  Q_OBJECT

 public:
  explicit KolvanixDialog(Kolvanix* mainWindow);

  // The main window. Not the Qt parent, which stays null so the dialog is a
  // window of its own; QObject::parent() would otherwise shadow the name.
  Kolvanix* const mainWindow;
};
