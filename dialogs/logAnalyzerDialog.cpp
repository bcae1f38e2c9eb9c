/*
 * Builds a bare log window whose title bar offers a maximise button.
 */
#include "dialogs/logAnalyzerDialog.h"

LogAnalyzerDialog::LogAnalyzerDialog(Kolvanix* mainWindow) : KolvanixDialog(mainWindow) {
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
}
