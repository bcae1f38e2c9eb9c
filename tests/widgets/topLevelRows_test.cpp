/*
 * Checks that moving or taking many top level rows in one call leaves a tree as handling them one
 * by one does. The table test fills the same tree twice, moves the rows singly the first time and
 * together the second, and compares the two outcomes as lists of text with marks. Both moves run
 * under a ListSignalsBlocker. A separate test covers taking rows out without putting them back.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <QTreeWidget>
#include <vector>

#include "widgets/listSignalsBlocker.h"
#include "widgets/topLevelRows.h"

namespace {

// Six rows r0..r5: r1 and r5 selected, r2 and r3 hidden, `current` the current row.
void fill(QTreeWidget& tree, int current) {
  tree.clear();
  tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (int i = 0; i < 6; ++i) new QTreeWidgetItem(&tree, {QStringLiteral("r%1").arg(i)});
  tree.topLevelItem(1)->setSelected(true);
  tree.topLevelItem(5)->setSelected(true);
  tree.topLevelItem(2)->setHidden(true);
  tree.topLevelItem(3)->setHidden(true);
  // NoUpdate makes the row current without selecting it, so r1 and r5 stay the only selected rows.
  tree.setCurrentItem(tree.topLevelItem(current), 0, QItemSelectionModel::NoUpdate);
}

// Each row with its marks: * selected, h hidden, C current.
QStringList shown(const QTreeWidget& tree) {
  QStringList rows;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = tree.topLevelItem(i);
    rows << row->text(0) + (row->isSelected() ? "*" : "") + (row->isHidden() ? "h" : "") +
                (tree.currentItem() == row ? "C" : "");
  }
  return rows;
}

// Turns numbers into item pointers before anything moves; the numbers would point at other rows
// after the first take.
QList<QTreeWidgetItem*> rowsAt(const QTreeWidget& tree, const std::vector<int>& numbers) {
  QList<QTreeWidgetItem*> rows;
  for (const int number : numbers) rows << tree.topLevelItem(number);
  return rows;
}

struct RowsCase {
  const char* name;
  std::vector<int> moved;  // row numbers, in their new order at the end
  int current;
};

class TopLevelRowsTable : public ::testing::TestWithParam<RowsCase> {
 protected:
  QTreeWidget tree;
};

// The reference is the move it replaces: each row looked up, taken and appended alone.
TEST_P(TopLevelRowsTable, oneMoveShouldLeaveWhatSingleTakesLeave) {
  const RowsCase& c = GetParam();
  tree.show();
  fill(tree, c.current);
  {
    const ListSignalsBlocker blocked(&tree);
    for (QTreeWidgetItem* row : rowsAt(tree, c.moved)) {
      // A taken row belongs to no tree until it is added again, and adding puts it last, so the
      // rows end up in the order of `moved`.
      tree.takeTopLevelItem(tree.indexOfTopLevelItem(row));
      tree.addTopLevelItem(row);
    }
  }
  const QStringList expected = shown(tree);

  // Starts again from fresh rows, since the single moves have changed the order and perhaps the
  // marks.
  fill(tree, c.current);
  {
    const ListSignalsBlocker blocked(&tree);
    moveTopLevelRowsToEnd(&tree, rowsAt(tree, c.moved));
  }
  EXPECT_EQ(shown(tree), expected);
}

// With {4, 1, 2} the rows end as r0, r3, r5, r4, r1, r2: the others keep their order and the moved
// ones follow in the order given. The cases vary whether the current row is among those moved, and
// include a full reversal and an empty list.
INSTANTIATE_TEST_SUITE_P(Moves, TopLevelRowsTable,
                         ::testing::Values(RowsCase{"currentStays", {4, 1, 2}, 0},
                                           RowsCase{"currentMoves", {4, 1, 2}, 4},
                                           RowsCase{"selectedStays", {0, 2}, 3},
                                           RowsCase{"everyRowReversed", {5, 4, 3, 2, 1, 0}, 2},
                                           RowsCase{"noRow", {}, 1}),
                         [](const ::testing::TestParamInfo<RowsCase>& info) {
                           return info.param.name;
                         });

TEST(TopLevelRows, takeShouldGiveTheRowsInTreeOrderAndKeepTheOthers) {
  QTreeWidget tree;
  QTreeWidget other;
  fill(tree, 0);
  auto* foreign = new QTreeWidgetItem(&other, {QStringLiteral("x")});
  QList<QTreeWidgetItem*> taken;
  {
    const ListSignalsBlocker blocked(&tree);
    // Asked for in the order r4, r1, but returned as r1, r4; the row of the other tree is passed
    // over and stays where it is.
    taken = takeTopLevelRows(&tree, {tree.topLevelItem(4), tree.topLevelItem(1), foreign});
  }
  QStringList names;
  for (const QTreeWidgetItem* row : taken) names << row->text(0);
  EXPECT_EQ(names, (QStringList{"r1", "r4"}));
  EXPECT_EQ(shown(tree), (QStringList{"r0C", "r2h", "r3h", "r5*"}));
  EXPECT_EQ(other.topLevelItemCount(), 1);
  // Rows taken out have no tree to delete them, so the caller has to.
  qDeleteAll(taken);
}

}  // namespace
