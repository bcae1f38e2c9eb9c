#include <gtest/gtest.h>

#include <QHeaderView>
#include <QStringList>
#include <QTreeWidget>
#include <vector>

#include "app/searchRows.h"

namespace {

SearchResult found(const char* name, std::vector<std::pair<QString, QString>> files) {
  return SearchResult{QString::fromUtf8(name), QStringLiteral("/mods/") + name, std::move(files)};
}

// Mod rows with their file rows, "+" marking an expanded mod row.
QStringList shown(const QTreeWidget& tree) {
  QStringList rows;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    const QTreeWidgetItem* mod = tree.topLevelItem(i);
    rows << mod->text(0) + (mod->isExpanded() ? "+" : "") + "|" + mod->text(2);
    for (int j = 0; j < mod->childCount(); ++j)
      rows << " " + mod->child(j)->text(1) + "|" + mod->child(j)->text(2);
  }
  return rows;
}

struct BatchCase {
  const char* name;
  bool sorting;
  int column;
  Qt::SortOrder order;
  QStringList afterFirst;  // mod rows after the first batch
  QStringList afterBoth;   // mod rows after the second
};

class SearchRowsTable : public ::testing::TestWithParam<BatchCase> {};

// Two batches: "mid" and "Alpha" first, then "zed" and a second "mid"; each mod
// with two files whose order is the order they were found in.
TEST_P(SearchRowsTable, eachBatchShouldLeaveTheTreeInItsSortOrder) {
  const BatchCase& c = GetParam();
  QTreeWidget tree;
  tree.setColumnCount(3);
  tree.setSortingEnabled(c.sorting);
  tree.sortByColumn(c.column, c.order);
  tree.show();
  const auto modRows = [&tree] {
    QStringList names;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) names << tree.topLevelItem(i)->text(0);
    return names;
  };
  SearchRowQueue queue;
  queue.add(found("mid", {{"b.xml", "/mods/mid/Defs"}, {"a.xml", "/mods/mid"}}));
  queue.add(found("Alpha", {{"z.txt", "/mods/Alpha"}, {"y.txt", "/mods/Alpha/Sub"}}));
  addResultRows(&tree, queue.takeAll());
  EXPECT_EQ(modRows(), c.afterFirst);
  EXPECT_TRUE(queue.takeAll().empty());

  queue.add(found("zed", {{"c.xml", "/mods/zed"}}));
  queue.add(found("mid", {{"d.xml", "/mods/mid/Patches"}}));
  addResultRows(&tree, queue.takeAll());
  EXPECT_EQ(modRows(), c.afterBoth);
  EXPECT_EQ(tree.isSortingEnabled(), c.sorting);
  EXPECT_EQ(tree.header()->isSortIndicatorShown(), c.sorting);
  // Sorting by the mod name leaves each mod's files in the order found.
  if (c.column == 0) {
    const QStringList rows = shown(tree);
    const qsizetype alpha = rows.indexOf("Alpha+|/mods/Alpha");
    ASSERT_GE(alpha, 0);
    EXPECT_EQ(rows.mid(alpha, 3),
              (QStringList{"Alpha+|/mods/Alpha", " z.txt|/mods/Alpha", " y.txt|/mods/Alpha/Sub"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Batches, SearchRowsTable,
    ::testing::Values(BatchCase{"byNameAscending",
                                true,
                                0,
                                Qt::AscendingOrder,
                                {"Alpha", "mid"},
                                {"Alpha", "mid", "mid", "zed"}},
                      BatchCase{"byNameDescending",
                                true,
                                0,
                                Qt::DescendingOrder,
                                {"mid", "Alpha"},
                                {"zed", "mid", "mid", "Alpha"}},
                      // Mod rows hold no path of their own in column 1: all equal, kept as found.
                      BatchCase{"byFileName",
                                true,
                                1,
                                Qt::AscendingOrder,
                                {"mid", "Alpha"},
                                {"mid", "Alpha", "zed", "mid"}},
                      BatchCase{"unsorted",
                                false,
                                0,
                                Qt::AscendingOrder,
                                {"mid", "Alpha"},
                                {"mid", "Alpha", "zed", "mid"}}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

}  // namespace
