#pragma once

#include <QList>
#include <QSet>

class QTreeWidget;
class QTreeWidgetItem;

// Group moves of a tree's top-level rows in one pass. Taking rows out one at a
// time looks each up and shifts the rest of the list, so a move of every row
// grows with the square of the rows; these take the whole list out at once and
// put back what stays. Rows keep their selected and hidden states, and the
// current row stays current while it stays in the tree, as single takes leave
// them in a tree whose model is quiet (ListSignalsBlocker).

// Takes `rows` out of `tree`, the others keeping their order; gives the taken
// rows in the order they had. Rows that are not top-level rows of `tree` are
// passed over.
QList<QTreeWidgetItem*> takeTopLevelRows(QTreeWidget* tree, const QSet<QTreeWidgetItem*>& rows);

// Moves `rows`, top-level rows of `tree`, to its end in the order given; the
// other rows stay above them in their order.
void moveTopLevelRowsToEnd(QTreeWidget* tree, const QList<QTreeWidgetItem*>& rows);
