#pragma once
// The program's two looks, for the main window and for the windows of its child processes.

#include <QString>

class QApplication;

namespace appTheme {

// The dark style sheet, read anew at each call.
QString darkStyleSheet();

// Gives the application the palette of the look: the dark one, or the one it had
// before the first switch to dark.
void applyPalette(QApplication* app, bool dark);

// Whether the application shows the dark look now.
bool isDark();

}  // namespace appTheme
