#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QTreeWidget>

// Keeps trees and their item models quiet while a group of rows moves or is
// filled, so the per-row handlers (counters, preview) don't run once per row.
// Blocks each tree and then its model, tree after tree (listIn before listOut);
// the release unblocks them in the same order (unblocked, whatever they were
// before) and lays the views out again: they heard nothing of the rows taken
// and added.
class ListSignalsBlocker {
 public:
  ListSignalsBlocker(QTreeWidget* listIn, QTreeWidget* listOut) : trees{listIn, listOut} {
    block();
  }
  explicit ListSignalsBlocker(QTreeWidget* tree) : trees{tree} { block(); }
  ~ListSignalsBlocker() {
    for (QTreeWidget* tree : trees) {
      tree->blockSignals(false);
      tree->model()->blockSignals(false);
    }
    for (QTreeWidget* tree : trees) tree->doItemsLayout();
  }
  ListSignalsBlocker(const ListSignalsBlocker&) = delete;
  ListSignalsBlocker& operator=(const ListSignalsBlocker&) = delete;

 private:
  void block() {
    for (QTreeWidget* tree : trees) {
      tree->blockSignals(true);
      tree->model()->blockSignals(true);
    }
  }

  const QList<QTreeWidget*> trees;
};
