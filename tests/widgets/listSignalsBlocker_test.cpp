/*
 * Checks that a ListSignalsBlocker silences two tree widgets and their models for its scope, and
 * that all four objects emit again afterwards. Signal spies count what gets through while rows are
 * added and a text is changed.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTreeWidget>

#include "widgets/listSignalsBlocker.h"

namespace {

TEST(ListSignalsBlocker, shouldSilenceBothListsAndModelsThenUnblockThemAll) {
  QTreeWidget first;
  QTreeWidget second;
  QSignalSpy firstRows(first.model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy secondRows(second.model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy firstChanged(&first, &QTreeWidget::itemChanged);
  // Blocked already before the blocker: unblocked after it, as every move leaves them.
  second.blockSignals(true);
  {
    const ListSignalsBlocker blocked(&first, &second);
    EXPECT_TRUE(first.signalsBlocked());
    EXPECT_TRUE(first.model()->signalsBlocked());
    EXPECT_TRUE(second.model()->signalsBlocked());
    new QTreeWidgetItem(&first, {"a"});
    new QTreeWidgetItem(&second, {"b"});
    first.topLevelItem(0)->setText(0, "c");
  }
  EXPECT_EQ(firstRows.count(), 0);
  EXPECT_EQ(secondRows.count(), 0);
  EXPECT_EQ(firstChanged.count(), 0);
  for (const QObject* object :
       {static_cast<QObject*>(&first), static_cast<QObject*>(first.model()),
        static_cast<QObject*>(&second), static_cast<QObject*>(second.model())})
    EXPECT_FALSE(object->signalsBlocked());
  // Qt drops blocked signals and doesn't queue them, so the count of 1 comes from this row alone
  // and also proves that the spy was listening.
  new QTreeWidgetItem(&first, {"d"});
  EXPECT_EQ(firstRows.count(), 1);
}

}  // namespace
