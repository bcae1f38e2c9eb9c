/*
 * Takes all top-level rows out of the tree in one call, splits them by membership in a set and
 * puts back those that stay; a move to the end is that split followed by an append.
 */
#include "widgets/topLevelRows.h"

#include <QItemSelectionModel>
#include <QTreeWidget>
#include <algorithm>

QList<QTreeWidgetItem*> takeTopLevelRows(QTreeWidget* tree, const QSet<QTreeWidgetItem*>& rows) {
  QTreeWidgetItem* current = tree->currentItem();
  const int currentColumn = tree->currentColumn();
  QList<QTreeWidgetItem*> staying = tree->invisibleRootItem()->takeChildren();
  QList<QTreeWidgetItem*> taken;
  taken.reserve(rows.size());
  const auto leaves = [&rows, &taken](QTreeWidgetItem* row) {
    if (!rows.contains(row)) return false;
    taken.append(row);
    return true;
  };
  staying.erase(std::remove_if(staying.begin(), staying.end(), leaves), staying.end());
  tree->addTopLevelItems(staying);
  // Taking every row lost the current one; a single take keeps it unless it goes.
  if (current && !rows.contains(current))
    tree->setCurrentItem(current, currentColumn, QItemSelectionModel::NoUpdate);
  return taken;
}

void moveTopLevelRowsToEnd(QTreeWidget* tree, const QList<QTreeWidgetItem*>& rows) {
  // The returned list, in tree order, is dropped in favour of the caller's order: from A B C D,
  // moving C, A gives B D C A.
  takeTopLevelRows(tree, QSet<QTreeWidgetItem*>(rows.begin(), rows.end()));
  tree->addTopLevelItems(rows);
}
