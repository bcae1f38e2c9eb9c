#pragma once

// The text search's result rows on their way from the search thread into the
// results tree, a batch at a time: one sort of the tree per batch instead of one
// per row.

#include <mutex>
#include <vector>

#include "app/textSearch.h"

class QTreeWidget;

// Results that the search thread has taken and the window has not shown yet.
class SearchRowQueue {
 public:
  // From the search thread.
  void add(SearchResult result);
  // On the window thread: every result added since the last call, in order.
  std::vector<SearchResult> takeAll();

 private:
  std::mutex mutex_;
  std::vector<SearchResult> results_;
};

// Adds each result's mod row, expanded, with its file rows below it, in the
// order given, and sorts the tree once at the end when it sorts by a column.
void addResultRows(QTreeWidget* tree, const std::vector<SearchResult>& results);
