#pragma once
// Every window of the program, as it is shown, fits the screen it opens on and shows its
// column headers whole.

class QScrollArea;
class QWidget;

namespace windowFit {

// Watches the application's windows from now on: each one, when shown, gets columns no
// narrower than their headers' texts, fields no narrower than their hints and a size
// within its screen's free area.
void install();

// What `install` does to one window, now.
void fit(QWidget* window);

// Puts `column` (a widget in its parent's layout) into a scroll area in its place, so a
// short window scrolls it instead of growing; the area keeps the column's width.
QScrollArea* scrollVertically(QWidget* column);

// The width `area` needs to show its column whole beside its scroll bar.
void keepColumnWidth(QScrollArea* area);

}  // namespace windowFit
