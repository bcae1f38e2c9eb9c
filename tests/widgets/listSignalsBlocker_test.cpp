#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTreeWidget>

#include "widgets/listSignalsBlocker.h"

namespace {

TEST(ListSignalsBlocker, shouldSilenceBothListsAndModelsAndRestoreWhatWasBefore) {
  QTreeWidget first;
  QTreeWidget second;
  QSignalSpy firstRows(first.model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy secondRows(second.model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy firstChanged(&first, &QTreeWidget::itemChanged);
  // Blocked already before the guard: stays blocked after it.
  second.blockSignals(true);
  {
    const ListSignalsBlocker blocked(&first, &second);
    EXPECT_TRUE(first.signalsBlocked());
    EXPECT_TRUE(first.model()->signalsBlocked());
    EXPECT_TRUE(second.model()->signalsBlocked());
    {
      const ListSignalsBlocker nested(&first, &second);
      new QTreeWidgetItem(&first, {"a"});
    }
    EXPECT_TRUE(first.model()->signalsBlocked());  // the outer guard still holds
    new QTreeWidgetItem(&second, {"b"});
    first.topLevelItem(0)->setText(0, "c");
  }
  EXPECT_EQ(firstRows.count(), 0);
  EXPECT_EQ(secondRows.count(), 0);
  EXPECT_EQ(firstChanged.count(), 0);
  EXPECT_FALSE(first.signalsBlocked());
  EXPECT_FALSE(first.model()->signalsBlocked());
  EXPECT_FALSE(second.model()->signalsBlocked());
  EXPECT_TRUE(second.signalsBlocked());
  new QTreeWidgetItem(&first, {"d"});
  EXPECT_EQ(firstRows.count(), 1);
}

}  // namespace
