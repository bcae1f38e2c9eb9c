#include "app/itemHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>
#include <QTreeWidget>

TEST(ItemColours, treeItemsChangeColumnZeroOnlyAndListItemsTheWholeRow) {
  QTreeWidget tree;
  tree.setColumnCount(2);
  auto* row = new QTreeWidgetItem(&tree, {QStringLiteral("a"), QStringLiteral("b")});
  const QBrush columnOneBefore = row->background(1);
  setColor(row, QColor("#aaaaff"));
  setTextColor(row, QColor("#FF0000"));
  EXPECT_EQ(row->background(0).color(), QColor(0xaa, 0xaa, 0xff));
  EXPECT_EQ(row->foreground(0).color(), QColor(Qt::red));
  EXPECT_EQ(row->background(1), columnOneBefore);

  QListWidget list;
  auto* item = new QListWidgetItem(QStringLiteral("x"), &list);
  setColor(item, QColor("green"));
  setTextColor(item, QColor("#FF0000"));
  EXPECT_EQ(item->background().color(), QColor(0, 128, 0));
  EXPECT_EQ(item->foreground().color(), QColor(Qt::red));
  // The list's own base colour makes the row look uncoloured again.
  setColor(item, list.palette().base().color());
  EXPECT_EQ(item->background().color(), list.palette().base().color());
}

TEST(ResourcePath, resolvesAgainstTheWorkingFolderWithoutCheckingExistence) {
  EXPECT_EQ(resource_path(QStringLiteral("images/none.png")),
            QDir::current().absoluteFilePath(QStringLiteral("images/none.png")));
}

TEST(ListItems, comeWidgetAfterWidgetInRowOrderWithTheirData) {
  QListWidget first, second;
  for (const char* text : {"a", "b"}) new QListWidgetItem(text, &first);
  for (const char* text : {"c", "d", "e"}) {
    auto* item = new QListWidgetItem(text, &second);
    item->setData(Qt::UserRole, QString(text).toUpper());
  }
  const auto items = getQListItems({&first, &second});
  QStringList texts;
  for (auto* item : items) texts << item->text();
  EXPECT_EQ(texts, (QStringList{"a", "b", "c", "d", "e"}));
  const QVariantList data = getQListItemsData({&first, &second});
  ASSERT_EQ(data.size(), 5);
  EXPECT_FALSE(data[0].isValid());
  EXPECT_EQ(data[4].toString(), QStringLiteral("E"));
  EXPECT_TRUE(getQListItemsData({}).isEmpty());
}
