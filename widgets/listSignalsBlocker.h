#pragma once

#include <QAbstractItemModel>
#include <QTreeWidget>

#include "widgets/signalBlockGuard.h"

// Keeps the two mod lists and their item models quiet while a group of rows
// moves, so the per-row handlers (counters, preview) don't run once per row.
// Blocks listIn, its model, listOut and its model, in that order; the release
// gives each its former state back (a nested blocker leaves the outer one in
// force) and lays both views out again: they heard nothing of the rows taken
// and added.
class ListSignalsBlocker {
 public:
  ListSignalsBlocker(QTreeWidget* listIn, QTreeWidget* listOut)
      : listIn(listIn),
        listOut(listOut),
        blocked{listIn, listIn->model(), listOut, listOut->model()} {}
  ~ListSignalsBlocker() {
    blocked.release();
    listIn->doItemsLayout();
    listOut->doItemsLayout();
  }
  ListSignalsBlocker(const ListSignalsBlocker&) = delete;
  ListSignalsBlocker& operator=(const ListSignalsBlocker&) = delete;

 private:
  QTreeWidget* listIn;
  QTreeWidget* listOut;
  SignalBlockGuard blocked;
};
