/*
 * Tests the dialog for missing dependencies in three steps. First the generated form is checked
 * alone, on a plain QDialog. Then the dialog runs on two real tree lists owned by a fixture, which
 * hands it the lists, the mod names and two move callbacks. The user's clicks lead to
 * applyChanges(), which calls those callbacks, and the fixture records the moves and whether
 * signals were blocked meanwhile. Finally the dialog is built from a main window, to show that its
 * rows really change lists.
 */
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "dialogs/fixDependenciesDialog.h"
#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "support/item_clicks.h"
#include "support/kolvanix_window.h"
#include "support/log_capture.h"
#include "support/mod_database.h"
#include "support/qt_wait.h"
#include "ui_design.h"
#include "ui_fixDependenciesDialog.h"
#include "utils/json/modNames.h"
#include "utils/qt_utils.h"
#include "widgets/customQTreeWidget.h"

namespace {

// ---- Layout ---------------------------------------------------------------

struct Cell {
  // One widget of the form: its object name, exact class, parent's object name, and the layout and
  // cell that hold it.
  const char* name;
  const char* className;
  const char* parent;
  const char* layout;
  int row, column, rowSpan, columnSpan;
};

TEST(FixDependenciesLayout, setupUiShouldBuildTheTreeWithItsCellsAndTexts) {
  QDialog dialog;
  Ui_fixDependenciesDialog ui;
  ui.setupUi(&dialog);
  EXPECT_EQ(dialog.objectName(), "fixDependenciesDialog");
  EXPECT_EQ(dialog.size(), QSize(711, 484));
  EXPECT_EQ(dialog.windowTitle(), "Unresolved missing dependencies");
  EXPECT_EQ(dialog.layout(), ui.gridLayout);
  EXPECT_EQ(ui.frame->layout(), ui.gridLayout_2);

  const Cell cells[] = {
      {"frame", "QFrame", "fixDependenciesDialog", "gridLayout", 0, 0, 1, 4},
      {"currentLbl", "QLabel", "frame", "gridLayout_2", 0, 0, 1, 1},
      {"loadedLbl", "QLabel", "frame", "gridLayout_2", 0, 1, 1, 1},
      {"dependenciesList", "QListWidget", "frame", "gridLayout_2", 1, 0, 1, 1},
      {"dependantsList", "QListWidget", "frame", "gridLayout_2", 1, 1, 1, 1},
      {"label", "QLabel", "frame", "gridLayout_2", 2, 0, 1, 2},
      {"checkAllBttn", "QPushButton", "fixDependenciesDialog", "gridLayout", 1, 1, 1, 1},
      {"applyAndSortBttn", "QPushButton", "fixDependenciesDialog", "gridLayout", 1, 2, 1, 1},
      {"cancelBttn", "QPushButton", "fixDependenciesDialog", "gridLayout", 1, 3, 1, 1},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.name);
    auto* widget = dialog.findChild<QWidget*>(c.name);
    ASSERT_NE(widget, nullptr);
    // The meta object gives the exact class, so a subclass of the expected widget would fail here
    // too.
    EXPECT_STREQ(widget->metaObject()->className(), c.className);
    EXPECT_EQ(widget->parentWidget()->objectName(), c.parent);
    auto* layout = dialog.findChild<QGridLayout*>(c.layout);
    ASSERT_NE(layout, nullptr);
    // The index is -1 if the widget sits in another layout, so this also ties the widget to the
    // layout named in the table.
    const int at = layout->indexOf(widget);
    ASSERT_GE(at, 0);
    int row, column, rowSpan, columnSpan;
    layout->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(std::tie(row, column, rowSpan, columnSpan),
              std::tie(c.row, c.column, c.rowSpan, c.columnSpan));
  }
  // The expanding spacer fills the cell left of the buttons and pushes them to the right edge.
  QSpacerItem* spacer = ui.gridLayout->itemAtPosition(1, 0)->spacerItem();
  ASSERT_NE(spacer, nullptr);
  EXPECT_EQ(spacer->sizeHint(), QSize(40, 20));
  EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);

  EXPECT_EQ(ui.frame->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(ui.frame->frameShadow(), QFrame::Raised);
  // The frame's inner layout has no margins of its own, so the lists line up with the content of
  // the outer layout, which does keep margins.
  EXPECT_EQ(ui.gridLayout_2->contentsMargins(), QMargins(0, 0, 0, 0));
  EXPECT_NE(ui.gridLayout->contentsMargins(), QMargins(0, 0, 0, 0));
  EXPECT_EQ(ui.currentLbl->alignment(), Qt::AlignCenter);
  EXPECT_EQ(ui.loadedLbl->alignment(), Qt::AlignCenter);

  const std::pair<QAbstractButton*, const char*> buttons[] = {
      {ui.checkAllBttn, "Check all missing dependencies"},
      {ui.applyAndSortBttn, "Apply changes and sort"},
      {ui.cancelBttn, "Ignore issues and sort"}};
  for (const auto& [button, text] : buttons) EXPECT_EQ(button->text(), text);
  EXPECT_EQ(ui.currentLbl->text(), "Missing dependencies");
  EXPECT_EQ(ui.loadedLbl->text(), "Mods that have missing dependencies");
  EXPECT_EQ(ui.label->text(),
            "For both lists check mods that you want to be/keep actived and press \"Apply "
            "changes\". If you want to ignore issues, then press \"Ignore issues\".\nIf you click "
            "on any mod or select several mods in any list, mods that are connected with them in "
            "other list will be highlighted.\nMods that do not have checkboxes are not installed "
            "and can not be activated.");

  for (QListWidget* list : {ui.dependenciesList, ui.dependantsList}) {
    SCOPED_TRACE(list->objectName().toStdString());
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(list->isSortingEnabled());
    EXPECT_EQ(list->autoScrollMargin(), 40);
    EXPECT_EQ(list->dragDropMode(), QAbstractItemView::NoDragDrop);
    EXPECT_FALSE(list->dragEnabled());
    EXPECT_FALSE(list->viewport()->acceptDrops());
    EXPECT_EQ(list->defaultDropAction(), Qt::MoveAction);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    // Sorting compares case-sensitively, so capitals come before small letters: b, C, a ends up as
    // C, a, b.
    for (const char* text : {"b", "C", "a"}) list->addItem(text);
    EXPECT_EQ(list->item(0)->text(), "C");
    EXPECT_EQ(list->item(2)->text(), "b");
  }

  // Keyboard focus runs from the cancel button, in the order of creation.
  QStringList focusOrder;
  QWidget* widget = ui.cancelBttn;
  // Follows the focus chain, which is circular, until it comes back to the button. Widgets that
  // Tab doesn't reach are passed over, and the limit of 10 names stops the walk should the chain
  // not return.
  do {
    if (widget->focusPolicy() & Qt::TabFocus) focusOrder.append(widget->objectName());
    widget = widget->nextInFocusChain();
  } while (widget != ui.cancelBttn && focusOrder.size() < 10);
  EXPECT_EQ(focusOrder, (QStringList{"cancelBttn", "dependantsList", "dependenciesList",
                                     "applyAndSortBttn", "checkAllBttn"}));
}

TEST(FixDependenciesLayout, resizingShouldWidenTheListsAndKeepTheButtonsRight) {
  QDialog dialog;
  Ui_fixDependenciesDialog ui;
  ui.setupUi(&dialog);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const int listWidth = ui.dependenciesList->width();
  // The gap between the button and the dialog's right edge, which has to stay the same after the
  // resize.
  const int cancelRight = dialog.width() - ui.cancelBttn->geometry().right();
  dialog.resize(dialog.width() + 300, 484);
  // The layout reacts to the resize through events, so the new width has to be waited for.
  ASSERT_TRUE(testsupport::waitUntil([&] { return ui.dependenciesList->width() != listWidth; }));
  // The 300 extra pixels are shared by two columns, about 150 each if split evenly. Asking for
  // more than 50 leaves room for an uneven split. Both lists are measured against the old width of
  // the left one.
  EXPECT_GT(ui.dependenciesList->width(), listWidth + 50);
  EXPECT_GT(ui.dependantsList->width(), listWidth + 50);
  EXPECT_EQ(dialog.width() - ui.cancelBttn->geometry().right(), cancelRight);
  EXPECT_LT(ui.checkAllBttn->x(), ui.applyAndSortBttn->x());
  EXPECT_LT(ui.applyAndSortBttn->x(), ui.cancelBttn->x());
}

// ---- Rows, highlighting, apply --------------------------------------------

QTreeWidgetItem* addRow(QTreeWidget* list, std::shared_ptr<Mod> mod) {
  auto* row = new QTreeWidgetItem();
  row->setText(0, mod->name);
  // The dialog reads the mod from this role, so a row without a record would be of no use to it.
  // The list owns the returned row.
  row->setData(0, Qt::UserRole, rowRecordVariant(mod));
  list->addTopLevelItem(row);
  return row;
}

std::shared_ptr<Mod> mod(const char* name, const char* packageId, QStringList dependOn = {},
                         bool steam = false) {
  // The path follows from the name, so the two Lib copies share a path too and differ just in
  // their steam flag.
  return Mod::fromValues({.path = QStringLiteral("/mods/") + name,
                          .steam = steam,
                          .name = name,
                          .packageId = packageId,
                          .dependOn = std::move(dependOn)});
}

QStringList texts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
  return out;
}

QStringList green(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) {
    // A row that was never painted has a default brush, whose colour is black, so it doesn't count
    // as green.
    if (list->item(i)->background().color() == QColor(0, 128, 0)) out.append(list->item(i)->text());
  }
  return out;
}

QStringList treeTexts(const QTreeWidget* list) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) out.append(list->topLevelItem(i)->text(0));
  return out;
}

// Two real mod lists standing in for the main window's, with the moves the window
// makes, recorded.
class FixDependenciesTest : public ::testing::Test {
 protected:
  // Lib is installed twice but inactive, and A needs it. A also needs far.mod, which is known from
  // the database alone, and Core, which is already active. Both copies of b.b need unknown.mod,
  // and one also needs Case.Mod, which differs from the installed case.mod in its letter case.
  FixDependenciesTest() {
    libLocal = addRow(&listIn, mod("Lib", "l.l"));
    libSteam = addRow(&listIn, mod("Lib", "l.l", {}, true));
    addRow(&listIn, mod("Lower", "case.mod"));
    addRow(&listIn, mod("Other", "o.o"));
    addRow(&listOut, mod("Core", "ludeon.rimworld"));
    addRow(&listOut, mod("A", "a.a", {"ludeon.rimworld", "l.l", "far.mod"}));
    addRow(&listOut, mod("B", "b.b", {"unknown.mod"}));
    addRow(&listOut, mod("B copy", "b.b", {"unknown.mod", "Case.Mod"}));
    // Three database entries share one package id, and two of them have the same name. The row
    // should read "Big 'Quoted' Mod or Far Mod (far.mod)": double quotes become single ones, equal
    // names are merged and the rest are joined with "or".
    names = utils::getModNames(
        *testsupport::modDatabase(R"({"111": {"name": "Big \"Quoted\" Mod", "packageId": "far.mod"},
                                      "222": {"name": "Far Mod", "packageId": "far.mod"},
                                      "333": {"name": "Far Mod", "packageId": "far.mod"}})"));
  }

  // Hands out pointers to the fixture's own members, so the dialog must not outlive the fixture.
  // The callbacks do a plain version of the window's moves, with recording and an optional failure
  // added.
  FixDependenciesDialog::MainLists lists() {
    FixDependenciesDialog::MainLists lists;
    lists.listIn = &listIn;
    lists.listOut = &listOut;
    lists.names = &names;
    auto move = [this](QTreeWidget* from, QTreeWidget* to, const QModelIndex& index,
                       const char* kind) {
      // A widget and its model emit signals separately, so a move counts as blocked only when all
      // four sources are silent.
      const bool blocked = from->signalsBlocked() && from->model()->signalsBlocked() &&
                           to->signalsBlocked() && to->model()->signalsBlocked();
      // Taking a row out gives up the list's ownership, and adding it below hands the same item to
      // the other list, so pointers to it stay valid across a move.
      QTreeWidgetItem* row = from->takeTopLevelItem(index.row());
      // Recorded before the failure check, so an attempted move shows up even if it then throws.
      moves.append(QString("%1 %2%3").arg(kind, row->text(0), blocked ? "" : " unblocked"));
      if (failOn == row->text(0)) {
        // Put back at its old index before the throw, so a failed move leaves both lists as they
        // were.
        from->insertTopLevelItem(index.row(), row);
        throw std::runtime_error("move failed");
      }
      to->addTopLevelItem(row);
    };
    lists.moveOut = [this, move](const QModelIndex& index) {
      move(&listIn, &listOut, index, "out");
    };
    lists.moveIn = [this, move](const QModelIndex& index) { move(&listOut, &listIn, index, "in"); };
    return lists;
  }

  // The window pointer is null, so the dialog works from the given lists alone. The first set
  // holds the missing dependencies, the second the mods that need them; "gone.dep" has no row in
  // either list and should yield none.
  std::unique_ptr<FixDependenciesDialog> open() {
    auto dialog = std::make_unique<FixDependenciesDialog>(
        nullptr, lists(), QSet<QString>{"l.l", "far.mod", "unknown.mod", "Case.Mod"},
        QSet<QString>{"a.a", "b.b", "gone.dep"});
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return dialog;
  }

  static QListWidgetItem* row(QListWidget* list, const QString& text, int nth = 0) {
    for (int i = 0; i < list->count(); ++i) {
      // The counter goes down only on a matching text, because && stops earlier otherwise. With
      // nth = 1 the first Lib is passed over and the second returned.
      if (list->item(i)->text() == text && nth-- == 0) return list->item(i);
    }
    // Throwing ends the test with the missing text in the message, where a null pointer would
    // crash in the caller.
    throw std::invalid_argument("no row " + text.toStdString());
  }
  static void click(QListWidget* list, QListWidgetItem* item,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                      list->visualItemRect(item).center());
  }
  // A click on the row's check box.
  static void toggle(QListWidget* list, QListWidgetItem* item) {
    testsupport::clickCheckBox(list, list->model()->index(list->row(item), 0));
  }

  CustomQTreeWidget listIn;
  CustomQTreeWidget listOut;
  QTreeWidgetItem* libLocal;
  QTreeWidgetItem* libSteam;
  utils::ModNames names;
  // One entry for each attempted move, "out" meaning towards listOut and "in" towards listIn, as
  // in "out Lib". The suffix " unblocked" marks a move made while signals could still get through.
  QStringList moves;
  // The text of the row whose move should throw, set by a test before it applies.
  QString failOn;
};

TEST_F(FixDependenciesTest, rowsShouldShowInstalledCopiesCheckableAndOthersByTheirDatabaseNames) {
  const auto dialog = open();
  QListWidget* deps = dialog->dependenciesList;
  EXPECT_EQ(texts(deps), (QStringList{"Big 'Quoted' Mod or Far Mod (far.mod)", "Case.Mod", "Lib",
                                      "Lib", "unknown.mod"}));
  // Both copies of a mod installed twice, each unchecked with its own row and icon.
  QList<QTreeWidgetItem*> stored{FixDependenciesDialog::mainRow(row(deps, "Lib", 0)),
                                 FixDependenciesDialog::mainRow(row(deps, "Lib", 1))};
  EXPECT_TRUE(stored.contains(libLocal));
  EXPECT_TRUE(stored.contains(libSteam));
  for (int nth : {0, 1}) {
    QListWidgetItem* lib = row(deps, "Lib", nth);
    // The raw role is read because checkState() also reports Unchecked for an item without a check
    // box.
    EXPECT_EQ(lib->data(Qt::CheckStateRole), QVariant(int(Qt::Unchecked)));
    // Ties the icon to the copy: the local one has an icon and the steam one has none. The two
    // rows have equal texts, so their stored main row tells them apart and not their position.
    EXPECT_EQ(lib->icon().isNull(), FixDependenciesDialog::mainRow(lib) == libSteam);
    EXPECT_EQ(FixDependenciesDialog::identifier(lib), "l.l");
  }
  // Not installed (a letter-case mismatch included): no check box, no icon, a DummyMod.
  for (const char* text : {"Big 'Quoted' Mod or Far Mod (far.mod)", "Case.Mod", "unknown.mod"}) {
    QListWidgetItem* plain = row(deps, text);
    EXPECT_FALSE(plain->data(Qt::CheckStateRole).isValid()) << text;
    EXPECT_TRUE(plain->icon().isNull()) << text;
    EXPECT_EQ(FixDependenciesDialog::mainRow(plain), nullptr) << text;
    EXPECT_NE(rowRecordAs<DummyMod>(plain->data(Qt::UserRole)), nullptr) << text;
  }
  // The identifier keeps the letter case in which the dependency was asked for.
  EXPECT_EQ(FixDependenciesDialog::identifier(row(deps, "Case.Mod")), "Case.Mod");

  // Every active row of a dependant, checked; an identifier without a row gives none.
  QListWidget* needing = dialog->dependantsList;
  EXPECT_EQ(texts(needing), (QStringList{"A", "B", "B copy"}));
  for (int i = 0; i < needing->count(); ++i) {
    EXPECT_EQ(needing->item(i)->checkState(), Qt::Checked);
    // Dependants come from the active list, so that is the tree their main rows belong to.
    EXPECT_EQ(FixDependenciesDialog::mainRow(needing->item(i))->treeWidget(), &listOut);
  }
  EXPECT_TRUE(green(deps).isEmpty());
  EXPECT_TRUE(green(needing).isEmpty());
}

TEST_F(FixDependenciesTest,
       selectingShouldPaintTheConnectedRowsOfTheOtherListAndClearItsSelection) {
  const auto dialog = open();
  QListWidget* deps = dialog->dependenciesList;
  QListWidget* needing = dialog->dependantsList;

  click(needing, row(needing, "A"));
  // A names three dependencies. Both Lib copies and the far.mod row turn green, while the active
  // Core isn't missing and so has no row here.
  EXPECT_EQ(green(deps), (QStringList{"Big 'Quoted' Mod or Far Mod (far.mod)", "Lib", "Lib"}));
  EXPECT_TRUE(green(needing).isEmpty());

  click(deps, row(deps, "unknown.mod"));
  EXPECT_TRUE(needing->selectedItems().isEmpty());
  // The click moves the selection to the other list, so the paint changes sides too: the
  // dependants of the chosen row turn green and the earlier green is cleared.
  EXPECT_EQ(green(needing), (QStringList{"B", "B copy"}));
  EXPECT_TRUE(green(deps).isEmpty());

  // Several rows paint the union.
  click(deps, row(deps, "Lib", 1), Qt::ControlModifier);
  EXPECT_EQ(deps->selectedItems().size(), 2);
  // unknown.mod accounts for B and B copy, and the added Lib brings in A.
  EXPECT_EQ(green(needing), (QStringList{"A", "B", "B copy"}));

  click(needing, row(needing, "B copy"));
  EXPECT_TRUE(deps->selectedItems().isEmpty());
  EXPECT_EQ(green(deps), (QStringList{"Case.Mod", "unknown.mod"}));

  // No selection, no green anywhere; the reset gives every row its list's base colour.
  needing->clearSelection();
  EXPECT_TRUE(green(deps).isEmpty());
  EXPECT_TRUE(green(needing).isEmpty());
  EXPECT_EQ(row(deps, "Lib")->background().color(), deps->palette().color(QPalette::Base));
}

// With one copy checked and one not, the first click checks both; once both are checked, the next
// click clears them. Uninstalled rows get no check box from this, and the dependants' list is left
// alone.
TEST_F(FixDependenciesTest, checkAllShouldToggleTheCheckableRowsOnly) {
  const auto dialog = open();
  QListWidget* deps = dialog->dependenciesList;
  toggle(deps, row(deps, "Lib", 0));
  ASSERT_EQ(row(deps, "Lib", 0)->checkState(), Qt::Checked);

  QTest::mouseClick(dialog->checkAllBttn, Qt::LeftButton);
  EXPECT_EQ(row(deps, "Lib", 0)->checkState(), Qt::Checked);
  EXPECT_EQ(row(deps, "Lib", 1)->checkState(), Qt::Checked);
  QTest::mouseClick(dialog->checkAllBttn, Qt::LeftButton);
  EXPECT_EQ(row(deps, "Lib", 0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(row(deps, "Lib", 1)->checkState(), Qt::Unchecked);
  for (const char* text : {"Case.Mod", "unknown.mod"})
    EXPECT_FALSE(row(deps, text)->data(Qt::CheckStateRole).isValid()) << text;
  for (int i = 0; i < dialog->dependantsList->count(); ++i)
    EXPECT_EQ(dialog->dependantsList->item(i)->checkState(), Qt::Checked);
}

// The list has no checkable row at all. Setting a check state on the row would make a check box
// appear, so the state has to remain unset.
TEST_F(FixDependenciesTest, checkAllShouldLeaveAListOfUninstalledDependenciesAlone) {
  FixDependenciesDialog dialog(nullptr, lists(), {"unknown.mod"}, {"b.b"});
  dialog.checkAllDependencies();
  EXPECT_FALSE(dialog.dependenciesList->item(0)->data(Qt::CheckStateRole).isValid());
}

TEST_F(FixDependenciesTest, applyShouldMoveDependenciesFirstWithTheListsBlockedThenAccept) {
  const auto dialog = open();
  QListWidget* needing = dialog->dependantsList;
  // Listens to the model of the active list. Two rows are added there during the apply, so a count
  // of zero proves that the blocking worked.
  QSignalSpy inserted(listOut.model(), &QAbstractItemModel::rowsInserted);
  QTest::mouseClick(dialog->checkAllBttn, Qt::LeftButton);
  toggle(needing, row(needing, "A"));
  ASSERT_EQ(row(needing, "A")->checkState(), Qt::Unchecked);

  QTest::mouseClick(dialog->applyAndSortBttn, Qt::LeftButton);
  // Dependencies are activated before unchecked dependants are taken out. No entry ends in "
  // unblocked", so the signals were blocked during the moves.
  EXPECT_EQ(moves, (QStringList{"out Lib", "out Lib", "in A"}));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(treeTexts(&listOut), (QStringList{"Core", "B", "B copy", "Lib", "Lib"}));
  EXPECT_EQ(treeTexts(&listIn), (QStringList{"Lower", "Other", "A"}));
  EXPECT_EQ(inserted.count(), 0);
  // The casts give the list's elements one common type. Blocks left behind would keep the lists
  // from reporting later changes.
  for (QObject* source : {static_cast<QObject*>(&listIn), static_cast<QObject*>(listIn.model()),
                          static_cast<QObject*>(&listOut), static_cast<QObject*>(listOut.model())})
    EXPECT_FALSE(source->signalsBlocked());
}

// On opening, dependencies are unchecked and dependants checked, which already matches where the
// rows are, so there is nothing to move.
TEST_F(FixDependenciesTest, applyWithNothingToChangeShouldStillAccept) {
  const auto dialog = open();
  QTest::mouseClick(dialog->applyAndSortBttn, Qt::LeftButton);
  EXPECT_TRUE(moves.isEmpty());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(FixDependenciesTest, applyShouldPassOverARowThatLeftItsList) {
  const auto dialog = open();
  QTest::mouseClick(dialog->checkAllBttn, Qt::LeftButton);
  // The dialog still holds a pointer to this row. Keeping it alive here leaves that pointer valid
  // while the row belongs to no list.
  const std::unique_ptr<QTreeWidgetItem> gone(
      listIn.takeTopLevelItem(listIn.indexOfTopLevelItem(libSteam)));
  QTest::mouseClick(dialog->applyAndSortBttn, Qt::LeftButton);
  EXPECT_EQ(moves, QStringList{"out Lib"});
  EXPECT_EQ(treeTexts(&listOut), (QStringList{"Core", "A", "B", "B copy", "Lib"}));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(listIn.signalsBlocked());
}

TEST_F(FixDependenciesTest, aFailingMoveShouldKeepEarlierMovesLiftTheBlocksAndLeaveTheDialogOpen) {
  const auto dialog = open();
  QListWidget* needing = dialog->dependantsList;
  QTest::mouseClick(dialog->checkAllBttn, Qt::LeftButton);
  toggle(needing, row(needing, "A"));
  failOn = "A";
  testsupport::LogCapture log;
  QTest::mouseClick(dialog->applyAndSortBttn, Qt::LeftButton);
  // The failing move is the last entry, since the fixture notes a move before it throws.
  EXPECT_EQ(moves, (QStringList{"out Lib", "out Lib", "in A"}));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  // Both Lib rows stay moved, while A is back in its old place.
  EXPECT_EQ(treeTexts(&listOut), (QStringList{"Core", "A", "B", "B copy", "Lib", "Lib"}));
  for (QObject* source : {static_cast<QObject*>(&listIn), static_cast<QObject*>(listIn.model()),
                          static_cast<QObject*>(&listOut), static_cast<QObject*>(listOut.model())})
    EXPECT_FALSE(source->signalsBlocked());
  // An exception raised during the click ends as one log record instead of leaving the event
  // handler.
  EXPECT_EQ(log.records().size(), 1u);
  // Called directly, the same failure reaches the caller. The Lib rows have left listIn by now and
  // are passed over, so A is tried again and throws.
  EXPECT_THROW(dialog->applyChanges(), std::runtime_error);
}

// The dependencies are checked first, so there would be rows to move if cancelling applied them.
TEST_F(FixDependenciesTest, cancelShouldRejectAndMoveNothing) {
  const auto dialog = open();
  QTest::mouseClick(dialog->checkAllBttn, Qt::LeftButton);
  QTest::mouseClick(dialog->cancelBttn, Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(moves.isEmpty());
}

TEST(FixDependenciesFromTheWindow, applyShouldMoveRowsBetweenTheWindowsLists) {
  testsupport::WindowMachine machine;
  testsupport::RecordingWindow window(machine);
  // Both lists are emptied so that a moved row has to land at index 0.
  window.listIn->clear();
  window.listOut->clear();
  QTreeWidgetItem* lib = addRow(window.listIn, mod("Lib", "l.l"));
  QTreeWidgetItem* user = addRow(window.listOut, mod("User", "u.u", {"l.l"}));
  FixDependenciesDialog dialog(&window, {"l.l"}, {"u.u"});
  ASSERT_EQ(dialog.dependenciesList->count(), 1);
  dialog.dependenciesList->item(0)->setCheckState(Qt::Checked);
  dialog.dependantsList->item(0)->setCheckState(Qt::Unchecked);
  dialog.applyChanges();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The index is looked up by pointer and would be -1 if the row weren't there, so this also shows
  // that the same item was moved and not a copy.
  EXPECT_EQ(window.listOut->indexOfTopLevelItem(lib), 0);
  EXPECT_EQ(window.listIn->indexOfTopLevelItem(user), 0);
  EXPECT_FALSE(window.listIn->signalsBlocked());
  EXPECT_FALSE(window.listOut->model()->signalsBlocked());
}

}  // namespace
