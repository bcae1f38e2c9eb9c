#include "app/searchRows.h"

#include <QTreeWidget>
#include <utility>

void SearchRowQueue::add(SearchResult result) {
  const std::lock_guard lock(mutex_);
  results_.push_back(std::move(result));
}

std::vector<SearchResult> SearchRowQueue::takeAll() {
  const std::lock_guard lock(mutex_);
  return std::exchange(results_, {});
}

void addResultRows(QTreeWidget* tree, const std::vector<SearchResult>& results) {
  if (results.empty()) return;
  // A sorting tree sorts itself whole whenever a row is looked up after an
  // insertion; unsorted, the rows go to the end and one sort follows.
  const bool sorting = tree->isSortingEnabled();
  tree->setSortingEnabled(false);
  for (const SearchResult& result : results) {
    auto* mod = new QTreeWidgetItem({result.name, QString(), result.path});
    QList<QTreeWidgetItem*> files;
    files.reserve(qsizetype(result.files.size()));
    for (const auto& [name, folder] : result.files)
      files.append(new QTreeWidgetItem({QString(), name, folder}));
    mod->addChildren(files);
    tree->addTopLevelItem(mod);
    mod->setExpanded(true);
  }
  tree->setSortingEnabled(sorting);
}
