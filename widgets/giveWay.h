#pragma once
// Layouts that give way as the font grows: lists keep rows to work with, long check box
// texts break into lines, a tall column of buttons wraps into more columns, and rows of a
// tall grid pair up side by side.

#include <utility>
#include <vector>

class QGridLayout;
class QScrollArea;
class QWidget;

namespace windowFit {

// The rows a list of `window` shows at least, unless the list names its own in the
// property "leastRows": its least height is raised to hold them, its header included.
constexpr int kLeastListRows = 3;
void giveListsRows(QWidget* window);

// A check box or radio button whose text is wider than `most` pixels shows it in lines
// no wider, broken between words; its text as written is kept and broken anew at every
// font.
void breakLongButtonTexts(QWidget* window, int most);

// Keeps the one-column grid `column` (its widgets and spacers in column 0, in rows) inside
// the height of `area`'s viewport by spreading its rows over as many columns as needed,
// cut where a spacer stands so that groups stay together; back to one column when the
// height allows. The area keeps the width of the columns.
void wrapColumnToHeight(QScrollArea* area, QGridLayout* column);

// When `grid` needs more than `most` pixels of width, the widgets of its row `row` from
// column `from` on continue below, in row `into` (a row left empty), in as many lines as
// `most` needs; back in their cells when the width allows.
void wrapRowToWidth(QGridLayout* grid, int row, int from, int into, int most);

// Moves every item of `grid` below row `row` one row down, so that the row below `row` is
// empty: room for `wrapRowToWidth`. An empty row takes no height.
void openRowBelow(QGridLayout* grid, int row);

// When `grid` needs more than `most` pixels of height, each pair of its rows (first, second)
// shares one line: the second row's widgets continue to the right of the first's, each
// side's columns aligned as they were, in a grid of their own in the first pair's first
// row. Back in their rows when the height allows.
void pairRowsToHeight(QGridLayout* grid, const std::vector<std::pair<int, int>>& pairs, int most);

// Set to true on a widget that shares its line with another's row: a field's hint gets half
// the width it would have alone.
inline constexpr char kBesideAnother[] = "windowFitBesideAnother";

}  // namespace windowFit
