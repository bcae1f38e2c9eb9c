#pragma once

#include <QAbstractItemModel>
#include <QTreeWidget>

// Keeps the two mod lists and their item models quiet while a group of rows
// moves, so the per-row handlers (counters, preview) don't run once per row.
// Blocks listIn, its model, listOut and its model, in that order; the release
// unblocks them in the same order (unblocked, whatever they were before) and
// lays both views out again: they heard nothing of the rows taken and added.
class ListSignalsBlocker {
 public:
  ListSignalsBlocker(QTreeWidget* listIn, QTreeWidget* listOut) : listIn(listIn), listOut(listOut) {
    listIn->blockSignals(true);
    listIn->model()->blockSignals(true);
    listOut->blockSignals(true);
    listOut->model()->blockSignals(true);
  }
  ~ListSignalsBlocker() {
    listIn->blockSignals(false);
    listIn->model()->blockSignals(false);
    listOut->blockSignals(false);
    listOut->model()->blockSignals(false);
    listIn->doItemsLayout();
    listOut->doItemsLayout();
  }
  ListSignalsBlocker(const ListSignalsBlocker&) = delete;
  ListSignalsBlocker& operator=(const ListSignalsBlocker&) = delete;

 private:
  QTreeWidget* listIn;
  QTreeWidget* listOut;
};
