/*
 * Checks what the tree does after a drop and when Return is pressed. Two tests perform a real
 * mouse drag in a child run on a private display. The others call afterDrop directly, some after
 * baseDrop has let the model insert the rows. afterDrop takes the source tree and its current row,
 * the grabbed one, while the source still holds it. It copies that row's children under the
 * top-level rows with an equal payload in column 0 and emits itemDropped.
 */
#include "widgets/customQTreeWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include "rmods/dummyMod.h"
#include "support/private_display.h"
#include "utils/qt_utils.h"
#include "widget_test_helpers.h"

namespace {

// The tree owns the new row. The payload goes into column 0 under Qt::UserRole, where rows are
// matched. Children get a payload and a second text too, so that a copy lacking both can be told
// from an original.
QTreeWidgetItem* addRow(QTreeWidget& tree, const QString& text, const QVariant& payload,
                        const QStringList& children = {}) {
  auto* row = new QTreeWidgetItem(&tree, QStringList{text, text + " (2)"});
  row->setData(0, Qt::UserRole, payload);
  for (const QString& child : children) {
    auto* childRow = new QTreeWidgetItem(row, QStringList{child, "second column"});
    childRow->setData(0, Qt::UserRole, child);
  }
  return row;
}

QStringList childTexts(const QTreeWidgetItem* row) {
  QStringList texts;
  for (int i = 0; i < row->childCount(); ++i) texts << row->child(i)->text(0);
  return texts;
}

// Two mod lists side by side in one window, as the main window has them.
struct TwoLists {
  // Owns the lists and the search field as their parent. It must stay the first member, because
  // the initialisers below use its address.
  QWidget window;
  CustomQTreeWidget* listIn = new CustomQTreeWidget(&window);
  CustomQTreeWidget* listOut = new CustomQTreeWidget(&window);
  QLineEdit* search = new QLineEdit(&window);

  TwoLists() {
    auto* layout = new QHBoxLayout(&window);
    for (CustomQTreeWidget* list : {listIn, listOut}) {
      list->setColumnCount(2);
      list->setDragEnabled(true);
      list->setDragDropMode(QAbstractItemView::DragDrop);
      list->setDefaultDropAction(Qt::MoveAction);
      // Lets a test select further rows besides the current one, so that a drag can carry rows
      // that were not grabbed.
      list->setSelectionMode(QAbstractItemView::ExtendedSelection);
      layout->addWidget(list);
    }
    layout->addWidget(search);
    // Away from the corner where other tests' windows open.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // On an available area of 1920 x 1080 at the origin, right() is 1919 and bottom() is 1079, so
    // the window lands at 1299, 799. On a screen too small for that, max keeps the offset from
    // going negative.
    window.setGeometry(
        QRect(QPoint(0, 0), QSize(600, 260))
            .translated(std::max(0, screen.right() - 620), std::max(0, screen.bottom() - 280)));
  }

  // What the base tree does with a drop of `rows` of `source` at the end of `target`.
  static void baseDrop(CustomQTreeWidget* source, CustomQTreeWidget* target,
                       const QList<QTreeWidgetItem*>& rows) {
    QModelIndexList indexes;
    // The mime data holds just the indexes listed here, so each column is needed for its text to
    // arrive. Child rows are not listed, and so the base drop brings none along.
    for (QTreeWidgetItem* row : rows)
      for (int column = 0; column < source->columnCount(); ++column)
        indexes << source->model()->index(source->indexOfTopLevelItem(row), column);
    std::unique_ptr<QMimeData> mime(source->model()->mimeData(indexes));
    // An invalid parent means the top level. The source rows are left in place, as in a real move,
    // where they are removed after the drop has been handled.
    target->model()->dropMimeData(mime.get(), Qt::MoveAction, target->topLevelItemCount(), 0,
                                  QModelIndex());
  }
};

}  // namespace

// A mouse event with the left button held, as the window system would deliver it.
TEST(CustomQTreeWidget, shouldOfferMovesOnly) {
  CustomQTreeWidget tree;
  EXPECT_EQ(tree.model()->supportedDropActions(), Qt::MoveAction);
  EXPECT_EQ(tree.shortcut->key(), QKeySequence(Qt::Key_Return));
  EXPECT_EQ(tree.shortcut->context(), Qt::WidgetWithChildrenShortcut);
  EXPECT_EQ(tree.shortcut->parent(), &tree);
}

TEST(CustomQTreeWidget, realDragShouldMoveRowsAndReportTheDropOnce) {
  // Outside the child run the test ends here, and the steps below are carried out by the child.
  if (!privatedisplay::isChild()) return privatedisplay::runCurrentTestInChild();
  TwoLists lists;
  QTreeWidgetItem* a = addRow(*lists.listIn, "A", "mod-a", {"x", "y"});
  addRow(*lists.listIn, "B", "mod-b");
  addRow(*lists.listOut, "C", "mod-c");
  lists.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&lists.window));
  QSignalSpy spy(lists.listOut, &CustomQTreeWidget::itemDropped);
  QStringList sourceRowsAtDrop;
  int targetRowsAtDrop = 0;
  // The state has to be recorded inside the handler, because the source loses its row once the
  // drag is over and a later look would not show the order of events.
  QObject::connect(lists.listOut, &CustomQTreeWidget::itemDropped, [&](const ItemDrop&) {
    for (QTreeWidgetItem* row : getQTreeItems({lists.listIn})) sourceRowsAtDrop << row->text(0);
    targetRowsAtDrop = lists.listOut->topLevelItemCount();
  });

  const QRect from = lists.listIn->visualItemRect(a);
  const QRect to = lists.listOut->visualItemRect(lists.listOut->topLevelItem(0));
  // Four pixels below the only row is empty space, so the drop appends a top-level row instead of
  // landing on C or beside it.
  privatedisplay::dragWithMouse(lists.listIn, from.center(), lists.listOut,
                                to.bottomLeft() + QPoint(10, 4));

  ASSERT_EQ(spy.count(), 1);
  const auto drop = spy.first().first().value<ItemDrop>();
  EXPECT_EQ(drop.tree, lists.listOut);
  EXPECT_EQ(drop.movedItemTree, lists.listIn);
  EXPECT_EQ(sourceRowsAtDrop, (QStringList{"A", "B"}));  // the source still held the row
  EXPECT_EQ(targetRowsAtDrop, 2);                        // and the new row was in place
  // The source row disappears after the signal, when the drag itself returns, hence the wait.
  ASSERT_TRUE(waitUntil([&] { return lists.listIn->topLevelItemCount() == 1; }));
  ASSERT_EQ(lists.listOut->topLevelItemCount(), 2);
  QTreeWidgetItem* moved = lists.listOut->topLevelItem(1);
  EXPECT_EQ(moved->text(0), "A");
  EXPECT_EQ(childTexts(moved), (QStringList{"x", "y"}));  // inert copies of the children
  EXPECT_EQ(moved->child(0)->flags(), Qt::NoItemFlags);
}

TEST(CustomQTreeWidget, realDragWithinOneTreeShouldReorderAndCopyOnlyTheGrabbedRowsChildren) {
  if (!privatedisplay::isChild()) return privatedisplay::runCurrentTestInChild();
  TwoLists lists;
  QTreeWidgetItem* a = addRow(*lists.listOut, "A", "mod-a", {"x", "y"});
  QTreeWidgetItem* b = addRow(*lists.listOut, "B", "mod-b", {"b1"});
  QTreeWidgetItem* c = addRow(*lists.listOut, "C", "mod-c");
  lists.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&lists.window));
  // Makes A the current row, which is the one whose children are copied.
  lists.listOut->setCurrentItem(a);
  b->setSelected(true);  // dragged along, not grabbed
  QSignalSpy spy(lists.listOut, &CustomQTreeWidget::itemDropped);

  const QRect from = lists.listOut->visualItemRect(a);
  const QRect below = lists.listOut->visualItemRect(c);
  privatedisplay::dragWithMouse(lists.listOut, from.center(), lists.listOut,
                                below.bottomLeft() + QPoint(10, 4));

  ASSERT_EQ(spy.count(), 1);
  const auto drop = spy.first().first().value<ItemDrop>();
  EXPECT_EQ(drop.tree, lists.listOut);
  EXPECT_EQ(drop.movedItemTree, lists.listOut);
  QStringList order;
  for (QTreeWidgetItem* row : getQTreeItems({lists.listOut})) order << row->text(0);
  EXPECT_EQ(order, (QStringList{"C", "A", "B"}));  // both rows moved
  // A move inside one tree relocates the items instead of recreating them, so the pointers stay
  // valid and A still has its own x and y. The copies come on top, while B, merely selected, keeps
  // its single child.
  EXPECT_EQ(childTexts(a), (QStringList{"x", "y", "x", "y"}));
  EXPECT_EQ(childTexts(b), QStringList{"b1"});
}

TEST(CustomQTreeWidget, dropFromTheOtherTreeShouldReportBothTreesAndTheSelectedRows) {
  TwoLists lists;
  QTreeWidgetItem* a = addRow(*lists.listIn, "A", "mod-a");
  QTreeWidgetItem* b = addRow(*lists.listIn, "B", "mod-b");
  addRow(*lists.listIn, "C", "mod-c");
  lists.listIn->setCurrentItem(b);
  a->setSelected(true);
  QSignalSpy spy(lists.listOut, &CustomQTreeWidget::itemDropped);

  TwoLists::baseDrop(lists.listIn, lists.listOut, {a, b});
  lists.listOut->afterDrop(lists.listIn, lists.listIn->currentItem());

  ASSERT_EQ(spy.count(), 1);
  const auto drop = spy.first().first().value<ItemDrop>();
  EXPECT_EQ(drop.tree, lists.listOut);
  EXPECT_EQ(drop.movedItemTree, lists.listIn);  // the source still holds the grabbed row
  // Compared as sets, because the order of the selected rows does not matter here.
  EXPECT_EQ(QSet<QTreeWidgetItem*>(drop.movedItems.begin(), drop.movedItems.end()),
            (QSet<QTreeWidgetItem*>{a, b}));
  // The base carried the rows' data over, payload included.
  ASSERT_EQ(lists.listOut->topLevelItemCount(), 2);
  EXPECT_EQ(lists.listOut->topLevelItem(1)->text(1), "B (2)");
  EXPECT_EQ(lists.listOut->topLevelItem(1)->data(0, Qt::UserRole), QVariant("mod-b"));
}

TEST(CustomQTreeWidget, dropBetweenTreesShouldKeepEachRowsRecordAndMatchRowsByRecord) {
  TwoLists lists;
  DummyMod::Args args;
  args.name = "Mod A";
  args.packageId = "a.a";
  const auto mod = std::make_shared<DummyMod>(args);
  // Built from the same arguments but a separate object, so matching by fields would wrongly treat
  // it as the same mod.
  const auto lookalike = std::make_shared<DummyMod>(args);
  QTreeWidgetItem* grabbed =
      addRow(*lists.listIn, "Mod A", rowRecordVariant(mod), {"needs Harmony", "needs Core"});
  lists.listIn->setCurrentItem(grabbed);
  QTreeWidgetItem* twin = addRow(*lists.listOut, "Mod A", rowRecordVariant(mod));
  QTreeWidgetItem* other = addRow(*lists.listOut, "Mod A copy", rowRecordVariant(lookalike));

  TwoLists::baseDrop(lists.listIn, lists.listOut, {grabbed});
  lists.listOut->afterDrop(lists.listIn, lists.listIn->currentItem());

  ASSERT_EQ(lists.listOut->topLevelItemCount(), 3);
  QTreeWidgetItem* dropped = lists.listOut->topLevelItem(2);
  // Compares the pointers, so the dropped row must carry the very same record and not an equal
  // copy of it.
  EXPECT_EQ(rowRecordAs<DummyMod>(dropped->data(0, Qt::UserRole)), mod);
  EXPECT_EQ(childTexts(dropped), (QStringList{"needs Harmony", "needs Core"}));
  // A row that was already in the target gets the children too, because it holds the same record
  // as the grabbed one.
  EXPECT_EQ(childTexts(twin), (QStringList{"needs Harmony", "needs Core"}));
  EXPECT_EQ(other->childCount(), 0);  // equal fields, another record
}

TEST(CustomQTreeWidget, grabbedRowChildrenShouldBeCopiedInertUnderEveryEqualTopLevelRow) {
  TwoLists lists;
  QTreeWidgetItem* grabbed = addRow(*lists.listIn, "A", "mod-a", {"x", "y", "z"});
  QTreeWidgetItem* other = addRow(*lists.listIn, "B", "mod-b", {"b-child"});
  lists.listIn->setCurrentItem(grabbed);
  // Selected but not current, so its child must not turn up in the target.
  other->setSelected(true);

  QTreeWidgetItem* twin1 = addRow(*lists.listOut, "A", "mod-a", {"kept"});
  QTreeWidgetItem* unrelated = addRow(*lists.listOut, "D", "mod-d");
  QTreeWidgetItem* twin2 = addRow(*lists.listOut, "A again", "mod-a");
  // A second-level row with an equal payload is never matched.
  auto* nested = new QTreeWidgetItem(unrelated, QStringList{"nested"});
  nested->setData(0, Qt::UserRole, "mod-a");

  // No base drop comes first: the two rows with the payload mod-a already stand in the target,
  // which tests the copying alone.
  lists.listOut->afterDrop(lists.listIn, lists.listIn->currentItem());

  EXPECT_EQ(childTexts(twin1), (QStringList{"kept", "x", "y", "z"}));
  EXPECT_EQ(childTexts(twin2), (QStringList{"x", "y", "z"}));
  EXPECT_EQ(childTexts(unrelated), QStringList{"nested"});
  EXPECT_EQ(nested->childCount(), 0);
  for (QTreeWidgetItem* twin : {twin1, twin2}) {
    // The copies are the last three children. For twin1 with four children that is 1 to 3, leaving
    // out the older "kept"; for twin2 it is 0 to 2.
    for (int i = twin->childCount() - 3; i < twin->childCount(); ++i) {
      const QTreeWidgetItem* copy = twin->child(i);
      EXPECT_EQ(copy->flags(), Qt::NoItemFlags);
      EXPECT_TRUE(copy->text(1).isEmpty());
      // The sources had a second text and a payload, so both being absent shows that a copy takes
      // over just the first column's text.
      EXPECT_FALSE(copy->data(0, Qt::UserRole).isValid());
    }
  }
}

TEST(CustomQTreeWidget, dropWithinOneTreeShouldGiveTheGrabbedRowCopiesOfItsOwnChildren) {
  TwoLists lists;
  addRow(*lists.listOut, "B", "mod-b");
  QTreeWidgetItem* grabbed = addRow(*lists.listOut, "A", "mod-a", {"x", "y"});
  lists.listOut->setCurrentItem(grabbed);
  QSignalSpy spy(lists.listOut, &CustomQTreeWidget::itemDropped);

  lists.listOut->afterDrop(lists.listOut, lists.listOut->currentItem());

  ASSERT_EQ(spy.count(), 1);
  const auto drop = spy.first().first().value<ItemDrop>();
  EXPECT_EQ(drop.tree, lists.listOut);
  EXPECT_EQ(drop.movedItemTree, lists.listOut);
  EXPECT_EQ(drop.movedItems, QList<QTreeWidgetItem*>{grabbed});
  // The grabbed row matches itself and is both source and target of the copying. Two children
  // become four and no more, so the fresh copies are not copied again.
  EXPECT_EQ(childTexts(grabbed), (QStringList{"x", "y", "x", "y"}));
}

TEST(CustomQTreeWidget, dropWithoutGrabbedRowOrChildrenShouldAddNoRows) {
  TwoLists lists;
  QTreeWidgetItem* plain = addRow(*lists.listIn, "A", "mod-a");
  QTreeWidgetItem* twin = addRow(*lists.listOut, "A", "mod-a");
  QSignalSpy spy(lists.listOut, &CustomQTreeWidget::itemDropped);

  lists.listOut->afterDrop(lists.listIn,
                           lists.listIn->currentItem());  // no current row in the source
  lists.listOut->afterDrop(nullptr, plain);               // not dragged from a tree
  EXPECT_EQ(spy.count(), 0);

  lists.listIn->setCurrentItem(plain);
  lists.listOut->afterDrop(lists.listIn, lists.listIn->currentItem());
  // A grabbed row without children is still a valid drop: it is announced, though the equal row in
  // the target gains nothing.
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(twin->childCount(), 0);
}

TEST(CustomQTreeWidget, returnShouldBeAnnouncedOnlyWhileTheTreeOrItsChildHasFocus) {
  TwoLists lists;
  addRow(*lists.listIn, "A", "mod-a");
  auto* editor = new QLineEdit;
  // Places the editor inside the tree, which takes ownership of it. Return typed there therefore
  // falls within the tree's shortcut context, which includes child widgets.
  lists.listIn->setItemWidget(lists.listIn->topLevelItem(0), 1, editor);
  lists.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&lists.window));
  // Without a window manager the window must be activated by hand.
  QApplication::setActiveWindow(&lists.window);
  ASSERT_TRUE(waitUntil([&] { return lists.window.isActiveWindow(); }));
  QSignalSpy inSpy(lists.listIn, &CustomQTreeWidget::enterPressed);
  QSignalSpy outSpy(lists.listOut, &CustomQTreeWidget::enterPressed);

  struct Case {
    QWidget* focus;
    int inCount;
  };
  // The counts add up over the loop: the list and its editor raise the count to 1 and 2, then the
  // search field and the other list leave it at 2.
  const Case cases[] = {{lists.listIn, 1}, {editor, 2}, {lists.search, 2}, {lists.listOut, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus->metaObject()->className());
    c.focus->setFocus();
    // The key is sent after the focus has really moved, because the focused widget decides which
    // tree's shortcut fires.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == c.focus; }));
    QTest::keyClick(c.focus, Qt::Key_Return);
    EXPECT_EQ(inSpy.count(), c.inCount);
  }
  // Of the four key presses just the last one, made in listOut itself, may reach this spy.
  ASSERT_EQ(outSpy.count(), 1);
  EXPECT_EQ(inSpy.first().first().value<QObject*>(), lists.listIn);
  EXPECT_EQ(outSpy.first().first().value<QObject*>(), lists.listOut);
}
