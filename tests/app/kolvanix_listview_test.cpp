/*
 * Drives the two mod lists of a real Kolvanix window and checks moves, dragging, filters, undo,
 * colours and the preview pane. The ListViewTest fixture owns a WindowMachine and a ListWindow and
 * empties both lists before the test body; the tests then fill them through addRow, which ties a
 * shared Mod record to column 0 of the row. Actions go in as key presses, clicks or direct calls,
 * and the outcome is read back from row texts, the listOutChanged count and the recorded counter
 * labels. FilterTest adds four fixed rows on top of that fixture, while the drag test stands apart
 * and does its work in a child run.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <memory>
#include <vector>

#include "app/itemHelpers.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "support/kolvanix_window.h"
#include "support/mod_folder.h"
#include "support/private_display.h"
#include "support/qt_wait.h"
#include "ui_design.h"
#include "widgets/customQTreeWidget.h"
#include "widgets/elidedText.h"
#include "widgets/listSignalsBlocker.h"
#include "widgets/themeColors.h"

// Lives in the global namespace because GoogleTest finds PrintTo by argument-dependent lookup on
// QString; inside the unnamed namespace below it would not be found, and failures would not show
// the text in quotes.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

using testsupport::WindowMachine;

namespace {

using ModPtr = std::shared_ptr<Mod>;

// An empty packageId falls back to the lower-cased name, so makeMod("Core") gets the id "core" and
// does not count as official. The path is built from the name, so two mods of one name share
// "/mods/<name>"; a test that needs them apart calls Mod::fromValues itself.
ModPtr makeMod(const QString& name, const QString& packageId = QString(), bool steam = false) {
  return Mod::fromValues({.path = QStringLiteral("/mods/") + name,
                          .steam = steam,
                          .name = name,
                          .authors = QStringLiteral("Author of ") + name,
                          .packageId = packageId.isEmpty() ? name.toLower() : packageId,
                          .version = QStringLiteral("1.4, 1.5")});
}

// A row as the population makes it: name, record in column 0, the mod row flags.
QTreeWidgetItem* addRow(QTreeWidget* list, const ModPtr& mod) {
  // The row has no owner until addTopLevelItem hands it to the list. The returned pointer is
  // therefore borrowed and dangles once the list is cleared.
  auto* row = new QTreeWidgetItem(QStringList{mod->name});
  // The row shares the record with the test: a change made through rowRecordAs<Mod> is seen by the
  // window code that reads the same row later.
  row->setData(0, Qt::UserRole, rowRecordVariant(RowRecord(mod)));
  // Qt::ItemIsDropEnabled is left out on purpose of the rule that mod rows stay flat: a row that
  // accepts drops could take another row as its child.
  row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
  list->addTopLevelItem(row);
  return row;
}

// Hidden rows are listed too, so this shows where rows are, not what a filter lets through.
QStringList names(const QTreeWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(0);
  return texts;
}

// Goes by the hidden flag of each row alone: a faded row, or one scrolled out of view, still
// counts as visible.
QStringList visibleNames(const QTreeWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (!list->topLevelItem(i)->isHidden()) texts << list->topLevelItem(i)->text(0);
  return texts;
}

// Encodes a one-colour picture in memory, so a test can put a preview file of known size into a
// mod folder. The buffer writes straight into the returned array.
QByteArray pngBytes(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The real window under a temporary home; counts listOutChanged and records
// every counter text as it is written.
class ListWindow : public Kolvanix {
 public:
  // The connection is made after the base constructor has finished, so signals sent during
  // construction are not counted. Nothing is counted either while a test has the window's signals
  // blocked.
  explicit ListWindow(const WindowMachine& machine) : Kolvanix(qApp, false, machine.services()) {
    connect(this, &Kolvanix::listOutChanged, this, [this] { ++changes; });
  }
  // The base call has to come first, since it writes the two labels that are then joined into one
  // entry such as "Inactive [2] | Active [1]". During the base constructor, virtual dispatch does
  // not reach this override yet.
  void changeModsCount() override {
    Kolvanix::changeModsCount();
    counters << countInLbl->text() + QStringLiteral(" | ") + countOutLbl->text();
  }

  // Inactive mods "m0", "m1", ...
  void fillIn(int count) {
    // On an empty list row i holds "m" plus i, which lets the tests use row numbers and names
    // interchangeably until something moves.
    for (int i = 0; i < count; ++i) addRow(listIn, makeMod(QStringLiteral("m%1").arg(i)));
  }

  int changes = 0;
  QStringList counters;
};

// GoogleTest builds a new fixture for each test, so window, settings and recorded counts do not
// carry over from one test to the next.
class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window->show();
    // A fatal failure here makes GoogleTest skip the test body, which would otherwise measure rows
    // and send input to a window that is not on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->listIn->clear();
    window->listOut->clear();
    // Reset after the lists are emptied, so whatever showing the window and clearing the lists has
    // counted does not reach the test.
    window->changes = 0;
    window->counters.clear();
  }

  // The window is made active and the list focused before the key is sent, because Qt's shortcut
  // and focus handling depends on both.
  void pressReturn(QTreeWidget* list) {
    QApplication::setActiveWindow(window.get());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
  }

  // Members are initialised in the order of declaration, and these three rely on it: the machine
  // exists first, the comma expression in plainLook then writes the config, and only after that is
  // the window built. Destruction runs backwards, so the window goes before the machine whose
  // services it was given. Moving plainLook below the window would write the theme too late for
  // its construction.
  WindowMachine machine;
  // Row colours are compared with the plain look's palette.
  bool plainLook = (machine.writeConfig("[Colors]\ntheme = 0\n"), true);
  std::unique_ptr<ListWindow> window = std::make_unique<ListWindow>(machine);
};

// ---- moves -------------------------------------------------------------

struct MoveCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // characters GoogleTest accepts there.
  const char* name;
  // Row numbers from 0 to 9, selected in this order. The order should not matter to the result:
  // {2, 7, 5} still arrives as m2, m5, m7.
  std::vector<int> selectInOrder;
  bool hideRow5 = false;  // a Steam mod at row 5, the box set to local mods only
  bool fade = false;      // ... in fade mode: row 5 stays visible, faded
  // Both lists are given in full, top to bottom, as they should stand after the key press; hidden
  // rows are included.
  QStringList out;
  QStringList in;
  QString current;  // empty: none
  // Expected number of listOutChanged signals from the key press. Each moving case in the table
  // expects 2, whether two rows move or ten, and an empty selection expects 0.
  int changes;
};

// Takes WithParamInterface rather than TestWithParam, because the latter derives from
// ::testing::Test as well and would give the class a second, ambiguous Test base.
class MoveTable : public ListViewTest, public ::testing::WithParamInterface<MoveCase> {};

// The table fixes which row becomes current: the first remaining row below the topmost moved one,
// so moving m2, m5 and m7 picks m3. If no row remains below, it is the last one above, as m6 after
// moving m7 to m9. With no rows left there is no current row.
TEST_P(MoveTable, returnShouldMoveTheShownSelectionAndPickTheNextCurrentRow) {
  const MoveCase& c = GetParam();
  for (int i = 0; i < 10; ++i)
    addRow(window->listIn, makeMod(QStringLiteral("m%1").arg(i), QString(), c.hideRow5 && i == 5));
  // Fade mode is switched on before the box is set, so the filter run started by the box already
  // fades row 5 instead of hiding it.
  if (c.fade) window->searchInAction->setChecked(true);
  if (c.hideRow5) window->filterInModsBox->setCheckState(Qt::Checked);
  // Drops any current row and selection left from filling and filtering, so exactly the rows of
  // the table are selected and the empty case really starts with no current row.
  window->listIn->setCurrentItem(nullptr);
  window->listIn->clearSelection();
  for (int row : c.selectInOrder) window->listIn->topLevelItem(row)->setSelected(true);
  // Setting the filter box may have sent signals already; from here on only the key press counts.
  window->changes = 0;

  pressReturn(window->listIn);

  EXPECT_EQ(names(window->listOut), c.out);
  EXPECT_EQ(names(window->listIn), c.in);
  const QTreeWidgetItem* current = window->listIn->currentItem();
  // No current row is mapped to a null QString, which compares equal to the empty string used in
  // the table.
  EXPECT_EQ(current ? current->text(0) : QString(), c.current);
  if (current && !current->isHidden()) {  // a hidden row can become current, unselected
    EXPECT_TRUE(current->isSelected());
    EXPECT_EQ(window->listIn->selectedItems().size(), 1);
  }
  EXPECT_EQ(window->changes, c.changes);
}

// HiddenSelectedRowStays and FadedSelectedRowMoves differ only in the fade flag. In both, m5 is
// selected and fails the local-only box, but only real hiding keeps it out of the move. The values
// are positional, so a field inserted in the middle of MoveCase shifts the meaning of each entry.
INSTANTIATE_TEST_SUITE_P(
    ListView, MoveTable,
    ::testing::Values(MoveCase{"SelectionInAnyOrder",
                               {2, 7, 5},
                               false,
                               false,
                               {"m2", "m5", "m7"},
                               {"m0", "m1", "m3", "m4", "m6", "m8", "m9"},
                               "m3",
                               2},
                      MoveCase{"NothingSelected",
                               {},
                               false,
                               false,
                               {},
                               {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"},
                               "",
                               0},
                      MoveCase{"HiddenSelectedRowStays",
                               {4, 5, 6},
                               true,
                               false,
                               {"m4", "m6"},
                               {"m0", "m1", "m2", "m3", "m5", "m7", "m8", "m9"},
                               "m5",
                               2},
                      MoveCase{"FadedSelectedRowMoves",
                               {4, 5, 6},
                               true,
                               true,
                               {"m4", "m5", "m6"},
                               {"m0", "m1", "m2", "m3", "m7", "m8", "m9"},
                               "m7",
                               2},
                      MoveCase{"BlockReachingTheEnd",
                               {7, 8, 9},
                               false,
                               false,
                               {"m7", "m8", "m9"},
                               {"m0", "m1", "m2", "m3", "m4", "m5", "m6"},
                               "m6",
                               2},
                      MoveCase{"EveryRow",
                               {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                               false,
                               false,
                               {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"},
                               {},
                               "",
                               2}),
    [](const auto& info) { return std::string(info.param.name); });

// A row the view has not laid out has an empty rectangle and cannot be reached properly by
// keyboard. The move itself has to leave the new rows laid out, so the test keeps the filters,
// which would hide a lapse, from running.
TEST_F(ListViewTest, groupMoveShouldLeaveEveryMovedRowLaidOutBeforeAnyFilterRuns) {
  window->fillIn(10);
  for (int i = 0; i < 30; ++i) addRow(window->listOut, makeMod(QStringLiteral("a%1").arg(i)));
  // Filters would lay the views out again: keep listOutChanged from reaching them.
  window->blockSignals(true);
  // Lets the layout of the thirty active rows finish first, so an empty rectangle later can only
  // come from the moved rows.
  QCoreApplication::processEvents();
  for (int row : {2, 5, 7}) window->listIn->topLevelItem(row)->setSelected(true);

  window->moveItems(window->listIn);

  // The active list held rows 0 to 29, so the three moved mods are appended as rows 30, 31 and 32.
  for (int i = 30; i < 33; ++i) {
    QTreeWidgetItem* moved = window->listOut->topLevelItem(i);
    EXPECT_FALSE(window->listOut->visualItemRect(moved).isEmpty()) << i;
  }
  window->listOut->setFocus();
  window->listOut->setCurrentItem(window->listOut->topLevelItem(0));
  // End goes to the last row the view knows. Landing on m7, the lowest of the moved rows 2, 5 and
  // 7, shows that keyboard navigation sees them as well.
  QTest::keyClick(window->listOut, Qt::Key_End);
  EXPECT_EQ(window->listOut->currentItem()->text(0), "m7");
}

// Uses real mouse events on column 1, so it covers the way from a click on a cell other than the
// name to the move of the whole row.
TEST_F(ListViewTest, doubleClickOnTheIssueColumnShouldMoveTheRowWithTheCountersFollowing) {
  window->fillIn(3);
  addRow(window->listOut, makeMod("a0"));
  // Column 1 shows whenever a row has an issue; the fill hides it until then.
  for (QTreeWidget* list :
       {static_cast<QTreeWidget*>(window->listIn), static_cast<QTreeWidget*>(window->listOut)}) {
    list->setColumnCount(2);
    list->setColumnHidden(1, false);
  }
  window->changeModsCount();
  window->counters.clear();
  QTreeWidgetItem* row = window->listIn->topLevelItem(1);
  // Showing the column changes the layout, and the cell's position is meaningless until the view
  // has caught up; hence the wait before any geometry is read.
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return window->listIn->visualItemRect(row).isValid(); }));
  const QRect cell = window->listIn->visualRect(window->listIn->model()->index(1, 1));
  // A point outside the viewport would make the clicks miss the row, so a layout that pushes the
  // column out of view stops the test here and prints the cell's place and size.
  ASSERT_TRUE(window->listIn->viewport()->rect().contains(cell.center()))
      << cell.x() << "," << cell.y() << " " << cell.width() << "x" << cell.height();
  const QPoint at = cell.center();
  // A double click by a user begins with a click on the same cell, so one is sent first. Counter
  // texts it may cause are discarded before the double click itself.
  QTest::mouseClick(window->listIn->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  window->counters.clear();

  QTest::mouseDClick(window->listIn->viewport(), Qt::LeftButton, Qt::NoModifier, at);

  EXPECT_EQ(names(window->listOut), (QStringList{"a0", "m1"}));
  EXPECT_EQ(names(window->listIn), (QStringList{"m0", "m2"}));
  // One signal for a double click, in contrast to the two that the group move by Return is
  // expected to send.
  EXPECT_EQ(window->changes, 1);
  // Fatal, because the next lines index the first two entries. From three inactive and one active,
  // taking m1 out gives 2 and 1, and putting it in gives 2 and 2.
  ASSERT_GE(window->counters.size(), 2);
  // The removal, then the insertion, each counted as it happened.
  EXPECT_EQ(window->counters[0], "Inactive [2] | Active [1]");
  EXPECT_EQ(window->counters[1], "Inactive [2] | Active [2]");
}

// In the parent run the test only starts itself again as a child and returns; the window and the
// drag exist in the child alone. It does not use the fixture, so it builds its own machine, which
// must be declared before the window to outlive it.
TEST(ListViewDrag, realDragOntoTheMiddleOfARowShouldLandBetweenRows) {
  if (!privatedisplay::isChild()) return privatedisplay::runCurrentTestInChild();
  WindowMachine machine;
  ListWindow window(machine);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTreeWidgetItem* dragged = addRow(window.listIn, makeMod("Dragged"));
  addRow(window.listOut, makeMod("A"));
  addRow(window.listOut, makeMod("B"));
  // The rows have only just been added; without this their rectangles could still be empty when
  // the start and end points are taken.
  QCoreApplication::processEvents();
  window.listIn->setCurrentItem(dragged);
  const QRect from = window.listIn->visualItemRect(dragged);
  const QRect onto = window.listOut->visualItemRect(window.listOut->topLevelItem(0));

  // The drop point is the centre of row A, the spot where a row that accepts drops would take the
  // dragged one as a child rather than as a neighbour.
  privatedisplay::dragWithMouse(window.listIn, from.center(), window.listOut, onto.center());

  // The drag counts as finished when the source row has gone, which may happen after the mouse
  // helper has returned.
  ASSERT_TRUE(testsupport::waitUntil([&] { return window.listIn->topLevelItemCount() == 0; }));
  ASSERT_EQ(window.listOut->topLevelItemCount(), 3);
  for (QTreeWidgetItem* row : getQTreeItems({window.listOut})) {
    EXPECT_EQ(row->childCount(), 0) << row->text(0).toStdString();
    // Compared for equality, so a landed row that has gained the drop or checkable flag fails too.
    EXPECT_EQ(row->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
  }
  const QStringList order = names(window.listOut);
  // The middle of a row is equally near to the gap above and the gap below, so both places next to
  // A are accepted. B has to stay last either way.
  EXPECT_TRUE(order == (QStringList{"Dragged", "A", "B"}) ||
              order == (QStringList{"A", "Dragged", "B"}))
      << order.join(",").toStdString();
}

// Covers both forms of moveOut, a single index and a list of them. After the first move two rows
// remain, so index(7, 0) gives an invalid index that must be passed over without moving anything.
// With false as the second argument no listOutChanged is expected.
TEST_F(ListViewTest, moveShouldPassOverARowThatDoesNotExistAndTakeOneIndexAlone) {
  window->fillIn(3);
  window->moveOut(window->listIn->model()->index(2, 0), false);
  window->moveOut(QModelIndexList{window->listIn->model()->index(7, 0)}, false);
  EXPECT_EQ(names(window->listOut), QStringList{"m2"});
  EXPECT_EQ(names(window->listIn), (QStringList{"m0", "m1"}));
  EXPECT_EQ(window->changes, 0);
}

// Official mods are recognised by package id, whatever its letter case: "Ludeon.RimWorld.Ideology"
// stays along with "ludeon.rimworld". The rows that leave go below those already in the inactive
// list and keep their order, which gives I, A, B.
TEST_F(ListViewTest, clearOutShouldKeepTheOfficialModsInTheirOrderAndSignalOnce) {
  for (const auto& [name, id] :
       std::vector<std::pair<QString, QString>>{{"Core", "ludeon.rimworld"},
                                                {"A", "a.a"},
                                                {"X", "Ludeon.RimWorld.Ideology"},
                                                {"B", "b.b"}})
    addRow(window->listOut, makeMod(name, id));
  addRow(window->listIn, makeMod("I"));
  window->counters.clear();

  window->clearOut(true);

  EXPECT_EQ(names(window->listOut), (QStringList{"Core", "X"}));
  EXPECT_EQ(names(window->listIn), (QStringList{"I", "A", "B"}));
  EXPECT_EQ(window->changes, 1);
  // Quiet while moving: only the listOutChanged chain recounts.
  for (const QString& counter : window->counters) EXPECT_EQ(counter, "Inactive [3] | Active [2]");

  // Without the argument the official mods are moved as well, and they too are appended in order
  // after A and B.
  window->clearOut();
  EXPECT_EQ(names(window->listIn), (QStringList{"I", "A", "B", "Core", "X"}));
  EXPECT_TRUE(names(window->listOut).isEmpty());
}

// Checks that the button is wired to the variant that spares the official mods, not to the one
// that empties the list.
TEST_F(ListViewTest, clearButtonShouldKeepTheOfficialMods) {
  addRow(window->listOut, makeMod("Core", "ludeon.rimworld"));
  addRow(window->listOut, makeMod("A"));
  QTest::mouseClick(window->clearBttn, Qt::LeftButton);
  EXPECT_EQ(names(window->listOut), QStringList{"Core"});
}

// Of two rows with the same id only the upper one moves, and the id must match in letter case, so
// "case.id" leaves "Case.Id" where it is. Each of the three calls sends listOutChanged, even the
// two that move nothing, which is why the count ends at 3.
TEST_F(ListViewTest, activateModShouldMoveOnlyTheUpperExactMatchAndAlwaysSignal) {
  addRow(window->listIn, makeMod("First", "dup.id"));
  addRow(window->listIn, makeMod("Second", "dup.id"));
  addRow(window->listIn, makeMod("Cased", "Case.Id"));

  window->activateMod("dup.id");
  EXPECT_EQ(names(window->listOut), QStringList{"First"});
  EXPECT_EQ(window->changes, 1);

  window->activateMod("case.id");
  window->activateMod("not.installed");
  EXPECT_EQ(names(window->listOut), QStringList{"First"});
  EXPECT_EQ(names(window->listIn), (QStringList{"Second", "Cased"}));
  EXPECT_EQ(window->changes, 3);
}

// The guard blocks each list together with its model, as the model sends signals of its own. On
// leaving the scope it unblocks them outright instead of restoring the earlier state, so listIn
// ends up unblocked although it was blocked before. Code that nests guards must expect the inner
// one to end the blocking.
TEST_F(ListViewTest, signalGuardShouldBlockInOrderAndUnblockEvenWhatWasBlockedBefore) {
  window->listIn->blockSignals(true);
  {
    ListSignalsBlocker blocker(window->listIn, window->listOut);
    EXPECT_TRUE(window->listIn->signalsBlocked());
    EXPECT_TRUE(window->listIn->model()->signalsBlocked());
    EXPECT_TRUE(window->listOut->signalsBlocked());
    EXPECT_TRUE(window->listOut->model()->signalsBlocked());
  }
  EXPECT_FALSE(window->listIn->signalsBlocked());
  EXPECT_FALSE(window->listIn->model()->signalsBlocked());
  EXPECT_FALSE(window->listOut->signalsBlocked());
  EXPECT_FALSE(window->listOut->model()->signalsBlocked());
}

// One row starts with Qt's default flags and one already has the right ones. Equality is checked
// on both, so changeFlags must replace the flags, not add to them.
TEST_F(ListViewTest, changeFlagsShouldGiveEveryRowTheModRowFlagsOnly) {
  auto* dropped = new QTreeWidgetItem(QStringList{"dropped"});
  window->listOut->addTopLevelItem(dropped);  // Qt's defaults: checkable, drop target
  addRow(window->listOut, makeMod("kept"));
  window->changeFlags(window->listOut);
  for (QTreeWidgetItem* row : getQTreeItems({window->listOut}))
    EXPECT_EQ(row->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
}

// ---- filters on the real lists ------------------------------------------

class FilterTest : public ListViewTest {
 protected:
  // The base SetUp clears both lists, so it has to run before the rows are added. Alpha and Gamma
  // are Steam mods and Beta is a local one, which lets the Steam box and the text filter give
  // different results.
  void SetUp() override {
    ListViewTest::SetUp();
    addRow(window->listIn, makeMod("Alpha", "", true));
    addRow(window->listIn, makeMod("Beta"));
    addRow(window->listIn, makeMod("Gamma", "", true));
    addRow(window->listOut, makeMod("Delta"));
  }
  // Hiding a row does not renumber the others, so 0, 1 and 2 remain Alpha, Beta and Gamma under
  // any filter.
  QTreeWidgetItem* inRow(int i) { return window->listIn->topLevelItem(i); }
};

// Matching ignores letter case, as "ALP" finds Alpha. The label takes the "shown / total" form
// only while some row is hidden: one match gives 1 / 3, a text that fits all three returns to
// plain [3], and no match gives 0 / 3.
TEST_F(FilterTest, hideModeShouldHideFailingRowsAndCountShownOfTotal) {
  window->searchIn->setText("ALP");
  EXPECT_EQ(visibleNames(window->listIn), QStringList{"Alpha"});
  EXPECT_EQ(window->countInLbl->text(), "Inactive [ <b>1</b> / 3 ]");

  window->searchIn->setText("a");  // every name holds an "a"
  EXPECT_EQ(window->countInLbl->text(), "Inactive [3]");

  window->searchIn->setText("zzz");
  EXPECT_EQ(window->countInLbl->text(), "Inactive [ <b>0</b> / 3 ]");
}

TEST_F(FilterTest, fadeModeShouldHideNothingAndFadeTheFailingRows) {
  window->searchInAction->trigger();  // fade mode, through the toggle's own handler
  window->filterInModsBox->setCheckState(Qt::PartiallyChecked);  // Steam mods only
  window->searchIn->setText("gamma");

  EXPECT_EQ(visibleNames(window->listIn), (QStringList{"Alpha", "Beta", "Gamma"}));
  // The box and the text are combined: Alpha passes as a Steam mod but fails "gamma", Beta fails
  // both, and only Gamma passes both. Failing rows are painted at alpha 40 out of 255.
  EXPECT_EQ(inRow(0)->background(0).color().alpha(), 40);  // fails the text
  EXPECT_EQ(inRow(1)->background(0).color().alpha(), 40);  // a local mod
  EXPECT_EQ(inRow(1)->foreground(0).color().alpha(), 40);
  EXPECT_EQ(inRow(2)->background(0).style(), Qt::NoBrush);  // passes: restored
  // The filter's own recount saw the hidden rows; the next one sees none.
  EXPECT_EQ(window->countInLbl->text(), "Inactive [ <b>1</b> / 3 ]");
  window->changeModsCount();
  EXPECT_EQ(window->countInLbl->text(), "Inactive [3]");

  // Both lists in fade mode: the inactive list's filter runs last.
  window->searchOutAction->trigger();
  window->searchOut->setText("nothing");
  // Makes the filters of both lists run. A recount writes both labels, and the one from the
  // inactive list comes last, when Delta is faded but no longer hidden; so the active label reads
  // plain [1] while the inactive one keeps 1 / 3.
  emit window->listOutChanged();
  EXPECT_EQ(window->countInLbl->text(), "Inactive [ <b>1</b> / 3 ]");
  EXPECT_EQ(window->countOutLbl->text(), "Active [1]");
}

TEST_F(FilterTest, restoreShouldBringOwnColoursBackFullyOpaque) {
  const ModPtr beta = rowRecordAs<Mod>(inRow(1)->data(0, Qt::UserRole));
  // Painting the row and marking its record are separate steps, and a row with a colour of its own
  // carries both.
  setColor(inRow(1), QColor("#336699"));
  beta->changeBackColor();
  setTextColor(inRow(1), QColor("#FF0000"));
  beta->changeTextColor();
  window->searchInAction->trigger();
  window->searchIn->setText("alpha");
  // Fading replaces only the alpha; red, green and blue keep their values, so the own colour can
  // be brought back exactly.
  EXPECT_EQ(inRow(1)->background(0).color(), QColor(0x33, 0x66, 0x99, 40));
  EXPECT_EQ(inRow(1)->foreground(0).color(), QColor(255, 0, 0, 40));

  window->searchIn->clear();
  // An empty search text lets each row pass. Beta gets its own colours back at alpha 255, while
  // Alpha, which never had any, must return to no brush at all and not to an opaque one.
  EXPECT_EQ(inRow(1)->background(0).color(), QColor(0x33, 0x66, 0x99, 255));
  EXPECT_EQ(inRow(1)->foreground(0).color(), QColor(255, 0, 0, 255));
  EXPECT_EQ(inRow(0)->background(0).style(), Qt::NoBrush);
  EXPECT_EQ(inRow(0)->foreground(0).style(), Qt::NoBrush);
}

TEST_F(FilterTest, steamBoxAndKindShouldShowTheirPicturesAndTheDropDownItsIcons) {
  window->filterInModsBox->setCheckState(Qt::PartiallyChecked);
  EXPECT_EQ(visibleNames(window->listIn), (QStringList{"Alpha", "Gamma"}));
  EXPECT_FALSE(window->slInIconLbl->pixmap(Qt::ReturnByValue).isNull());
  window->filterInModsBox->setCheckState(Qt::Checked);
  EXPECT_EQ(visibleNames(window->listIn), QStringList{"Beta"});
  window->filterInModsBox->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(window->slInIconLbl->pixmap(Qt::ReturnByValue).isNull());
  // Only a tristate box lets a click reach the partly checked state, which is the one that means
  // Steam mods only.
  EXPECT_TRUE(window->filterInModsBox->isTristate());

  // The drop-down entries get their icons here, apart from entry 0, "Name". Once an entry is
  // picked, its picture is shown on the label and its icon is gone from the list.
  window->showComboIcons(window->listInCombo);
  for (int i = 1; i < window->listInCombo->count(); ++i)
    EXPECT_FALSE(window->listInCombo->itemIcon(i).isNull()) << i;
  EXPECT_TRUE(window->listInCombo->itemIcon(0).isNull());
  window->listInCombo->setCurrentIndex(2);  // "Path"
  EXPECT_FALSE(window->filterInIconLbl->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_TRUE(window->listInCombo->itemIcon(2).isNull());
  window->listInCombo->setCurrentIndex(0);  // "Name" clears the label
  EXPECT_TRUE(window->filterInIconLbl->pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(FilterTest, contextShortcutsShouldFilterByAuthorAndColour) {
  window->listOut->setCurrentItem(window->listOut->topLevelItem(0));
  // The first argument is the list whose current row supplies the author, the last one names the
  // list to be filtered. Delta's author matches none of the inactive mods, so that list ends up
  // with no visible row.
  window->filterByAuthor(window->listOut, nullptr, "In");  // the other list
  EXPECT_EQ(window->listInCombo->currentText(), "Author");
  EXPECT_EQ(window->searchIn->text(), "Author of Delta");
  EXPECT_TRUE(visibleNames(window->listIn).isEmpty());

  // Nothing changes: no filter run.
  int runs = 0;
  // Text and index signals are sent only on a real change, so a count of 0 shows that repeating
  // the shortcut leaves both widgets, and with them the filter, alone.
  QObject::connect(window->searchIn, &QLineEdit::textChanged, [&] { ++runs; });
  QObject::connect(window->listInCombo, qOverload<int>(&QComboBox::currentIndexChanged),
                   [&] { ++runs; });
  window->filterByAuthor(window->listOut, nullptr, "In");
  EXPECT_EQ(runs, 0);

  // No current row: nothing at all.
  window->listIn->setCurrentItem(nullptr);
  window->filterByColor(window->listIn, nullptr);
  window->filterByAuthor(window->listIn, nullptr, "Out");
  // "Name" and an empty text are the untouched state of the active list's filter, which shows that
  // the call without a current row set neither.
  EXPECT_EQ(window->listOutCombo->currentText(), "Name");
  EXPECT_TRUE(window->searchOut->text().isEmpty());

  // Empties the author filter, which had left no inactive row visible, before the colour shortcut
  // is tried on Beta.
  window->searchIn->clear();
  window->listIn->setCurrentItem(inRow(1));
  setColor(inRow(1), QColor("#aabbcc"));
  rowRecordAs<Mod>(inRow(1)->data(0, Qt::UserRole))->changeBackColor();
  window->filterByColor(window->listIn, nullptr);
  EXPECT_EQ(window->listInCombo->currentText(), "Color code");
  EXPECT_EQ(visibleNames(window->listIn), QStringList{"Beta"});
}

// The author text is split at the comma and the first part trimmed: "  Ann , Bob" gives "  Ann "
// and then "Ann".
TEST_F(FilterTest, authorShortcutShouldTakeTheFirstOfSeveralAuthorsTrimmed) {
  rowRecordAs<Mod>(inRow(0)->data(0, Qt::UserRole))->authors = "  Ann , Bob";
  window->listIn->setCurrentItem(inRow(0));
  window->filterByAuthor(window->listIn, nullptr, "In");
  EXPECT_EQ(window->searchIn->text(), "Ann");
}

// ---- undo -------------------------------------------------------------

TEST_F(ListViewTest, undoShouldRebuildTheStartUpSplitWithoutSignalling) {
  const ModPtr core = makeMod("Core", "ludeon.rimworld");
  const ModPtr a = makeMod("a mod");
  const ModPtr z = makeMod("Zed");
  const ModPtr moved = makeMod("Moved");  // its folder path changes after start
  ModPtr movedNow = Mod::fromValues({.path = "/elsewhere/Moved", .name = "Moved"});
  const ModPtr removed = makeMod("Removed");
  const ModPtr added = makeMod("Added");
  // This is the active list that undo goes back to. Moved will appear twice afterwards: as the
  // record from start in the active list, and as the rescanned one with another path in the
  // inactive list.
  window->configOnStart = {core, moved};
  // After a rescan: Removed is gone, Added is new, Moved lives elsewhere.
  window->rimworld->mods = {a, z, added, movedNow};
  window->rimworld->config = {core};
  // Red under any game version but the empty one (flagged as the population would).
  moved->version = "0.19";
  moved->changeTextColor();
  window->gv->setText("");
  // Puts "a mod" into the active list only; as it is not in configOnStart, undo has to return it
  // to the inactive side.
  addRow(window->listOut, a);  // activated since start
  window->changes = 0;

  window->restoreLists();

  EXPECT_EQ(names(window->listOut), (QStringList{"Core", "Moved"}));
  // The inactive list is sorted with letter case taken into account: capitals come before small
  // letters, so "Zed" stands above "a mod".
  EXPECT_EQ(names(window->listIn), (QStringList{"Added", "Moved", "Zed", "a mod"}));
  // Both rows read "Moved", so only the path in the tool tip tells the record from start from the
  // rescanned one.
  EXPECT_EQ(window->listOut->topLevelItem(1)->toolTip(0), "/mods/Moved");
  EXPECT_EQ(window->listIn->topLevelItem(1)->toolTip(0), "/elsewhere/Moved");
  for (QTreeWidgetItem* row : getQTreeItems({window->listIn, window->listOut})) {
    EXPECT_NE(row->foreground(0).color(), themeColors::toneColor(themeColors::Tone::Bad))
        << row->text(0).toStdString();
    EXPECT_EQ(row->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
  }
  // Undo rebuilds both lists quietly; code that waits for listOutChanged does not hear of it.
  EXPECT_EQ(window->changes, 0);
  ASSERT_FALSE(machine.prompter->statuses.empty());
  EXPECT_EQ(machine.prompter->statuses.back(), "[OK] Mod lists changes undone!");
}

// Old lists only 1.0 and Fresh lists 1.5, so with "1.5.4104 rev435" set only Old may turn red. The
// colour chosen for Fresh must outlast the rebuild, and Old, which was flagged for its text alone,
// must not gain a background.
TEST_F(ListViewTest, undoShouldMakeMismatchedRowsRedAndBringColoursBack) {
  const ModPtr old = Mod::fromValues({.path = "/mods/Old", .name = "Old", .version = "1.0"});
  const ModPtr fresh = Mod::fromValues({.path = "/mods/Fresh", .name = "Fresh", .version = "1.5"});
  window->configOnStart = {old};
  window->rimworld->mods = {fresh};
  window->rimworld->config = {};
  window->gv->setText("1.5.4104 rev435");
  // The theme key sits in the same "Colors" section as the per-folder colours, so code that walks
  // the section meets both.
  window->settings->saveSettings("Colors", "theme", "dark");
  // Own colours as the population leaves them: red text flagged, a chosen colour.
  old->changeTextColor();
  addRow(window->listIn, fresh)->setSelected(true);
  // The prompter answers colour requests from this queue; with nothing queued, the request ends as
  // cancelled.
  machine.prompter->colors.push_back(QColor("#123456"));
  window->chooseColor(window->listIn);

  window->restoreLists();

  EXPECT_EQ(window->listOut->topLevelItem(0)->foreground(0).color(),
            themeColors::toneColor(themeColors::Tone::Bad));
  EXPECT_EQ(window->listIn->topLevelItem(0)->foreground(0).style(), Qt::NoBrush);
  EXPECT_EQ(window->listIn->topLevelItem(0)->background(0).color(), QColor("#123456"));
  EXPECT_EQ(window->listOut->topLevelItem(0)->background(0).style(), Qt::NoBrush);
}

// Both rimworld lists are empty, so the row can only come from configOnStart.
TEST_F(ListViewTest, restoreButtonShouldUndo) {
  window->configOnStart = {makeMod("Start")};
  window->rimworld->mods = {};
  window->rimworld->config = {};
  QTest::mouseClick(window->restoreBttn, Qt::LeftButton);
  EXPECT_EQ(names(window->listOut), QStringList{"Start"});
}

// ---- colours ------------------------------------------------------------

QString storedColour(ListWindow& window, const QString& path) {
  // Reads the settings and not the row, so a colour that was painted but not saved is noticed. The
  // key is the whole folder path.
  return window.settings->readSettingsSection("Colors").value(path);
}

TEST_F(ListViewTest, chosenColourShouldBeStoredPerFolderAndPaintTheSelection) {
  window->fillIn(4);
  // Same name, another folder.
  addRow(window->listIn, Mod::fromValues({.path = "/other/m0", .name = "m0"}));
  // Leaves m3 and the second "m0" unselected. The latter has the same name but the path
  // "/other/m0", so an entry for it would mean that colours are stored by name.
  for (int row : {0, 1, 2}) window->listIn->topLevelItem(row)->setSelected(true);
  machine.prompter->colors.push_back(QColor("#A0B0C0"));

  window->chooseColor(window->listIn);

  // The colour was given as "#A0B0C0" and is stored in small letters, as QColor writes its names.
  for (const char* name : {"m0", "m1", "m2"})
    EXPECT_EQ(storedColour(*window, QStringLiteral("/mods/") + name), "#a0b0c0");
  EXPECT_FALSE(window->settings->readSettingsSection("Colors").contains("/other/m0"));
  EXPECT_EQ(window->listIn->topLevelItem(1)->background(0).color(), QColor("#a0b0c0"));
  EXPECT_TRUE(
      rowRecordAs<Mod>(window->listIn->topLevelItem(1)->data(0, Qt::UserRole))->backColored);
  // Selection is cleared once the rows are painted, whereas a cancelled dialog leaves it as it
  // was.
  EXPECT_TRUE(window->listIn->selectedItems().isEmpty());
}

// Choosing the list's own base colour counts as having no stored colour, so the entry is removed.
// The row is still painted with that colour and its record still flagged, just as for any other
// choice.
TEST_F(ListViewTest, baseColourShouldRemoveTheEntryAndStillSetTheFlag) {
  window->fillIn(1);
  window->settings->saveSettings("Colors", "/mods/m0", "#111111");
  QTreeWidgetItem* row = window->listIn->topLevelItem(0);
  row->setSelected(true);
  machine.prompter->colors.push_back(window->listIn->palette().base().color());

  window->chooseColor(window->listIn);

  EXPECT_FALSE(window->settings->readSettingsSection("Colors").contains("/mods/m0"));
  EXPECT_EQ(row->background(0).color(), window->listIn->palette().base().color());
  EXPECT_TRUE(rowRecordAs<Mod>(row->data(0, Qt::UserRole))->backColored);
}

TEST_F(ListViewTest, cancelledColourDialogShouldChangeNothing) {
  window->fillIn(2);
  window->settings->saveSettings("Colors", "/mods/m0", "#111111");
  window->listIn->topLevelItem(0)->setSelected(true);

  window->chooseColor(window->listIn);  // no scripted colour: cancelled

  // One request shows that the dialog was really asked for, so the unchanged entry, row and
  // selection are the result of the cancelling and not of an early return.
  EXPECT_EQ(machine.prompter->colorRequests, 1);
  EXPECT_EQ(storedColour(*window, "/mods/m0"), "#111111");
  EXPECT_EQ(window->listIn->topLevelItem(0)->background(0).style(), Qt::NoBrush);
  EXPECT_EQ(window->listIn->selectedItems().size(), 1);
}

// Removing a colour asks nothing of the user. The row is painted in the base colour, not reset to
// no brush, and the selection is cleared as after choosing a colour.
TEST_F(ListViewTest, discolorShouldPaintTheBaseColourAndRemoveEntriesEvenWithoutSection) {
  window->fillIn(2);
  window->discolor(window->listIn);  // nothing selected
  EXPECT_EQ(machine.prompter->colorRequests, 0);
  window->listIn->topLevelItem(1)->setSelected(true);
  window->discolor(window->listIn);
  EXPECT_EQ(window->listIn->topLevelItem(1)->background(0).color(),
            window->listIn->palette().base().color());
  EXPECT_TRUE(window->listIn->selectedItems().isEmpty());
}

// ---- preview pane -------------------------------------------------------

struct ScaleCase {
  QSize picture, label, shown;
};

// The smaller of the two ratios decides. For 1000 x 500 in 300 x 400 these are 0.3 and 0.8, giving
// 300 x 150; in 600 x 200 they are 0.6 and 0.4, giving 400 x 200. A picture that already fits
// keeps its size.
TEST(ListViewPreview, scaleImageShouldShrinkToTheLabelAndNeverEnlarge) {
  const ScaleCase cases[] = {{{100, 100}, {300, 400}, {100, 100}},
                             {{1000, 500}, {300, 400}, {300, 150}},
                             {{1000, 500}, {600, 200}, {400, 200}}};
  for (const ScaleCase& c : cases) {
    QLabel label;
    label.resize(c.label);
    QPixmap picture(c.picture);
    picture.fill(Qt::red);
    EXPECT_EQ(Kolvanix::scaleImage(&label, picture).size(), c.shown);
    // The source must stay untouched, because later fits start from the full-size picture again.
    EXPECT_EQ(picture.size(), c.picture);
  }
}

TEST_F(ListViewTest, previewShouldShowTheCurrentModsTextsAndEmptyAMissingPicture) {
  testsupport::TempDir mods;
  const QString withPicture = testsupport::ModFolderBuilder(mods.path(), "Pic")
                                  .name("<b>Bold</b> name")
                                  .packageId("pic.mod")
                                  .author("Ann & Bob")
                                  .description("Line one\\nLine <i>two</i>")
                                  .file("About/Preview.png", pngBytes(1000, 500))
                                  .build();
  const QString without =
      testsupport::ModFolderBuilder(mods.path(), "Plain").name("Plain").packageId("plain").build();
  // These mods are read from real folders, unlike those of makeMod, because the preview needs a
  // picture file. The TempDir is declared first and keeps the folders until the test ends.
  addRow(window->listIn, std::make_shared<Mod>(withPicture));
  addRow(window->listIn, std::make_shared<Mod>(without));

  window->listIn->setCurrentItem(window->listIn->topLevelItem(0));
  // Fatal, as the next line reads the optional. It holds the picture at full size, while the label
  // is given a fitted copy.
  ASSERT_TRUE(window->previewImage.has_value());
  EXPECT_EQ(window->previewImage->size(), QSize(1000, 500));
  EXPECT_FALSE(window->imageLabel->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_EQ(window->modNameLbl->text(), "<b>Bold</b> name");
  // The name is shown literally, tags and all, so a mod cannot style the pane through its name.
  EXPECT_EQ(window->modNameLbl->textFormat(), Qt::PlainText);
  EXPECT_EQ(window->modAuthorsLbl->text(), "Ann & Bob");
  EXPECT_EQ(window->packageIdLbl->text(), "pic.mod");
  // The description is treated differently from the name: a written backslash and n become a line
  // break, and the <i> tags are read as markup.
  EXPECT_EQ(window->textEdit->toPlainText(), "Line one\nLine two");

  window->listIn->setCurrentItem(window->listIn->topLevelItem(1));
  // The second mod has no picture, so the label must be emptied or it would go on showing the one
  // before.
  EXPECT_TRUE(window->imageLabel->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_EQ(window->modNameLbl->text(), "Plain");
}

TEST_F(ListViewTest, resizingShouldFitThePictureFromItsFullSizeAgain) {
  testsupport::TempDir mods;
  const QString path = testsupport::ModFolderBuilder(mods.path(), "Big")
                           .name("Big")
                           .file("About/Preview.png", pngBytes(900, 900))
                           .build();
  window->resize(1400, 1000);
  addRow(window->listIn, std::make_shared<Mod>(path));
  window->listIn->setCurrentItem(window->listIn->topLevelItem(0));
  // The picture is square, 900 x 900, so its width alone tells the fitted size. The label is read
  // afresh on each call.
  const auto shownSide = [&] { return window->imageLabel->pixmap(Qt::ReturnByValue).width(); };
  const int large = shownSide();

  window->resize(900, 700);
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownSide() < large; }));
  window->resize(1400, 1000);
  // Getting back to exactly the first width is possible only from the full-size picture, since
  // scaleImage never enlarges the shrunken one.
  EXPECT_TRUE(testsupport::waitUntil([&] { return shownSide() == large; }));
}

TEST_F(ListViewTest, folderLinkShouldNameItsOwnFolderWhateverItsName) {
  testsupport::TempDir mods;
  // Each name holds characters that could break the link: "#" would start a URL fragment, a quote
  // would end the href early, and "<" could be taken for a tag. The last one covers a letter
  // outside ASCII.
  for (const QString& folder : {QStringLiteral("C# Tools"), QStringLiteral("Say \"hi\" <now>"),
                                QStringLiteral("Über Mod")}) {
    const QString path = testsupport::ModFolderBuilder(mods.path(), folder).name(folder).build();
    window->listIn->clear();
    addRow(window->listIn, std::make_shared<Mod>(path));
    window->listIn->setCurrentItem(window->listIn->topLevelItem(0));
    const QString html = window->modPathLbl->text();
    const QRegularExpressionMatch href =
        QRegularExpression(QStringLiteral("<a href=\"([^\"]*)\">")).match(html);
    ASSERT_TRUE(href.hasMatch()) << html.toStdString();
    // The captured text goes to QUrl as it stands, so the whole path must survive the encoding of
    // the link and come back unchanged.
    EXPECT_EQ(QUrl(href.captured(1)).toLocalFile(), path) << html.toStdString();
    EXPECT_EQ(elidedText::wholeText(window->modPathLbl), path);
  }
}

// What a label or a tool tip shows, markup read as Qt reads it.
QString plainOf(const QString& html) {
  QTextDocument document;
  document.setHtml(html);
  return document.toPlainText();
}

// Each text has a run of 200 letters without a break, so it cannot be wrapped to fit and has to be
// cut.
TEST_F(ListViewTest, longPreviewTextsShouldEndInAnEllipsisAndShowWholeInTheirToolTips) {
  testsupport::TempDir mods;
  const QString folder = QStringLiteral("Folder ") + QString(200, QLatin1Char('f'));
  const QString name = QStringLiteral("Name ") + QString(200, QLatin1Char('n'));
  const QString id = QStringLiteral("author.") + QString(200, QLatin1Char('i'));
  const QString path =
      testsupport::ModFolderBuilder(mods.path(), folder).name(name).packageId(id).build();
  const int width = window->width();
  addRow(window->listIn, std::make_shared<Mod>(path));
  window->listIn->setCurrentItem(window->listIn->topLevelItem(0));
  // Gives the layout a chance to react to the new texts; comparing the width at once could miss a
  // window that is about to grow.
  QCoreApplication::processEvents();

  EXPECT_EQ(window->width(), width) << "the texts widen the window";
  const std::pair<QLabel*, QString> labels[] = {
      {window->modPathLbl, path}, {window->modNameLbl, name}, {window->packageIdLbl, id}};
  for (const auto& [label, whole] : labels) {
    // Labels holding markup are reduced to their visible text first, otherwise the tags and the
    // link address would be measured too.
    const QString shown =
        label->textFormat() == Qt::PlainText ? label->text() : plainOf(label->text());
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width())
        << label->objectName().toStdString();
    EXPECT_EQ(plainOf(label->toolTip()), whole) << label->objectName().toStdString();
  }
  // The link still leads to the whole folder.
  const QRegularExpressionMatch href =
      QRegularExpression(QStringLiteral("<a href=\"([^\"]*)\">")).match(window->modPathLbl->text());
  ASSERT_TRUE(href.hasMatch());
  // Only the visible text is shortened; an ellipsis inside the href would name a folder that does
  // not exist.
  EXPECT_EQ(QUrl(href.captured(1)).toLocalFile(), path);
}

}  // namespace
