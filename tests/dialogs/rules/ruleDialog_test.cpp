/*
 * Tests the editor of a mod's sorting rules, from its layout to the JSON it writes. An Editor
 * holds the window, the rule records and the mod database, and opens the dialog on one row of the
 * window's lists. The drop helper rearranges rows and reports the drop as the mouse would, and
 * other helpers turn trees into string lists for comparison. Later fixtures add saving, sharing
 * through a loopback server and the conversion of an XML rule list. The two tests with a real
 * mouse drag run in a child process.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "app/webAddresses.h"
#include "dialogs/rules/ruleDialog.h"
#include "dialogs/rules/sendDialog.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "support/http_server.h"
#include "support/kolvanix_window.h"
#include "support/log_capture.h"
#include "support/mod_database.h"
#include "support/private_display.h"
#include "support/qt_wait.h"
#include "ui_design.h"
#include "utils/qt_utils.h"
#include "utils/web/deployment.h"

using testsupport::RecordingWindow;
using testsupport::WindowMachine;

namespace {

using ModPtr = std::shared_ptr<Mod>;

// ItemIsDropEnabled is left out, so a dragged mod lands between rows and cannot become the child
// of another row.
constexpr Qt::ItemFlags kRuleRowFlags =
    Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;

// The packageId also ends the path, so mods with different identifiers have different paths. The
// initialisers below follow the order of Mod's fields, as C++ demands, and not the order of the
// parameters.
ModPtr makeMod(const QString& packageId, const QString& name, QStringList loadAfter = {},
               QStringList loadBefore = {}, QStringList dependOn = {}) {
  return Mod::fromValues({.path = "/mods/" + packageId,
                          .name = name,
                          .packageId = packageId,
                          .dependOn = std::move(dependOn),
                          .loadBefore = std::move(loadBefore),
                          .loadAfter = std::move(loadAfter)});
}

QTreeWidgetItem* addRow(QTreeWidget* list, const ModPtr& mod) {
  auto* row = new QTreeWidgetItem(list, QStringList{mod->name});
  // The row carries the mod's record in its user role, and the editor reads the mod from there.
  // The tree owns the row, since it was passed as the parent.
  row->setData(0, Qt::UserRole, rowRecordVariant(mod));
  return row;
}

QStringList childTexts(const QTreeWidgetItem* row) {
  QStringList texts;
  for (int i = 0; i < row->childCount(); ++i) texts << row->child(i)->text(0);
  return texts;
}

// Top-level rows as "text", "text*" when highlighted, "[hidden]" appended when hidden.
QStringList rows(const QTreeWidget* tree) {
  QStringList texts;
  // getQTreeItems takes pointers to non-const trees, hence the cast; the tree is only read here.
  for (QTreeWidgetItem* row : getQTreeItems({const_cast<QTreeWidget*>(tree)})) {
    QString text = row->text(0);
    // The highlight is recognised by this exact colour, so a change of colour in the editor makes
    // every expected "Main*" fail.
    if (row->background(0).color() == QColor(QStringLiteral("#aaaaff"))) text += '*';
    if (row->isHidden()) text += QStringLiteral(" [hidden]");
    texts << text;
  }
  return texts;
}

QStringList ids(const QTreeWidget* tree) {
  QStringList texts;
  for (const QVariant& id : getQTreeItemsData({const_cast<QTreeWidget*>(tree)})) {
    // The editor's rows hold plain identifiers, where the window's lists hold mod records. This
    // check runs even when a caller ignores the returned list.
    EXPECT_EQ(id.userType(), QMetaType::QString);
    texts << id.toString();
  }
  return texts;
}

// Column 3 shows its comment through a line edit laid over the cell, not through the item's text.
// The result is null when the row has no such widget.
QLineEdit* fieldOf(RuleDialog& dialog, QTreeWidgetItem* row) {
  return qobject_cast<QLineEdit*>(dialog.commentsTreeWidget->itemWidget(row, 3));
}

// Comments rows as "packageId type: text", by identifier: the tree puts every
// load-after row above every load-before row, and rows of one type in Qt's order.
QStringList comments(RuleDialog& dialog) {
  QStringList texts;
  QStringList types;
  for (QTreeWidgetItem* row : getQTreeItems({dialog.commentsTreeWidget})) {
    QLineEdit* field = fieldOf(dialog, row);
    texts << row->text(1) + ' ' + row->text(2) + ": " + (field ? field->text() : "<no field>");
    types << row->text(2);
  }
  // This must look at the types before the texts are sorted below, since sorting by identifier
  // loses the order of the tree. As text, loadAfter comes before loadBefore.
  EXPECT_TRUE(std::is_sorted(types.begin(), types.end())) << types.join(',').toStdString();
  texts.sort();
  return texts;
}

// The identifiers of the comments rows in the tree's order.
QStringList commentOrder(RuleDialog& dialog) {
  QStringList order;
  for (QTreeWidgetItem* row : getQTreeItems({dialog.commentsTreeWidget})) order << row->text(1);
  return order;
}

// The first row with the identifier is returned. A missing row is reported as a failure but does
// not stop the test, and the caller then gets null.
QTreeWidgetItem* rowOf(QTreeWidget* tree, const QString& packageId) {
  for (QTreeWidgetItem* row : getQTreeItems({tree})) {
    if (getQUserRoleData(row).toString() == packageId) return row;
  }
  ADD_FAILURE() << "no row " << packageId.toStdString();
  return nullptr;
}

// The window with its lists, and the editor opened on one of their rows.
struct Editor {
  WindowMachine machine;
  // The window is built from the machine, so the machine has to be declared before it.
  RecordingWindow window{machine};
  testsupport::TempDir settings;
  // The dialog gets this same record and not a copy, so a test can change rules after opening and
  // the dialog sees it.
  std::shared_ptr<RulesRecord> rules = std::make_shared<RulesRecord>(RulesRecord::object());
  // Null stands for no community rules at all, which is not the same as a record without an entry
  // for the mod.
  std::shared_ptr<RulesRecord> community;
  db_utils::ModDatabasePtr db = testsupport::modDatabase("{}");
  // Declared last and so destroyed first, while the window, the records and the settings folder it
  // was given still exist.
  std::unique_ptr<RuleDialog> dialog;

  // Rows have to be added before open(), which collects the rows of both lists at the moment of
  // the call.
  QTreeWidgetItem* in(const ModPtr& mod) { return addRow(window.listIn, mod); }
  QTreeWidgetItem* out(const ModPtr& mod) { return addRow(window.listOut, mod); }

  RuleDialog& open(QTreeWidgetItem* mainRow) {
    // Anything set in db, community or the lists afterwards needs another open(). An earlier
    // dialog is replaced, and references to it end there.
    dialog =
        std::make_unique<RuleDialog>(mainRow, getQTreeItems({window.listIn, window.listOut}), rules,
                                     settings.path(), db, community, 1700000000, &window);
    return *dialog;
  }
};

// What a drop does to the trees, short of the mouse: `dragged` (selected in `from`)
// land in `to` at `index` as new rows, the drop is reported, then the originals leave.
void drop(QTreeWidget* from, QList<QTreeWidgetItem*> dragged, CustomQTreeWidget* to, int index) {
  from->clearSelection();
  for (QTreeWidgetItem* row : dragged) row->setSelected(true);
  // NoUpdate makes the first dragged row current without touching the selection, which would
  // otherwise shrink to that one row.
  from->setCurrentItem(dragged.first(), 0, QItemSelectionModel::NoUpdate);
  const bool within = from == to;
  if (within) {
    for (QTreeWidgetItem* row : dragged) {
      // Taking out a row above the target moves the target up by one. For a at row 0 dropped at
      // index 4 in a, b, c, m, d, the index becomes 3 and the result is b, c, m, a, d.
      if (from->indexOfTopLevelItem(row) < index) --index;
      from->takeTopLevelItem(from->indexOfTopLevelItem(row));
    }
  }
  for (QTreeWidgetItem* row : dragged) {
    // A dropped row is made anew, with a new row's flags.
    QTreeWidgetItem* landed = within ? row : new QTreeWidgetItem(*row);
    // The default flags include ItemIsDropEnabled, so a later expectRuleFlags passes only if
    // afterDrop has put the rule flags back.
    landed->setFlags(QTreeWidgetItem().flags());
    to->insertTopLevelItem(index++, landed);
    if (within) landed->setSelected(true);
  }
  if (within) from->setCurrentItem(dragged.first(), 0, QItemSelectionModel::NoUpdate);
  // At this point a drop between trees has its rows in both of them, since the originals are
  // deleted afterwards. afterDrop has to cope with that state.
  to->afterDrop(from, dragged.first());
  // Deleting an item also takes it out of its tree. Pointers to the dragged rows are dangling
  // after this, so tests look rows up again by identifier.
  if (!within) qDeleteAll(dragged);
}

void expectRuleFlags(const QTreeWidget* tree) {
  for (QTreeWidgetItem* row : getQTreeItems({const_cast<QTreeWidget*>(tree)}))
    EXPECT_EQ(row->flags(), kRuleRowFlags) << row->text(0).toStdString();
}

TEST(RuleDialogLayout, setupUiShouldLayOutTheFormsWidgetsInTheirPlaces) {
  QDialog dialog;
  Ui_ruleDialog ui;
  ui.setupUi(&dialog);
  EXPECT_EQ(dialog.objectName(), "ruleDialog");
  EXPECT_EQ(dialog.windowTitle(), "Change mod sorting ruleset");
  EXPECT_EQ(dialog.size(), QSize(1060, 661));
  EXPECT_EQ(dialog.minimumSize(), QSize(0, 550));
  EXPECT_EQ(dialog.layout(), ui.gridLayout);
  EXPECT_EQ(ui.gridLayout->rowCount(), 7);
  EXPECT_EQ(ui.gridLayout->columnCount(), 8);
  EXPECT_EQ(ui.frame->layout(), ui.gridLayout_2);
  EXPECT_EQ(ui.gridLayout_2->rowCount(), 9);
  EXPECT_EQ(ui.gridLayout_2->columnCount(), 2);
  EXPECT_EQ(ui.gridLayout_2->contentsMargins().left(), 0);
  EXPECT_EQ(ui.gridLayout_2->contentsMargins().bottom(), 0);

  struct Place {
    QWidget* widget;
    QGridLayout* grid;
    // Row, column, row span and column span, in the order in which getItemPosition fills them.
    std::array<int, 4> place;
  };
  for (const Place& p : std::vector<Place>{
           {ui.searchIn, ui.gridLayout, {0, 0, 1, 1}},
           {ui.saveRulesBttn, ui.gridLayout, {0, 1, 1, 2}},
           {ui.sendRulesBttn, ui.gridLayout, {0, 3, 1, 1}},
           {ui.showDetailsBttn, ui.gridLayout, {0, 4, 1, 2}},
           {ui.treeIn, ui.gridLayout, {1, 0, 6, 1}},
           {ui.treeOut, ui.gridLayout, {1, 1, 1, 5}},
           {ui.loadBottomCheckBoxUser, ui.gridLayout, {3, 1, 1, 5}},
           {ui.label_3, ui.gridLayout, {4, 1, 1, 5}},
           {ui.frame, ui.gridLayout, {0, 6, 5, 2}},
           {ui.label_12, ui.gridLayout, {5, 1, 1, 7}},
           {ui.commentsTreeWidget, ui.gridLayout, {6, 1, 1, 7}},
           {ui.modNameLbl, ui.gridLayout_2, {0, 0, 1, 2}},
           {ui.communityBasedLoadAfter, ui.gridLayout_2, {3, 0, 1, 1}},
           {ui.modderBasedLoadAfter, ui.gridLayout_2, {3, 1, 1, 1}},
           {ui.communityBasedLoadBefore, ui.gridLayout_2, {5, 0, 1, 1}},
           {ui.modderBasedLoadBefore, ui.gridLayout_2, {5, 1, 1, 1}},
           {ui.loadBottomCheckBoxCommunity, ui.gridLayout_2, {7, 0, 1, 1}},
           {ui.label_10, ui.gridLayout_2, {7, 1, 1, 1}},
           {ui.label_2, ui.gridLayout_2, {8, 0, 1, 1}},
           {ui.label, ui.gridLayout_2, {8, 1, 1, 1}},
       }) {
    std::array<int, 4> place{};
    p.grid->getItemPosition(p.grid->indexOf(p.widget), &place[0], &place[1], &place[2], &place[3]);
    EXPECT_EQ(place, p.place) << p.widget->objectName().toStdString();
    // Widgets of the inner grid belong to the frame, so hiding the frame hides them with it.
    EXPECT_EQ(p.widget->parentWidget(),
              p.grid == ui.gridLayout ? static_cast<QWidget*>(&dialog) : ui.frame);
  }

  // Creation order shows as the order of the dialog's own children.
  QStringList created;
  for (QObject* child : dialog.children()) {
    if (child->isWidgetType()) created << child->objectName();
  }
  // label_11 is created with the others although the table above gives it no place in either grid.
  EXPECT_EQ(created,
            (QStringList{"label_3", "showDetailsBttn", "label_11", "loadBottomCheckBoxUser",
                         "searchIn", "sendRulesBttn", "treeIn", "treeOut", "label_12",
                         "saveRulesBttn", "frame", "commentsTreeWidget"}));

  for (QTreeWidget* tree :
       {static_cast<QTreeWidget*>(ui.treeIn), static_cast<QTreeWidget*>(ui.treeOut)}) {
    // The cast is a check at run time that the form made the custom class, whose afterDrop the
    // editor depends on.
    EXPECT_TRUE(qobject_cast<CustomQTreeWidget*>(tree));
    EXPECT_EQ(tree->dragDropMode(), QAbstractItemView::DragDrop);
    EXPECT_EQ(tree->defaultDropAction(), Qt::MoveAction);
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(tree->autoScrollMargin(), 40);
    EXPECT_EQ(tree->columnCount(), 1);
    EXPECT_TRUE(tree->isHeaderHidden());
  }
  EXPECT_EQ(ui.treeIn->sizePolicy().horizontalStretch(), 1);
  EXPECT_EQ(ui.treeOut->horizontalScrollMode(), QAbstractItemView::ScrollPerItem);
  // The four reference trees take no part in dragging; they show what the community and the mod's
  // author have set.
  for (QTreeWidget* tree : {ui.communityBasedLoadAfter, ui.communityBasedLoadBefore,
                            ui.modderBasedLoadAfter, ui.modderBasedLoadBefore}) {
    EXPECT_EQ(tree->dragDropMode(), QAbstractItemView::NoDragDrop);
    EXPECT_EQ(tree->columnCount(), 1);
    EXPECT_TRUE(tree->isHeaderHidden());
  }
  EXPECT_TRUE(qobject_cast<CustomQTreeWidget*>(ui.commentsTreeWidget));
  EXPECT_EQ(ui.commentsTreeWidget->dragDropMode(), QAbstractItemView::NoDragDrop);
  EXPECT_EQ(ui.commentsTreeWidget->columnCount(), 4);
  EXPECT_TRUE(ui.commentsTreeWidget->isSortingEnabled());
  EXPECT_TRUE(ui.commentsTreeWidget->isHeaderHidden());
  EXPECT_FALSE(ui.commentsTreeWidget->rootIsDecorated());
  EXPECT_EQ(ui.commentsTreeWidget->headerItem()->text(3), "Comment");

  EXPECT_TRUE(ui.showDetailsBttn->isCheckable());
  EXPECT_FALSE(ui.showDetailsBttn->isChecked());
  EXPECT_TRUE(ui.loadBottomCheckBoxUser->isEnabled());
  EXPECT_FALSE(ui.loadBottomCheckBoxCommunity->isEnabled());
  EXPECT_FALSE(ui.label_10->isEnabled());
  EXPECT_EQ(ui.label_3->text(), "Current user created ruleset\n (CustomDB)");
  EXPECT_TRUE(ui.searchIn->text().isEmpty());
  EXPECT_EQ(ui.searchIn->placeholderText(), "Search by mod name and packageId");
  EXPECT_TRUE(ui.searchIn->isClearButtonEnabled());
  // With this off, a click on the link merely emits linkActivated, and the dialog decides how to
  // open the address.
  EXPECT_FALSE(ui.label_12->openExternalLinks());
  EXPECT_TRUE(ui.label_12->text().contains("href=\"" + webAddresses::wikiSortingRules + "\""));
  EXPECT_EQ(QTextDocumentFragment::fromHtml(ui.label_12->text()).toPlainText(),
            "Comments (for user created rules, wiki):");
}

TEST(RuleDialog, shouldWorkOnCopiesOfTheListRowsWithoutTheMainRow) {
  Editor editor;
  QTreeWidgetItem* a = editor.in(makeMod("a", "A"));
  editor.in(makeMod("b", "B"));
  QTreeWidgetItem* main = editor.out(makeMod("m", "Main"));
  editor.out(makeMod("c", "C"));
  RuleDialog& dialog = editor.open(main);

  QStringList copies;
  for (QTreeWidgetItem* row : dialog.items) {
    // A null tree shows that the copies stand apart from any widget, so the window's own rows stay
    // where they are.
    EXPECT_EQ(row->treeWidget(), nullptr);
    copies << row->text(0);
  }
  // The rows of listIn come first and those of listOut after them, with Main left out.
  EXPECT_EQ(copies, (QStringList{"A", "B", "C"}));
  EXPECT_NE(dialog.items.first(), a);
  EXPECT_EQ(rowRecordAs<Mod>(dialog.items.first()->data(0, Qt::UserRole)),
            rowRecordAs<Mod>(a->data(0, Qt::UserRole)));  // the record itself is shared
  EXPECT_NE(dialog.item, main);
  EXPECT_EQ(dialog.item->text(0), "Main");
  EXPECT_EQ(dialog.mainPackageId, "m");
  EXPECT_EQ(dialog.customDB, editor.settings.filePath("userCreatedRules.json"));
  EXPECT_EQ(dialog.communityDB_timestamp, 1700000000);

  // Moves in the editor leave the window's lists alone.
  drop(dialog.treeIn, {rowOf(dialog.treeIn, "a")}, dialog.treeOut, 0);
  // The main row can be moved as well, and even that must not show in the window.
  drop(dialog.treeOut, {rowOf(dialog.treeOut, "m")}, dialog.treeIn, 0);
  EXPECT_EQ(rows(editor.window.listIn), (QStringList{"A", "B"}));
  EXPECT_EQ(rows(editor.window.listOut), (QStringList{"Main", "C"}));
  EXPECT_EQ(editor.window.listIn->topLevelItem(0), a);
}

TEST(RuleDialog, rulesShouldBeTheCallersRecordAndPreviousRulesACopyApart) {
  Editor editor;
  (*editor.rules)["m"]["loadAfter"]["a"]["comment"] = {"why"};
  RuleDialog& dialog = editor.open(editor.out(makeMod("m", "Main")));
  EXPECT_EQ(dialog.rules, editor.rules);
  (*editor.rules)["m"]["loadBottom"]["value"] = true;
  // loadBottom was set after opening. It reaches the dialog through the shared record, while the
  // copy taken at opening stays as it was.
  EXPECT_FALSE(dialog.previous_rules["m"].contains("loadBottom"));
  EXPECT_EQ(dialog.previous_rules["m"]["loadAfter"]["a"]["comment"][0], "why");
}

TEST(RuleDialog, referenceRowsShouldBeNamedFromTheListsThenTheDatabaseThenTheIdentifier) {
  Editor editor;
  // Package a has three names here. The list calls it Alpha, so that is the row's text and the
  // other two become children. Package b is in no list, so its first name here is the text, and z
  // is unknown to both and shows its identifier.
  editor.db = testsupport::modDatabase(R"({
    "1": {"name": "Alpha DB", "packageId": "a"}, "2": {"name": "Alpha", "packageId": "a"},
    "3": {"name": "Alpha Two", "packageId": "a"}, "4": {"name": "Beta One", "packageId": "b"},
    "5": {"name": "Beta Two", "packageId": "b"}, "6": {"name": "Quo\"ted", "packageId": "q"}})");
  editor.in(makeMod("a", "Alpha"));
  editor.in(makeMod("q", "Quo\"ted"));
  // The dependency b is already among the load-after rules, so just d is added from the
  // dependencies. The repeated q in load-before is not merged and gives two rows.
  RuleDialog& dialog =
      editor.open(editor.out(makeMod("m", "Main", {"a", "b", "z"}, {"q", "z", "q"}, {"b", "d"})));

  struct Expected {
    QString text, toolTip;
    QStringList children;
  };
  auto expectRows = [](QTreeWidget* tree, const std::vector<Expected>& expected) {
    // The assertion leaves only the lambda, so the loop never asks for a row that is missing, and
    // the next tree is still checked.
    ASSERT_EQ(tree->topLevelItemCount(), int(expected.size())) << tree->objectName().toStdString();
    for (size_t i = 0; i < expected.size(); ++i) {
      QTreeWidgetItem* row = tree->topLevelItem(int(i));
      EXPECT_EQ(row->text(0), expected[i].text);
      EXPECT_EQ(row->toolTip(0), expected[i].toolTip);
      EXPECT_EQ(childTexts(row), expected[i].children) << expected[i].text.toStdString();
      // The identifier is shown as the tool tip and is not stored as user data, so rowOf cannot
      // find rows in these trees.
      EXPECT_FALSE(row->data(0, Qt::UserRole).isValid());
      EXPECT_EQ(row->flags(), QTreeWidgetItem().flags());
      for (int c = 0; c < row->childCount(); ++c)
        EXPECT_EQ(row->child(c)->flags(), Qt::NoItemFlags);
    }
  };
  // After: the author's load-after rules, then the dependencies not among them.
  expectRows(dialog.modderBasedLoadAfter, {{"Alpha", "a", {"Alpha DB", "Alpha Two"}},
                                           {"Beta One", "b", {"Beta Two"}},
                                           {"z", "z", {}},
                                           {"d", "d", {}}});
  // The database's form of a name with a double quote differs from the mod's own.
  expectRows(dialog.modderBasedLoadBefore,
             {{"Quo\"ted", "q", {"Quo'ted"}}, {"z", "z", {}}, {"Quo\"ted", "q", {"Quo'ted"}}});
  // Rows of the rule trees get the database's other names too.
  EXPECT_EQ(childTexts(rowOf(dialog.treeIn, "a")), (QStringList{"Alpha DB", "Alpha Two"}));
}

// An empty rule text leaves m without an entry, and a null communityRules leaves out the community
// record itself. The three flags default to a user's box that is free and unticked and a community
// box that is unticked.
struct PopulateCase {
  const char* name;
  const char* userRules;       // the main mod's entry
  const char* communityRules;  // the main mod's entry; nullptr: no community rules
  QStringList treeOut;
  QStringList treeIn;
  QStringList communityAfter;
  QStringList communityBefore;
  bool userChecked = false;
  bool userEnabled = true;
  bool communityChecked = false;
};

class RuleDialogPopulate : public testing::TestWithParam<PopulateCase> {};

TEST_P(RuleDialogPopulate, shouldFillTheTreesAndBoxes) {
  const PopulateCase& c = GetParam();
  Editor editor;
  // Only x has a name here. A community rule for x can therefore show "Ex DB", while one for y
  // falls back to the identifier.
  editor.db = testsupport::modDatabase(R"({"9": {"name": "Ex DB", "packageId": "x"}})");
  // The text is tested by its first character, so "" skips the entry instead of being parsed,
  // which would fail on empty input.
  if (*c.userRules) (*editor.rules)["m"] = RulesRecord::parse(c.userRules);
  if (c.communityRules) {
    editor.community = std::make_shared<RulesRecord>(RulesRecord::object());
    if (*c.communityRules) (*editor.community)["m"] = RulesRecord::parse(c.communityRules);
  }
  editor.in(makeMod("a", "A"));
  editor.in(makeMod("b", "B"));
  QTreeWidgetItem* main = editor.out(makeMod("m", "Main"));
  editor.out(makeMod("c", "C"));
  RuleDialog& dialog = editor.open(main);

  EXPECT_EQ(rows(dialog.treeOut), c.treeOut);
  EXPECT_EQ(rows(dialog.treeIn), c.treeIn);
  EXPECT_EQ(rows(dialog.communityBasedLoadAfter), c.communityAfter);
  EXPECT_EQ(rows(dialog.communityBasedLoadBefore), c.communityBefore);
  EXPECT_EQ(dialog.loadBottomCheckBoxUser->isChecked(), c.userChecked);
  EXPECT_EQ(dialog.loadBottomCheckBoxUser->isEnabled(), c.userEnabled);
  EXPECT_EQ(dialog.loadBottomCheckBoxCommunity->isChecked(), c.communityChecked);
  EXPECT_EQ(dialog.modNameLbl->text(), "Main (m)");
  EXPECT_EQ(dialog.modNameLbl->textFormat(), Qt::PlainText);
  expectRuleFlags(dialog.treeIn);
  expectRuleFlags(dialog.treeOut);
  ids(dialog.treeOut);  // identifiers as text
}

// treeIn offers each other mod even when a rule already places it in treeOut, so every case
// expects the same list.
const QStringList kAllOthers{"A", "B", "C"};

// In treeOut a rule needs a listed mod with the identifier in the same letter case, so x and "A"
// vanish there, while the community tree still shows x and y. A rule naming m itself gives a
// second highlighted row: m, a and then the main row. A community loadBottom of true disables the
// user's box; false leaves it alone. Values of the wrong type, such as a list for loadAfter or
// "yes" for loadBottom, count as absent.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleDialogPopulate,
    testing::Values(PopulateCase{"noUserEntry", "", nullptr, {"Main*"}, kAllOthers, {}, {}},
                    PopulateCase{"afterAndBefore",
                                 R"({"loadAfter": {"b": {}, "a": {}}, "loadBefore": {"c": {}}})",
                                 nullptr,
                                 {"B", "A", "Main*", "C"},
                                 kAllOthers,
                                 {},
                                 {}},
                    PopulateCase{"notInstalledAndOtherCase",
                                 R"({"loadAfter": {"x": {}, "A": {}}, "loadBefore": {"c": {}}})",
                                 R"({"loadAfter": {"x": {}, "y": {}}})",
                                 {"Main*", "C"},
                                 kAllOthers,
                                 {"Ex DB", "y"},
                                 {}},
                    PopulateCase{"mainModInItsOwnRules",
                                 R"({"loadAfter": {"m": {}, "a": {}}})",
                                 "",
                                 {"Main*", "A", "Main*"},
                                 kAllOthers,
                                 {},
                                 {}},
                    PopulateCase{"communityWithoutLoadAfter",
                                 "",
                                 R"({"loadBefore": {"b": {}}, "loadBottom": {"value": true}})",
                                 {"Main*"},
                                 kAllOthers,
                                 {},
                                 {"B"},
                                 false,
                                 false,
                                 true},
                    PopulateCase{"communityBottomLocksTheUsersBox",
                                 R"({"loadBottom": {"value": false}})",
                                 R"({"loadAfter": {"a": {}}, "loadBottom": {"value": true}})",
                                 {"Main*"},
                                 kAllOthers,
                                 {"A"},
                                 {},
                                 false,
                                 false,
                                 true},
                    PopulateCase{"communityBottomFalseLeavesTheUsersBox",
                                 R"({"loadBottom": {"value": true}})",
                                 R"({"loadBottom": {"value": false}})",
                                 {"Main*"},
                                 kAllOthers,
                                 {},
                                 {},
                                 true,
                                 true,
                                 false},
                    PopulateCase{
                        "malformedEntriesCountAsEmpty",
                        R"({"loadAfter": ["a"], "loadBefore": 3, "loadBottom": {"value": "yes"}})",
                        R"({"loadAfter": "a", "loadBottom": true})",
                        {"Main*"},
                        kAllOthers,
                        {},
                        {}}),
    [](const testing::TestParamInfo<PopulateCase>& info) { return info.param.name; });

TEST(RuleDialog, rowsSharingAnIdentifierShouldMakeOneRowNamedAfterTheLast) {
  Editor editor;
  editor.in(makeMod("a", "A local"));
  editor.in(makeMod("m", "Main local"));
  editor.in(makeMod("b", "B"));
  editor.out(makeMod("a", "A workshop"));
  QTreeWidgetItem* main = editor.out(makeMod("m", "Main"));
  RuleDialog& dialog = editor.open(main);
  // Two rows share the identifier a, and the later one supplies the name. "Main local" has the
  // identifier of the main mod, so it is left out of treeIn along with it.
  EXPECT_EQ(rows(dialog.treeIn), (QStringList{"A workshop", "B"}));
  EXPECT_EQ(rows(dialog.treeOut), (QStringList{"Main*"}));
}

// The main mod m loads after a, b, c and before d, e; f is a mod without rules,
// x one whose stored rule has a comment.
class RuleDialogComments : public testing::Test {
 protected:
  void SetUp() override {
    (*editor.rules)["m"] = RulesRecord::parse(R"({
      "loadAfter": {"a": {"comment": ["fix a"]}, "b": {"comment": []}, "c": {}},
      "loadBefore": {"d": {"comment": ["fix d"]}, "e": {"comment": ["fix e"]},
                     "x": {"comment": ["fix x"]}}})");
    for (const char* id : {"a", "b", "c", "d", "e", "f", "x"})
      editor.in(makeMod(id, QString(id).toUpper()));
    // The rules and rows above must be in place first, because the dialog fills its trees while it
    // is being built.
    open();
  }
  void open() { dialog = &editor.open(editor.out(makeMod("m", "Main"))); }
  QTreeWidgetItem* out(const char* id) { return rowOf(dialog->treeOut, id); }
  QTreeWidgetItem* in(const char* id) { return rowOf(dialog->treeIn, id); }
  // Sets the text directly on each comment row with that identifier. When no row matches nothing
  // happens, so a wrong identifier shows up only in the later comparison.
  void type(const char* id, const QString& text) {
    for (QTreeWidgetItem* row : getQTreeItems({dialog->commentsTreeWidget}))
      if (row->text(1) == id) fieldOf(*dialog, row)->setText(text);
  }

  Editor editor;
  RuleDialog* dialog = nullptr;
};

TEST_F(RuleDialogComments, shouldShowTheStoredCommentsAfterRulesAboveBeforeRules) {
  EXPECT_EQ(comments(*dialog), (QStringList{"a loadAfter: fix a",
                                            "b loadAfter: ", "c loadAfter: ", "d loadBefore: fix d",
                                            "e loadBefore: fix e", "x loadBefore: fix x"}));
  // Sorting by type alone leaves rows of one type in the order in which the rules were read.
  EXPECT_EQ(commentOrder(*dialog), (QStringList{"a", "b", "c", "d", "e", "x"}));
  EXPECT_TRUE(dialog->commentsTreeWidget->isSortingEnabled());
  // Column 1 holds the identifier, so exactly one hit also shows that a rule has no second comment
  // row.
  const QList<QTreeWidgetItem*> found =
      dialog->commentsTreeWidget->findItems("a", Qt::MatchExactly, 1);
  ASSERT_EQ(found.size(), 1);
  QTreeWidgetItem* first = found.first();
  EXPECT_EQ(first->text(0), "A");
  EXPECT_EQ(fieldOf(*dialog, first)->placeholderText(),
            "what issue does this rule fix for this or m mod");
}

TEST_F(RuleDialogComments, aMoveThatKeepsTheTypeShouldKeepEveryComment) {
  // This text exists in the field alone and not in the rules, so it would be lost if a drop
  // rebuilt the rows from the record.
  type("b", "typed b");
  drop(dialog->treeOut, {out("c")}, dialog->treeOut, 0);
  EXPECT_EQ(rows(dialog->treeOut), (QStringList{"C", "A", "B", "Main*", "D", "E", "X"}));
  expectRuleFlags(dialog->treeOut);
  EXPECT_EQ(comments(*dialog), (QStringList{"a loadAfter: fix a", "b loadAfter: typed b",
                                            "c loadAfter: ", "d loadBefore: fix d",
                                            "e loadBefore: fix e", "x loadBefore: fix x"}));
}

TEST_F(RuleDialogComments, crossingTheMainRowShouldDropTheCommentOfTheMovedRule) {
  // Index 4 is just below the main row, so a turns from a load-after into a load-before rule. Its
  // "fix a" was written for the old direction and must not follow it.
  drop(dialog->treeOut, {out("a")}, dialog->treeOut, 4);
  EXPECT_EQ(rows(dialog->treeOut), (QStringList{"B", "C", "Main*", "A", "D", "E", "X"}));
  // A new row stands after the rows of its type that were there.
  EXPECT_EQ(commentOrder(*dialog), (QStringList{"b", "c", "d", "e", "x", "a"}));
  EXPECT_EQ(comments(*dialog),
            (QStringList{"a loadBefore: ", "b loadAfter: ", "c loadAfter: ", "d loadBefore: fix d",
                         "e loadBefore: fix e", "x loadBefore: fix x"}));
}

TEST_F(RuleDialogComments, theMainRowAtTheTopShouldTurnEveryRuleIntoLoadBefore) {
  drop(dialog->treeOut, {out("m")}, dialog->treeOut, 0);
  // Only a, b and c change their type here and lose their texts. d, e and x were below the main
  // row before and still are.
  EXPECT_EQ(comments(*dialog),
            (QStringList{"a loadBefore: ", "b loadBefore: ", "c loadBefore: ",
                         "d loadBefore: fix d", "e loadBefore: fix e", "x loadBefore: fix x"}));
}

TEST_F(RuleDialogComments, aModDraggedInShouldGetAnEmptyFieldEvenWithAStoredComment) {
  drop(dialog->treeIn, {in("f")}, dialog->treeOut, 0);
  expectRuleFlags(dialog->treeOut);
  EXPECT_TRUE(comments(*dialog).contains("f loadAfter: "));
  // Dragging x out removes its comment row. When it comes back on the same side its field starts
  // empty, although "fix x" is still in the stored rules.
  drop(dialog->treeOut, {out("x")}, dialog->treeIn, 0);
  expectRuleFlags(dialog->treeIn);
  EXPECT_FALSE(comments(*dialog).join(',').contains("x load"));
  drop(dialog->treeIn, {in("x")}, dialog->treeOut, dialog->treeOut->topLevelItemCount());
  EXPECT_TRUE(comments(*dialog).contains("x loadBefore: "));
  // The six rules of the fixture plus f; x has one row again, not two.
  EXPECT_EQ(comments(*dialog).size(), 7);
}

TEST_F(RuleDialogComments, draggingRulesOutShouldRemoveExactlyTheirComments) {
  // The rows come from both sides of the main row in one drop, so a handler that looked just at
  // the first dragged row would leave comments of d and e behind.
  drop(dialog->treeOut, {out("a"), out("d"), out("e")}, dialog->treeIn, 0);
  EXPECT_EQ(comments(*dialog),
            (QStringList{"b loadAfter: ", "c loadAfter: ", "x loadBefore: fix x"}));
}

TEST_F(RuleDialogComments, withoutTheMainRowADropShouldLeaveTheCommentsUntilItIsBack) {
  // Without the main row there is no above or below, so no rule has a type. The comment rows are
  // left as they are until a side can be told again.
  drop(dialog->treeOut, {out("m")}, dialog->treeIn, 0);
  const QStringList before = comments(*dialog);
  EXPECT_EQ(before.size(), 6);  // the main row has no comment to remove
  drop(dialog->treeOut, {out("d")}, dialog->treeOut, 0);
  EXPECT_EQ(comments(*dialog), before);
  // Back below every rule: each is examined again.
  drop(dialog->treeIn, {in("m")}, dialog->treeOut, dialog->treeOut->topLevelItemCount());
  // Each rule now stands above the main row. a, b and c were load-after all along and keep their
  // texts, while d, e and x change type and start empty.
  EXPECT_EQ(comments(*dialog), (QStringList{"a loadAfter: fix a", "b loadAfter: ", "c loadAfter: ",
                                            "d loadAfter: ", "e loadAfter: ", "x loadAfter: "}));
}

struct FilterCase {
  const char* name;
  QString search;
  // Identifiers of the rows that stay visible, in the order of treeIn.
  QStringList shown;
};

class RuleDialogFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(RuleDialogFilter, shouldShowTheMatchingRowsOfTreeIn) {
  Editor editor;
  // The list names the mod "Alpha Mod", so "Other Name" is known from the database alone, and the
  // search must reach it too.
  editor.db = testsupport::modDatabase(R"({"1": {"name": "Alpha Mod", "packageId": "alpha.mod"},
      "2": {"name": "Other Name", "packageId": "alpha.mod"}})");
  editor.in(makeMod("alpha.mod", "Alpha Mod"));
  editor.in(makeMod("beta.x", "Bêta ÄÖ"));
  RuleDialog& dialog = editor.open(editor.out(makeMod("m", "Main")));
  dialog.searchIn->setText(GetParam().search);
  QStringList shown;
  // Filtering hides rows and does not remove them, so the loop has to skip the hidden ones itself.
  for (QTreeWidgetItem* row : getQTreeItems({dialog.treeIn}))
    if (!row->isHidden()) shown << getQUserRoleData(row).toString();
  EXPECT_EQ(shown, GetParam().shown);
}

// The name and the identifier are searched as one text without a gap: "Alpha Mod" and "alpha.mod"
// together read "alpha modalpha.mod", which contains "modalpha". Letter case is ignored beyond
// ASCII as well, so "bêta äö" finds "Bêta ÄÖ".
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleDialogFilter,
    testing::Values(FilterCase{"empty", "", {"alpha.mod", "beta.x"}},
                    FilterCase{"letterCase", "ALPHA", {"alpha.mod"}},
                    FilterCase{"nonAsciiCase", "bêta äö", {"beta.x"}},
                    FilterCase{"identifier", "beta.x", {"beta.x"}},
                    FilterCase{"otherName", "other name", {"alpha.mod"}},
                    FilterCase{"identifierIntoName", "modalpha", {"alpha.mod"}},
                    FilterCase{"nothing", "zzz", {}}),
    [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST(RuleDialog, rowsDroppedIntoTreeInAfterASearchShouldStayShown) {
  Editor editor;
  editor.in(makeMod("a", "A"));
  (*editor.rules)["m"]["loadAfter"]["b"] = RulesRecord::object();
  editor.in(makeMod("b", "B"));
  RuleDialog& dialog = editor.open(editor.out(makeMod("m", "Main")));
  // The filter runs when the text changes. A row that arrives later is not tested against "zzz"
  // until the text changes again.
  dialog.searchIn->setText("zzz");
  EXPECT_EQ(rows(dialog.treeIn), (QStringList{"A [hidden]", "B [hidden]"}));
  drop(dialog.treeOut, {rowOf(dialog.treeOut, "b")}, dialog.treeIn, 0);
  // treeIn already had a row for b, which stays hidden. The dropped one is an additional row, so b
  // is listed twice here.
  EXPECT_EQ(rows(dialog.treeIn), (QStringList{"B", "A [hidden]", "B [hidden]"}));
  EXPECT_EQ(rows(dialog.treeOut), (QStringList{"Main*"}));  // never filtered
}

TEST(RuleDialog, showDetailsShouldToggleThePanelTheHeaderAndTwoCommentColumns) {
  Editor editor;
  RuleDialog& dialog = editor.open(editor.out(makeMod("m", "Main")));
  dialog.show();
  // isVisible is false for a child of a window that is not shown, so the states below mean
  // something only once the dialog is up.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto state = [&] {
    const QTreeWidget* c = dialog.commentsTreeWidget;
    return QList<bool>{dialog.frame->isVisible(), c->header()->isVisible(), c->isColumnHidden(0),
                       c->isColumnHidden(1),      c->isColumnHidden(2),     c->isColumnHidden(3)};
  };
  // Columns 0 to 3 are name, identifier, rule type and comment. Without details the identifier and
  // the type are hidden, so name and comment remain.
  EXPECT_EQ(state(), (QList<bool>{false, false, false, true, true, false}));
  QTest::mouseClick(dialog.showDetailsBttn, Qt::LeftButton);
  EXPECT_EQ(state(), (QList<bool>{true, true, false, false, false, false}));
  QTest::mouseClick(dialog.showDetailsBttn, Qt::LeftButton);
  EXPECT_EQ(state(), (QList<bool>{false, false, false, true, true, false}));
}

TEST(RuleDialog, tickingLoadBottomShouldWarnOnceAndUntickingNot) {
  Editor editor;
  RuleDialog& dialog = editor.open(editor.out(makeMod("m", "Main")));
  auto& messages = editor.machine.prompter->messages;
  // click() acts as a user would, toggling the box and emitting the signals that go with it.
  dialog.loadBottomCheckBoxUser->click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].icon, "warning");
  EXPECT_EQ(messages[0].title, "loadBottom is a special rule");
  EXPECT_EQ(messages[0].text,
            "Any loadBottom rule should be discussed in Kolvanix Discord!!! Do not apply it "
            "without approve.");
  EXPECT_TRUE(dialog.loadBottomCheckBoxUser->isChecked());
  dialog.loadBottomCheckBoxUser->click();
  // The count is still the one message from ticking, so unticking has added none.
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_FALSE(dialog.loadBottomCheckBoxUser->isChecked());
}

TEST(RuleDialog, openingWithAStoredLoadBottomShouldWarnOfNothing) {
  Editor editor;
  (*editor.rules)["m"]["loadBottom"]["value"] = true;
  RuleDialog& dialog = editor.open(editor.out(makeMod("m", "Main")));
  // Opening ticks the box as well, but that must not raise the warning that ticking by hand
  // raises.
  EXPECT_TRUE(dialog.loadBottomCheckBoxUser->isChecked());
  EXPECT_TRUE(editor.machine.prompter->messages.empty());
}

TEST(RuleDialog, aDatabaseEntryWithoutPackageIdShouldNotKeepTheEditorClosed) {
  Editor editor;
  // Entry 1 has no packageId and entry 3 has a number as its name. Both are skipped, so a is left
  // with the one name from entry 2.
  editor.db = testsupport::modDatabase(R"({"1": {"name": "Broken"},
      "2": {"name": "Alpha DB", "packageId": "a"}, "3": {"packageId": "a", "name": 7}})");
  editor.in(makeMod("a", "Alpha"));
  // The capture has to exist before open(), because the message is logged while the dialog is
  // built.
  testsupport::LogCapture log;
  RuleDialog& dialog = editor.open(editor.out(makeMod("m", "Main", {"a"})));
  EXPECT_EQ(dialog.names.value("a").name, QStringList{"Alpha DB"});
  EXPECT_EQ(dialog.names.size(), 1);
  EXPECT_EQ(childTexts(rowOf(dialog.treeIn, "a")), QStringList{"Alpha DB"});
  int mentions = 0;
  for (const QString& message : log.messages()) {
    if (message.contains("without a name or packageId")) {
      ++mentions;
      EXPECT_TRUE(message.contains("1") && message.contains("3")) << message.toStdString();
    }
  }
  // Both faulty entries are named in one message, so a database with many of them does not flood
  // the log.
  EXPECT_EQ(mentions, 1);
}

TEST(RuleDialog, theWikiLinkShouldOpenThroughTheLauncher) {
  Editor editor;
  RuleDialog& dialog = editor.open(editor.out(makeMod("m", "Main")));
  // The window may have recorded calls while it started; clearing them leaves what the link
  // causes.
  editor.window.calls.clear();
  emit dialog.label_12->linkActivated(webAddresses::wikiSortingRules);
  EXPECT_EQ(editor.window.calls,
            QStringList{"tryToOpen [" + webAddresses::wikiSortingRules + "] [defaults]"});
}

TEST(RuleDialog, realDragFromTreeInToTreeOutShouldMakeARuleWithAComment) {
  // A drag needs a display of its own. The parent process starts this same test in a child and
  // returns with its result, and the rest of the body runs only there.
  if (!privatedisplay::isChild()) return privatedisplay::runCurrentTestInChild();
  Editor editor;
  editor.in(makeMod("a", "A"));
  editor.in(makeMod("b", "B"));
  RuleDialog& dialog = editor.open(editor.out(makeMod("m", "Main")));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTreeWidgetItem* dragged = rowOf(dialog.treeIn, "b");
  dialog.treeIn->setCurrentItem(dragged);
  const QRect from = dialog.treeIn->visualItemRect(dragged);
  const QRect onto = dialog.treeOut->visualItemRect(dialog.treeOut->topLevelItem(0));

  // The release point lies four pixels below the bottom of the main row, on empty ground, so b is
  // added after it and becomes a load-before rule.
  privatedisplay::dragWithMouse(dialog.treeIn, from.center(), dialog.treeOut,
                                onto.bottomLeft() + QPoint(10, 4));

  // treeIn loses its original row at the end of the drag, so a count of one means that the drop
  // has been completed.
  ASSERT_TRUE(testsupport::waitUntil([&] { return dialog.treeIn->topLevelItemCount() == 1; }));
  EXPECT_EQ(rows(dialog.treeOut), (QStringList{"Main*", "B"}));
  EXPECT_EQ(ids(dialog.treeOut), (QStringList{"m", "b"}));
  expectRuleFlags(dialog.treeOut);
  EXPECT_EQ(comments(dialog), QStringList{"b loadBefore: "});
  EXPECT_EQ(rows(editor.window.listIn), (QStringList{"A", "B"}));
}

// Not run by default: shows the editor with its details for a while, for a
// screenshot taken from outside (--gtest_also_run_disabled_tests under Xvfb).
TEST(RuleDialog, DISABLED_showsTheEditorForAScreenshot) {
  Editor editor;
  editor.db = testsupport::modDatabase(R"({"1": {"name": "Harmony", "packageId": "brrainz.harmony"},
      "2": {"name": "HugsLib", "packageId": "unlimitedhugs.hugslib"},
      "3": {"name": "Hugs Library", "packageId": "unlimitedhugs.hugslib"},
      "4": {"name": "Combat Extended", "packageId": "ceteam.combatextended"}})");
  (*editor.rules)["ui.tweaks"] = RulesRecord::parse(R"({
      "loadAfter": {"unlimitedhugs.hugslib": {"comment": ["settings page needs HugsLib first"]},
                    "zoo.mod": {"comment": ["patches the zoo's tabs"]}},
      "loadBefore": {"old.mod": {"comment": ["old farming overwrites our buttons"]}}})");
  editor.community = std::make_shared<RulesRecord>(RulesRecord::parse(R"({"ui.tweaks": {
      "loadAfter": {"brrainz.harmony": {}}, "loadBefore": {"ceteam.combatextended": {}},
      "loadBottom": {"value": false}}})"));
  editor.in(makeMod("brrainz.harmony", "Harmony"));
  editor.in(makeMod("unlimitedhugs.hugslib", "HugsLib"));
  editor.in(makeMod("lib.other", "Other Library"));
  editor.out(makeMod("zoo.mod", "Zoo Animals"));
  editor.out(makeMod("old.mod", "Old Farming"));
  QTreeWidgetItem* main = editor.out(makeMod("ui.tweaks", "Better UI", {"brrainz.harmony"},
                                             {"ceteam.combatextended"}, {"unlimitedhugs.hugslib"}));
  RuleDialog& dialog = editor.open(main);
  dialog.show();
  QTest::mouseClick(dialog.showDetailsBttn, Qt::LeftButton);
  dialog.move(0, 0);
  // qWait keeps the event loop running for these eight seconds, so the window is really painted
  // while it waits.
  QTest::qWait(8000);
}

}  // namespace

namespace {

// The main mod m with a stamped rule on each side; o, another mod, with a
// stamped rule and load-bottom; a, b and d listed beside them.
class RuleDialogSave : public testing::Test {
 protected:
  // The stamps differ, 100 for m and 90 for o, so that a saved file shows whose stamp was kept and
  // whose was replaced.
  void SetUp() override {
    *editor.rules = RulesRecord::parse(R"({
      "m": {"name": [], "code": [],
            "loadAfter": {"a": {"name": [], "comment": ["fix a"], "sent": 100}},
            "loadBefore": {"d": {"name": [], "comment": ["fix \"d\" \u00e9 "], "sent": 100}}},
      "o": {"name": ["Old"], "code": [], "loadAfter": {},
            "loadBefore": {"m": {"name": [], "comment": ["x"], "sent": 90}},
            "loadBottom": {"value": true, "sent": 90}}})");
    // Saving fills names and codes from here: a gets two names, with its double quotes turned into
    // single ones, and m gets the code 13. b and d have no entry, so their name lists stay empty.
    editor.db = testsupport::modDatabase(R"({"11": {"name": "Alpha \"A\"", "packageId": "a"},
        "12": {"name": "Alpha 2", "packageId": "a"}, "13": {"name": "Main", "packageId": "m"}})");
    for (const char* id : {"a", "b", "d"}) editor.in(makeMod(id, QString(id).toUpper()));
    open();
  }
  // Each call adds one more row for m to the window's list. That does no harm to these tests,
  // because rows with the same identifier count as one mod.
  void open() {
    dialog = &editor.open(editor.out(makeMod("m", "Main")));
    // The dialog is shown so that isVisible can tell a save that closed it from one that was
    // refused.
    dialog->show();
  }
  QTreeWidgetItem* out(const char* id) { return rowOf(dialog->treeOut, id); }
  QTreeWidgetItem* in(const char* id) { return rowOf(dialog->treeIn, id); }
  void type(const char* id, const QString& text) {
    for (QTreeWidgetItem* row : getQTreeItems({dialog->commentsTreeWidget}))
      if (row->text(1) == id) fieldOf(*dialog, row)->setText(text);
  }
  // b dragged in at the top with a comment: a new rule.
  void addB() {
    drop(dialog->treeIn, {in("b")}, dialog->treeOut, 0);
    type("b", "fix b");
  }
  QString path() const { return dialog->customDB; }
  QByteArray file() const { return testsupport::readFileBytes(path()); }
  RulesRecord stored() const { return RulesRecord::parse(file().toStdString()); }
  std::vector<Prompter::Message>& messages() { return editor.machine.prompter->messages; }
  // Expects exactly one message, so a test that calls this twice has to clear the messages in
  // between. It also expects no file, so it holds only until the first successful save.
  void expectRefused() {
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].icon, "critical");
    EXPECT_EQ(messages()[0].title, "Issue occured");
    EXPECT_EQ(messages()[0].text,
              "There are rules without comments or main mod is not in the list.Write comment for "
              "each rule before changes could be applied and/or put main mod into the list.");
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_TRUE(dialog->isVisible());
  }

  Editor editor;
  RuleDialog* dialog = nullptr;
};

// Turns each LF into CRLF. The text must have bare LFs, since an existing CRLF would become CR CR
// LF.
QByteArray crlf(QByteArray text) {
  return text.replace("\n", "\r\n");
}

// The file as expected after addB(). %1 is the stamp of m's old rules and %2 that of o's, and one
// arg() call fills both places of its marker. b is new and has no "sent"; it comes before a
// because it was dropped at the top. The text ends at the brace without a line end.
const char* const kSavedHead = R"({
	"m": {
		"name": ["Main"],
		"code": ["13"],
		"loadAfter": {
			"b": {
				"name": [],
				"comment": ["fix b"]
			},
			"a": {
				"name": ["Alpha 'A'", "Alpha 2"],
				"comment": ["fix a"],
				"sent": %1
			}
		},
		"loadBefore": {
			"d": {
				"name": [],
				"comment": ["fix \"d\" é "],
				"sent": %1
			}
		}
	},
	"o": {
		"name": ["Old"],
		"code": [],
		"loadAfter": {},
		"loadBefore": {
			"m": {
				"name": ["Main"],
				"comment": ["x"],
				"sent": %2
			}
		},
		"loadBottom": {
			"value": true,
			"sent": %2
		}
	}
})";

}  // namespace

TEST_F(RuleDialogSave, aPlainSaveShouldKeepTheStampsOfTheRulesThatHadThem) {
  addB();
  QTest::mouseClick(dialog->saveRulesBttn, Qt::LeftButton);
  EXPECT_TRUE(messages().empty());
  EXPECT_FALSE(dialog->isVisible());
  // No time was given, so the old stamps 100 and 90 come back unchanged.
  EXPECT_EQ(file(), crlf(QString::fromUtf8(kSavedHead).arg(100).arg(90).toUtf8()));
  // Reading the file back shows that the quotes, the accent and the trailing blank of the comment
  // survive, so a comment is not trimmed.
  EXPECT_EQ(stored()["m"]["loadBefore"]["d"]["comment"][0], "fix \"d\" \u00e9 ");
}

TEST_F(RuleDialogSave, aShareShouldStampWhatTheSharedFileHeldAndNoNewRule) {
  addB();
  // The argument is the time of the share. It replaces both 100 and 90, while b stays without a
  // stamp because it was not in the rules when the editor opened.
  dialog->save(29000000);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(file(), crlf(QString::fromUtf8(kSavedHead).arg(29000000).arg(29000000).toUtf8()));
}

TEST_F(RuleDialogSave, aRulePutBackShouldKeepItsStampOnlyOnItsFormerSide) {
  drop(dialog->treeOut, {out("a")}, dialog->treeIn, 0);
  drop(dialog->treeIn, {in("a")}, dialog->treeOut, 0);
  // The rows are now d, a, m. a has returned to the side it came from and keeps its 100, while d
  // has changed from load-before to load-after and is written as a new rule without a stamp.
  drop(dialog->treeOut, {out("d")}, dialog->treeOut, 0);
  type("a", "again a");
  type("d", "now after");
  dialog->save();
  const RulesRecord m = stored()["m"];
  EXPECT_EQ(m["loadAfter"].dump(),
            R"({"d":{"name":[],"comment":["now after"]},"a":{"name":["Alpha 'A'","Alpha 2"],)"
            R"("comment":["again a"],"sent":100}})");
  EXPECT_EQ(m["loadBefore"], RulesRecord::object());
}

TEST_F(RuleDialogSave, removingTheLastRuleShouldLeaveAnEmptyRecord) {
  // o has to go as well, or the record would not be empty after m has lost its rules.
  editor.rules->erase("o");
  // The old dialog is destroyed before the next one opens, so two editors never share the record.
  editor.dialog.reset();
  open();
  drop(dialog->treeOut, {out("a"), out("d")}, dialog->treeIn, 0);
  dialog->save();
  // An entry with neither rules nor loadBottom is dropped whole, so m does not remain as an empty
  // shell.
  EXPECT_EQ(file(), "{}");
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(RuleDialogSave, theLoadBottomBoxShouldCountOnlyWhenTickedAndEnabled) {
  struct Case {
    const char* name;
    bool stored, checked, enabled;
    const char* expected;  // m's entry, or null when it is removed
  };
  const Case cases[] = {
      {"ticked", false, true, true,
       R"({"name":["Main"],"code":["13"],"loadAfter":{},"loadBefore":{},"loadBottom":{"value":true}})"},
      {"stored and kept", true, true, true,
       R"({"name":["Main"],"code":["13"],"loadAfter":{},"loadBefore":{},"loadBottom":{"value":true,"sent":7}})"},
      {"ticked but disabled", false, true, false, nullptr},
      {"stored and unticked", true, false, true, nullptr},
      {"not ticked", false, false, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (*editor.rules)["m"] = RulesRecord::object();
    // The stamp 7 tells a loadBottom that was stored before from one that is newly ticked, which
    // gets none.
    if (c.stored) (*editor.rules)["m"]["loadBottom"] = {{"value", true}, {"sent", 7}};
    editor.dialog.reset();
    open();
    dialog->loadBottomCheckBoxUser->setChecked(c.checked);
    // Stands in for a community loadBottom, which locks the user's box; a locked box does not
    // count even when it is ticked.
    dialog->loadBottomCheckBoxUser->setEnabled(c.enabled);
    dialog->save();
    EXPECT_FALSE(dialog->isVisible());
    const RulesRecord saved = stored();
    if (c.expected) {
      EXPECT_EQ(saved["m"].dump(), c.expected);
    } else {
      EXPECT_FALSE(saved.contains("m"));
    }
    // The entry of another mod must pass through each of these saves with its stamp unchanged.
    EXPECT_EQ(saved["o"]["loadBottom"]["sent"], 90);
  }
}

TEST_F(RuleDialogSave, aRuleWithoutCommentOrNoMainRowShouldBeRefused) {
  addB();
  type("b", "");
  dialog->save();
  expectRefused();

  messages().clear();
  // Blanks count as a comment, so the second refusal is caused by the missing main row alone.
  type("b", "   ");
  drop(dialog->treeOut, {out("m")}, dialog->treeIn, 0);
  dialog->save();
  expectRefused();

  messages().clear();
  // The rows are b, a, d at this point, so index 2 puts the main row back between a and d. Every
  // rule is then on its old side and keeps its comment.
  drop(dialog->treeIn, {in("m")}, dialog->treeOut, 2);
  type("b", "   ");
  dialog->save();
  EXPECT_TRUE(messages().empty());
  // The blanks are stored as typed, in line with the check that accepted them.
  EXPECT_EQ(stored()["m"]["loadAfter"]["b"]["comment"][0], "   ");
}

TEST_F(RuleDialogSave, theRecordShouldComeOutInCodePointOrder) {
  // The last two identifiers tell code point order from QString's own. In UTF-16 the emoji starts
  // with the unit D83D, which sorts before FFFD, but its code point 1F600 comes after it.
  for (const char* id : {"alpha", "a.b", "Zeta", "a", "\U0001F600", "\uFFFD"})
    (*editor.rules)[id] = {{"loadAfter", RulesRecord::object()},
                           {"loadBefore", RulesRecord::object()}};
  dialog->save();
  QStringList keys;
  const RulesRecord saved = stored();
  for (const auto& [key, value] : saved.items()) keys << QString::fromStdString(key);
  EXPECT_EQ(keys, (QStringList{"Zeta", "a", "a.b", "alpha", "m", "o", "\uFFFD", "\U0001F600"}));
  QStringList inUse;
  for (const auto& [key, value] : editor.rules->items()) inUse << QString::fromStdString(key);
  // The record in use is put into the same order as the file, not just the text that is written.
  EXPECT_EQ(keys, inUse);
}

TEST_F(RuleDialogSave, aHandEditedEntryShouldBeWrittenBackAsRead) {
  (*editor.rules)["h"] =
      RulesRecord::parse(R"({"loadAfter": {"a": {"comment": ["c"], "sent": 5}}})");
  // h was added after the dialog took its copy of the rules. The save leaves its stamp at 5
  // instead of 60 and adds no missing sides or codes; the names of a are filled in behind the keys
  // already there.
  dialog->save(60);
  EXPECT_EQ(stored()["h"].dump(),
            R"({"loadAfter":{"a":{"comment":["c"],"sent":5,"name":["Alpha 'A'","Alpha 2"]}}})");
}

TEST_F(RuleDialogSave, aFileThatCantBeWrittenShouldBeToldAndKeepTheEditorOpen) {
  // A folder with something in it now stands where the file should go, so it can be neither
  // written to nor simply replaced.
  ASSERT_TRUE(QDir().mkpath(path() + "/inside"));
  dialog->save();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].icon, "critical");
  EXPECT_TRUE(messages()[0].text.contains(path())) << messages()[0].text.toStdString();
  EXPECT_TRUE(QFileInfo(path()).isDir());
  // The failed save must not have cleared away what was in its place.
  EXPECT_TRUE(QFileInfo::exists(path() + "/inside"));
  EXPECT_TRUE(dialog->isVisible());
}

namespace {

// The share button against the code-hosting and time services on one loopback
// server; the send dialog filled in as a user does.
class RuleDialogSend : public RuleDialogSave {
 protected:
  void SetUp() override {
    // The base has to run first, because it fills the rules and opens the dialog that the share
    // button belongs to.
    RuleDialogSave::SetUp();
    server.route(issuesPath(), testsupport::HttpReply::json(R"({"number": 4})", 201));
    server.route(kTimePath, testsupport::HttpReply::html("29000000"));
    // This text differs from anything the editor would write for these rules, so even a save
    // without changes would be noticed.
    onDisk = editor.settings.writeFile("userCreatedRules.json", "{\r\n\t\"m\": {}\r\n}");
  }
  static QByteArray issuesPath() {
    return "/repos/" + deployment::rulesRepoOwner().toUtf8() + "/vazidirarOduzo/issues";
  }
  // Clicks "Share rules"; the send dialog gets a token typed, then `press`.
  void share(QDialogButtonBox::StandardButton press = QDialogButtonBox::Ok) {
    bool driven = false;
    // The click below does not return while the modal send dialog is open. Its driver is therefore
    // queued first and runs inside that dialog's event loop, which also keeps the captured locals
    // alive.
    QTimer::singleShot(0, dialog, [&] {
      SendDialog* send = nullptr;
      EXPECT_TRUE(testsupport::waitUntil([&] {
        send = qobject_cast<SendDialog*>(QApplication::activeModalWidget());
        return send != nullptr && send->isVisible();
      }));
      // A dialog that never came up has already been reported; going on would use a null pointer.
      if (send == nullptr) return;
      QTest::keyClicks(send->token, "t0k");
      QTest::mouseClick(send->buttonBox->button(press), Qt::LeftButton);
      driven = true;
    });
    QTest::mouseClick(dialog->sendRulesBttn, Qt::LeftButton);
    // Without this a click that opened no dialog could pass unnoticed, since the queued code would
    // not have run.
    EXPECT_TRUE(driven);
  }
  void expectNothingSaved() {
    // The bytes written in SetUp, so this also holds after several failed shares in a row.
    EXPECT_EQ(file(), "{\r\n\t\"m\": {}\r\n}");
    EXPECT_TRUE(dialog->isVisible());
  }

  static constexpr const char* kTimePath = "/time/minutes-since-unix-epoch.php";
  testsupport::HttpServer server;
  // The redirect takes the server's address, so the server must be declared before it. Members are
  // destroyed in reverse, which ends the redirect before the server stops.
  testsupport::ScopedWebRedirect redirect{server.baseUrl()};
  QString onDisk;
};

}  // namespace

TEST_F(RuleDialogSend, aShareWithATimeShouldSaveWithTheStamps) {
  addB();
  share();
  EXPECT_EQ(server.requestCount(issuesPath()), 1);
  EXPECT_FALSE(dialog->isVisible());
  // The number that the time service returned ends up as the stamp, in the same file that a direct
  // save(29000000) gives.
  EXPECT_EQ(file(), crlf(QString::fromUtf8(kSavedHead).arg(29000000).arg(29000000).toUtf8()));
}

TEST_F(RuleDialogSend, cancelARefusalOrNoTimeShouldSaveNothing) {
  addB();
  share(QDialogButtonBox::Cancel);
  EXPECT_EQ(server.requestCount(issuesPath()), 0);
  expectNothingSaved();

  // A new route for the same path replaces the old one, while the request count goes on: 0 after
  // the cancel, 1 after the refusal and 2 at the end.
  server.route(issuesPath(), testsupport::HttpReply::json(R"({"message": "no"})", 401));
  share();
  EXPECT_EQ(server.requestCount(issuesPath()), 1);
  expectNothingSaved();

  server.route(issuesPath(), testsupport::HttpReply::json(R"({"number": 4})", 201));
  // The issue is accepted this time but the time cannot be had. Without a time there is no stamp,
  // so nothing is saved although the rules were sent.
  server.route(kTimePath, testsupport::HttpReply::html("down", 503));
  share();
  EXPECT_EQ(server.requestCount(issuesPath()), 2);
  expectNothingSaved();
}

TEST_F(RuleDialogSend, aTimeWithARuleWithoutCommentShouldLeaveTheFile) {
  // b comes in without a comment, which a save refuses.
  drop(dialog->treeIn, {in("b")}, dialog->treeOut, 0);
  share();
  // The issue goes out before the comments are checked, so the refusal follows a request that has
  // already been made.
  EXPECT_EQ(server.requestCount(issuesPath()), 1);
  ASSERT_FALSE(messages().empty());
  // The last message is the one that matters, as others may have been shown before it.
  EXPECT_EQ(messages().back().title, "Issue occured");
  expectNothingSaved();
}

TEST_F(RuleDialogSend, anUnreadableRulesFileShouldSendNothing) {
  ASSERT_TRUE(QFile::remove(onDisk));
  // No driver is queued here, because the send dialog must not open when the rules file cannot be
  // read.
  QTest::mouseClick(dialog->sendRulesBttn, Qt::LeftButton);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].icon, "critical");
  EXPECT_TRUE(messages()[0].text.contains(onDisk));
  // The window's own checks at its start may reach the server meanwhile.
  EXPECT_EQ(server.requestCount(issuesPath()), 0);
  EXPECT_EQ(server.requestCount(kTimePath), 0);
  EXPECT_FALSE(QFile::exists(onDisk));
  EXPECT_TRUE(dialog->isVisible());
}

namespace {

// The conversion between two files of a temporary folder, over a small database.
class RuleDialogConvert : public testing::Test {
 protected:
  void SetUp() override {
    // Ids 1 and 3 share the package Pkg.A, so their rules have to end up in one entry. Id 9 is
    // known but has no packageId.
    editor.db = testsupport::modDatabase(R"({"1": {"name": "A", "packageId": "Pkg.A"},
        "2": {"name": "B", "packageId": "pkg.b"}, "3": {"name": "A again", "packageId": "Pkg.A"},
        "4": {"name": "C", "packageId": "pkg.c"}, "9": {"name": "No id"}})");
    dialog = &editor.open(editor.out(makeMod("m", "Main")));
    dialog->commDBInput = editor.settings.filePath("rules.xml");
    dialog->commDBOutput = editor.settings.filePath("out/vazidirarOduzo.json");
    QDir().mkpath(editor.settings.filePath("out"));
  }
  // An exception from the conversion passes through to the caller, and the output is then not
  // read.
  QByteArray convert(const QByteArray& xml) {
    editor.settings.writeFile("rules.xml", xml);
    dialog->convertCommDB();
    return testsupport::readFileBytes(dialog->commDBOutput);
  }

  Editor editor;
  RuleDialog* dialog = nullptr;
};

}  // namespace

TEST_F(RuleDialogConvert, shouldTurnWorkshopIdsIntoPackageIdentifiers) {
  struct Case {
    const char* name;
    QByteArray xml;
    QByteArray expected;
  };
  // In the first case both Mod 2 elements merge into pkg.b, which comes first because it is met
  // first; 9x is unknown and left out, and the repeated 4 counts once. Mod 1 gives pkg.b and, once
  // trimmed, pkg.c; Mod 3 adds nothing new to it. The li nested in x is found too, so Pkg.A may
  // load after itself. In the last two cases a Mod without loadAfter or id leaves the whole result
  // empty.
  const Case cases[] = {
      {"two ids of one package, a repeated Mod, an unknown id, a padded li, itself",
       R"(<Rules><Mod id="2"><loadBefore><li>9x</li></loadBefore><loadAfter/></Mod>
          <Mod id="1"><loadBefore><li>2</li><li> 4 </li></loadBefore>
            <loadAfter><x><li>1</li></x></loadAfter></Mod>
          <Mod id="77"><loadBefore><li>2</li></loadBefore><loadAfter/></Mod>
          <Mod id="2"><loadBefore/><loadAfter><li>4</li><li>4</li></loadAfter></Mod>
          <Mod id="3"><loadBefore><li>4</li><li>2</li></loadBefore><loadAfter/></Mod></Rules>)",
       crlf("{\n\t\"pkg.b\": {\n\t\t\"loadBefore\": {},\n\t\t\"loadAfter\": {\n\t\t\t\"pkg.c\": "
            "[]\n\t\t}\n\t},\n\t\"Pkg.A\": {\n\t\t\"loadBefore\": {\n\t\t\t\"pkg.b\": [],\n\t\t\t"
            "\"pkg.c\": []\n\t\t},\n\t\t\"loadAfter\": {\n\t\t\t\"Pkg.A\": []\n\t\t}\n\t}\n}")},
      {"only unknown ids", R"(<Rules><Mod id="55"><loadBefore/><loadAfter/></Mod></Rules>)", "{}"},
      {"one Mod without loadAfter",
       R"(<Rules><Mod id="1"><loadBefore/><loadAfter/></Mod><Mod id="2"><loadBefore/></Mod></Rules>)",
       "{}"},
      {"a Mod without id", R"(<Rules><Mod><loadBefore/><loadAfter/></Mod></Rules>)", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convert(c.xml), c.expected);
  }
}

TEST_F(RuleDialogConvert, aMissingInputShouldWriteAnEmptyRecordAndAnEntryWithoutIdNothing) {
  // rules.xml has not been written yet, so this runs without any input file.
  dialog->convertCommDB();
  EXPECT_EQ(testsupport::readFileBytes(dialog->commDBOutput), "{}");
  // An id that is missing from the database is skipped, but id 9 is there without a packageId, and
  // that ends the conversion with an exception.
  EXPECT_THROW(convert(R"(<Rules><Mod id="9"><loadBefore/><loadAfter/></Mod></Rules>)"),
               std::exception);
  EXPECT_EQ(testsupport::readFileBytes(dialog->commDBOutput), "{}");
  EXPECT_TRUE(dialog->commDBOutput.endsWith("/vazidirarOduzo.json"));
}

namespace {

// Searches submenus depth first. The title of a submenu itself is never a match, and null means
// that no entry has the text.
QAction* entryNamed(const QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (QMenu* sub = action->menu()) {
      if (QAction* found = entryNamed(sub, text)) return found;
    } else if (action->text() == text) {
      return action;
    }
  }
  return nullptr;
}

}  // namespace

TEST(RuleDialogRoad, theListsMenuADragACommentAndSaveShouldReachTheNextSort) {
  if (!privatedisplay::isChild()) return privatedisplay::runCurrentTestInChild();
  WindowMachine machine;
  RecordingWindow window{machine};
  const ModPtr main = makeMod("m", "Main");
  addRow(window.listOut, makeMod("a", "A"));
  // The main mod's row is made current, as a right click would leave it, so that the menu entry
  // opens the editor for m and not for a.
  window.listOut->setCurrentItem(addRow(window.listOut, main));
  // Set at the end of the hook. An assertion that fails in there leaves only the lambda, and this
  // flag then stays false and fails the test below.
  bool closed = false;
  // The hook receives the dialog that the window wants to execute, so the whole session in the
  // editor takes place during trigger() further down.
  window.onExecDialog = [&](QDialog& shown) {
    auto* dialog = qobject_cast<RuleDialog*>(&shown);
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTreeWidgetItem* dragged = rowOf(dialog->treeIn, "a");
    dialog->treeIn->setCurrentItem(dragged);
    const QRect onto = dialog->treeOut->visualItemRect(dialog->treeOut->topLevelItem(0));
    // The release point is one pixel below the top edge of the main row, so the row goes in above
    // it and a becomes a load-after rule.
    privatedisplay::dragWithMouse(dialog->treeIn, dialog->treeIn->visualItemRect(dragged).center(),
                                  dialog->treeOut, onto.topLeft() + QPoint(10, 1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->treeOut->topLevelItemCount() == 2; }));
    ASSERT_EQ(ids(dialog->treeOut), (QStringList{"a", "m"}));
    // a is the only rule, so the first comment row is the one to fill in.
    QLineEdit* field = fieldOf(*dialog, dialog->commentsTreeWidget->topLevelItem(0));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "needs A's defs");
    QTest::mouseClick(dialog->saveRulesBttn, Qt::LeftButton);
    closed = !dialog->isVisible();
  };
  QSignalSpy changed(&window, &Kolvanix::listOutChanged);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(40, 40));
  const std::unique_ptr<QMenu> menu = window.contextMenu(window.listOut, &event);
  ASSERT_TRUE(menu);
  QAction* entry = entryNamed(menu.get(), "Modify and share sorting rule");
  ASSERT_NE(entry, nullptr);
  // This runs the hook above and returns once the editor has been driven and the rules are saved.
  entry->trigger();

  EXPECT_TRUE(closed);
  const QString path = window.settings->settingsFolder() + "/userCreatedRules.json";
  EXPECT_EQ(
      RulesRecord::parse(testsupport::readFileBytes(path).toStdString())["m"]["loadAfter"].dump(),
      R"({"a":{"name":[],"comment":["needs A's defs"]}})");
  // A lower bound, because the window may announce the list more than once.
  EXPECT_GE(changed.count(), 1);
  // The row holds this same mod record, so the new rule has reached the mod in memory, where the
  // next sort finds it without reading the file again.
  EXPECT_TRUE(main->loadAfter.contains("a"));
}
