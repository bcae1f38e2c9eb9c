#pragma once
// Every window of the program, as it is shown, fits the screen it opens on and shows its
// column headers whole.

class QComboBox;
class QRect;
class QScrollArea;
class QString;
class QWidget;

namespace windowFit {

// Watches the application's windows from now on: each one, when shown, gets columns no
// narrower than their headers' texts, fields no narrower than their hints and a size
// within its screen's free area.
void install();

// What `install` does to one window, now.
void fit(QWidget* window);

// A frameless scroll area named `name` that sizes its content to its own width.
QScrollArea* newScrollArea(const QString& name, QWidget* parent = nullptr);

// A widget with this property set to true is what scrolls when its main window needs more
// than its screen, instead of the window's whole content.
inline constexpr char kScrollsBeyondScreen[] = "scrollsBeyondScreen";

// The free area (without the desktop's panels) of the screen `window` is on.
QRect room(const QWidget* window);

// Makes `window` no larger than the free area of its screen, and moves it onto it.
void shrinkToRoom(QWidget* window);

// Moves `window` back onto the free area of its screen when it reaches past it.
void keepOnScreen(QWidget* window);

// The width `combo` needs to show its longest choice whole, with its arrow and frame.
int choicesWidth(const QComboBox* combo);

// Least sizes a form gives for its default font are raised to what the texts of
// `window` need in the current one: buttons' heights and widths, choice boxes' widths
// (a choice longer than a quarter of the screen does not widen its box; boxes sized by
// a number of characters are left to their owner).
void raiseBoundsToTexts(QWidget* window);

// Puts `column` (a widget in its parent's layout) into a scroll area in its place, so a
// short window scrolls it instead of growing; the area keeps the column's width.
QScrollArea* scrollVertically(QWidget* column);

// The width `area` needs to show its column whole beside its scroll bar.
void keepColumnWidth(QScrollArea* area);

}  // namespace windowFit
