/*
 * Tests the dialog that lists what can be removed from mod folders and then deletes it. The
 * fixture builds mods on disk and registers them with a recording window; the dialog's constructor
 * scans them, so mods, preferences and progress watchers have to be in place before it is created.
 * Results are read from the tree rows, the header totals, the recorded messages and calls, and the
 * disk itself. Deletion goes on after the click on Strip has returned, so the run tests wait for
 * the dialog to hide before they look at files or reports.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSpacerItem>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/progressBar.h"
#include "dialogs/modsStrippingDialog.h"
#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "setup/modsManager.h"
#include "support/kolvanix_window.h"
#include "support/mod_folder.h"
#include "support/progress_watch.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"
#include "ui_design.h"
#include "ui_modsStrippingDialog.h"
#include "utils/qt_utils.h"
#include "widgets/customQProgressDialog.h"

using testsupport::ModFolderBuilder;
using testsupport::ProgressWatch;
using testsupport::RecordingWindow;
using testsupport::TempDir;
using testsupport::visibleProgressWindow;
using testsupport::WindowMachine;

namespace {

using Files = std::vector<std::pair<QString, QByteArray>>;

// Mods under workshop show up as type Steam and those under local as type Local, which decides
// what Select Steam ticks and whether a strip asks first. The dialogs are locals of the test
// bodies, so they are gone before the window and the folders.
class StrippingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The start-up's game version check writes the version field when it answers.
    for (const auto* worker : {&window.gameVersionThread, &window.thread2})
      if (*worker) (*worker)->wait();
    QCoreApplication::processEvents();
    workshop = dir.makeDir("Steam/steamapps/workshop/content/294100");
    local = dir.makeDir("RimWorld/Mods");
    window.cf->setText(QDir::toNativeSeparators(dir.makeDir("Config")));
    // With English as the game language, other folders under Languages become removable, such as
    // Languages/Russian in the tests below.
    dir.writeFile("Config/Prefs.xml",
                  "<PlayerData><langFolderName>English</langFolderName></PlayerData>");
    // Makes 1.4 the current version, so a folder named 1.3 beside one named 1.4 counts as
    // removable.
    window.gv->setText("1.4.3901 rev59");
    // Both lists are emptied so that the tree shows the test's own mods and nothing the window
    // found at start-up.
    window.rimworld->mods.clear();
    window.rimworld->config.clear();
    machine.prompter->messages.clear();
    window.calls.clear();  // the first fill's own, its date scan's answer included
  }

  // An installed mod with extra files (paths relative to its folder), added to the
  // inactive mods, or to the active ones.
  std::shared_ptr<Mod> addMod(const QString& parent, const QString& folder, const QString& name,
                              const Files& files, bool active = false) {
    ModFolderBuilder builder(parent, folder);
    // The id comes from the folder, so folder Beta gives test.beta. Two mods need different folder
    // names to get different ids.
    builder.name(name).packageId("test." + folder.toLower());
    for (const auto& [path, content] : files) builder.file(path, content);
    // build() comes last because Mod is made from the finished folder; files given to the builder
    // later would not be there. The list and the caller share one object, which lets a test
    // compare a row's record by pointer.
    auto mod = std::make_shared<Mod>(builder.build());
    (active ? window.rimworld->config : window.rimworld->mods).push_back(mod);
    return mod;
  }

  // Gives "title: text" for each message; icon and details are left out and have to be checked on
  // the message itself.
  QStringList messageTexts() const {
    QStringList out;
    for (const auto& m : machine.prompter->messages) out.append(m.title + ": " + m.text);
    return out;
  }

  // Names come in the order shown, by strip size descending. Tests whose mods tie at 0.0 sort the
  // names before comparing.
  static QStringList topNames(const QTreeWidget* tree) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) out.append(tree->topLevelItem(i)->text(0));
    return out;
  }

  WindowMachine machine;
  // Initialised from machine, so it must stay declared after it.
  RecordingWindow window{machine};
  TempDir dir;
  QString workshop, local;
};

// Two empty subclasses give two suite names, so the tests that delete files can be filtered apart
// from the rest.
class StrippingDialog : public StrippingFixture {};
class StrippingRun : public StrippingFixture {};

// ---- Layout ---------------------------------------------------------------

TEST_F(StrippingDialog, setupUiShouldBuildTheCellsTextsAndFocusOrder) {
  // setupUi() runs on a bare QDialog, so the form is checked without the filling that the real
  // dialog's constructor does.
  QDialog dialog;
  Ui_strippingDialog ui;
  ui.setupUi(&dialog);
  EXPECT_EQ(dialog.objectName(), "strippingDialog");
  EXPECT_EQ(dialog.size(), QSize(850, 500));
  EXPECT_EQ(dialog.windowTitle(), "Mods stripping dialog");
  EXPECT_EQ(dialog.layout(), ui.gridLayout);

  const struct {
    QWidget* widget;
    const char* name;
    int row, column, columnSpan;
  } cells[] = {{ui.instructions, "instructions", 0, 0, 12},
               {ui.sizeReductionTree, "sizeReductionTree", 1, 0, 12},
               {ui.selectAllBttn, "selectAllBttn", 2, 0, 1},
               {ui.selectSteamBttn, "selectSteamBttn", 2, 1, 1},
               {ui.label, "label", 2, 9, 1},
               {ui.stripBttn, "stripBttn", 2, 10, 1},
               {ui.cancelBttn, "cancelBttn", 2, 11, 1}};
  for (const auto& c : cells) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.widget->objectName(), c.name);
    int row, column, rowSpan, columnSpan;
    ui.gridLayout->getItemPosition(ui.gridLayout->indexOf(c.widget), &row, &column, &rowSpan,
                                   &columnSpan);
    // Every widget in the table spans one row, hence the fixed 1; only the column span varies.
    EXPECT_EQ(std::make_tuple(row, column, rowSpan, columnSpan),
              std::make_tuple(c.row, c.column, 1, c.columnSpan));
    EXPECT_TRUE(c.widget->toolTip().isEmpty());
  }
  EXPECT_EQ(ui.gridLayout->columnCount(), 12);
  EXPECT_EQ(ui.gridLayout->rowCount(), 3);
  // spacerItem() returns null for a cell that holds a widget, so the assertion has to come before
  // the size checks.
  QSpacerItem* spacer = ui.gridLayout->itemAtPosition(2, 2)->spacerItem();
  ASSERT_NE(spacer, nullptr);
  EXPECT_EQ(spacer->sizeHint(), QSize(40, 20));
  EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
  int row, column, rowSpan, columnSpan;
  ui.gridLayout->getItemPosition(ui.gridLayout->indexOf(spacer), &row, &column, &rowSpan,
                                 &columnSpan);
  // Seven columns from 2 on cover 2 to 8: the spacer fills the gap between Select Steam in column
  // 1 and the warning label in column 9.
  EXPECT_EQ(columnSpan, 7);

  EXPECT_EQ(
      ui.instructions->text(),
      "In this dialog you may choose which mods you want to strip. Mod stripping means that "
      "mods folder size will be reduced. Next approaches will be used:\n1. Folders not needed "
      "for your current game version will be removed (based on LoadFolders.xml file and "
      "your game version)\n2. Some common files and folders will be removed (source, .git, "
      ".vs, etc)");
  // Without word wrap the line breaks written into the text are the only ones.
  EXPECT_FALSE(ui.instructions->wordWrap());
  EXPECT_EQ(ui.label->text(), "WARNING!!! Modders, stripping local mods will delete mod sources!");
  EXPECT_EQ(ui.selectAllBttn->text(), "Select All");
  EXPECT_EQ(ui.selectSteamBttn->text(), "Select Steam");
  EXPECT_EQ(ui.stripBttn->text(), "Strip");
  EXPECT_EQ(ui.cancelBttn->text(), "Cancel");

  QTreeWidget* tree = ui.sizeReductionTree;
  EXPECT_TRUE(tree->alternatingRowColors());
  EXPECT_TRUE(tree->rootIsDecorated());
  EXPECT_TRUE(tree->isSortingEnabled());
  EXPECT_EQ(tree->header()->defaultSectionSize(), 150);
  EXPECT_EQ(tree->selectionMode(), QAbstractItemView::SingleSelection);
  ASSERT_EQ(tree->columnCount(), 5);
  const QStringList headers{"Mod", "Type", "Size, Mb", "Strip, Mb", "Path"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tree->headerItem()->text(i), headers[i]);

  // Created, hence focused, from the tree on; Cancel is the first button.
  QStringList focusOrder;
  QWidget* widget = tree;
  // The do-while form counts the tree itself first and stops when the ring returns to it. Widgets
  // that Tab does not reach are passed over.
  do {
    if (widget->focusPolicy() & Qt::TabFocus) focusOrder.append(widget->objectName());
    widget = widget->nextInFocusChain();
  } while (widget != tree);
  EXPECT_EQ(focusOrder.mid(0, 5), QStringList({"sizeReductionTree", "cancelBttn", "selectAllBttn",
                                               "selectSteamBttn", "stripBttn"}));
}

// ---- Filling --------------------------------------------------------------

TEST_F(StrippingDialog, rowsShouldCarryTheModsTheirSizesAndTheirRemovablePaths) {
  const auto alpha =
      addMod(workshop, "111", "Alpha",
             {{"Source/Main.cs", QByteArray(200000, 's')}, {"Defs/a.xml", QByteArray(1000, 'd')}});
  // An active mod, passed with true: the dialog lists active and inactive mods alike. Its three
  // files are loose in the mod's root and each is removable.
  const auto beta = addMod(local, "Beta", "Beta",
                           {{"a.txt", QByteArray(3500, 'a')},
                            {"b.txt", QByteArray(3500, 'b')},
                            {"c.txt", QByteArray(3500, 'c')}},
                           true);
  const QString longName = "A mod with a name of more than thirty characters";
  const auto gamma = addMod(local, "Gamma", longName, {{"Languages/Russian/x.xml", "r"}});
  // Defs is kept and there is nothing else to remove, so this mod must get no row at all.
  addMod(local, "Clean", "Clean", {{"Defs/keep.xml", "k"}});

  ModsStrippingDialog dialog(&window);
  QTreeWidget* tree = dialog.sizeReductionTree;
  ASSERT_EQ(topNames(tree), QStringList({"Alpha", "Beta", longName}));
  // Column 3 is the strip size, which gives the order above: 0.19, 0.01, then 0.0.
  EXPECT_EQ(tree->header()->sortIndicatorSection(), 3);
  EXPECT_EQ(tree->header()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(tree->columnWidth(0), 250);
  EXPECT_EQ(tree->columnWidth(1), 60);
  EXPECT_EQ(tree->columnWidth(2), 110);
  EXPECT_EQ(tree->columnWidth(3), 150);

  const QTreeWidgetItem* a = tree->topLevelItem(0);
  EXPECT_EQ(a->checkState(0), Qt::Unchecked);
  // Compares pointers: the row has to carry the very Mod object from the window's list, not an
  // equal copy.
  EXPECT_EQ(rowRecordAs<Mod>(a->data(0, Qt::UserRole)), alpha);
  EXPECT_EQ(a->text(1), "Steam");
  EXPECT_EQ(a->data(2, Qt::DisplayRole).toDouble(), 0.19);  // the whole folder, About.xml too
  // 200000 / 1048576 = 0.1907, shown as 0.19. The whole folder, about 1000 bytes larger, rounds to
  // the same figure.
  EXPECT_EQ(a->data(3, Qt::DisplayRole).toDouble(), 0.19);
  EXPECT_EQ(a->text(4), alpha->path);
  ASSERT_EQ(a->childCount(), 1);
  const QTreeWidgetItem* source = a->child(0);
  EXPECT_EQ(source->text(0), "Folder");
  EXPECT_EQ(source->text(4), "Source");
  // No check state is stored at all, which is what keeps a check box off the path rows; an
  // unchecked state would draw one.
  EXPECT_FALSE(source->data(0, Qt::CheckStateRole).isValid());
  const auto dummy = rowRecordAs<DummyMod>(source->data(0, Qt::UserRole));
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(dummy->path, QDir::toNativeSeparators(alpha->path + "/Source"));
  // The removable paths hang on the strip column of the mod row with their sizes in bytes.
  // Rounding affects the displayed number alone.
  const auto map = a->data(3, Qt::UserRole).value<std::shared_ptr<stripping::RemovalMap>>();
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->size(), 1);
  EXPECT_EQ(map->entries()[0], stripping::RemovalMap::Entry(dummy->path, 200000));

  // Three files of 3,500 bytes: nothing each, a hundredth together.
  const QTreeWidgetItem* b = tree->topLevelItem(1);
  EXPECT_EQ(b->text(1), "Local");
  // The bytes are added before rounding: 10500 / 1048576 = 0.01. Each file alone is 0.0033 and
  // shows 0.0, so adding the children's figures would give nothing.
  EXPECT_EQ(b->data(3, Qt::DisplayRole).toDouble(), 0.01);
  ASSERT_EQ(b->childCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b->child(i)->text(0), "File");
    EXPECT_EQ(b->child(i)->data(3, Qt::DisplayRole).toDouble(), 0.0);
  }

  const QTreeWidgetItem* g = tree->topLevelItem(2);
  EXPECT_EQ(rowRecordAs<Mod>(g->data(0, Qt::UserRole)), gamma);
  ASSERT_EQ(g->childCount(), 1);
  EXPECT_EQ(g->child(0)->text(4), QDir::toNativeSeparators("Languages/Russian"));
  EXPECT_EQ(g->data(3, Qt::DisplayRole).toDouble(), 0.0);
  EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());

  // The header adds the figures the rows show: 0.19 + 0.01 + 0.0 = 0.2.
  EXPECT_EQ(tree->headerItem()->text(2), "Size (0.2 Mb)");
  EXPECT_EQ(tree->headerItem()->text(3), "Strip (0 / 0.2 Mb)");
  EXPECT_EQ(visibleProgressWindow(), nullptr);
  EXPECT_TRUE(messageTexts().isEmpty());
}

TEST_F(StrippingDialog, fillingShouldReadTheGameVersionFromTheWindow) {
  addMod(local, "Versions", "Versions",
         {{"1.3/Defs/a.xml", QByteArray(100, 'a')}, {"1.4/Defs/b.xml", QByteArray(100, 'b')}});
  ModsStrippingDialog dialog(&window);
  ASSERT_EQ(dialog.sizeReductionTree->topLevelItemCount(), 1) << window.gv->text().toStdString();
  const QTreeWidgetItem* row = dialog.sizeReductionTree->topLevelItem(0);
  ASSERT_EQ(row->childCount(), 1);
  EXPECT_EQ(row->child(0)->text(0), "Folder");
  EXPECT_EQ(row->child(0)->text(4), "1.3");
}

TEST_F(StrippingDialog, fillingShouldPassOverInvalidModsAndShowEachModBeforeTheLast) {
  addMod(local, "First", "First", {{"x.txt", "x"}});
  // Built without addMod(), as it needs a folder with no About data. It stands between two valid
  // mods, so the scan has to carry on past it.
  ModFolderBuilder(local, "Broken").withoutAbout().file("y.txt", "y").build();
  window.rimworld->mods.push_back(std::make_shared<Mod>(local + "/Broken"));
  addMod(local, "Last", "Last", {{"z.txt", "z"}});

  // Must exist before the dialog, whose constructor does the whole scan.
  ProgressWatch watch;
  ModsStrippingDialog dialog(&window);
  QStringList names = topNames(dialog.sizeReductionTree);
  // Both strip sizes are one byte and show as 0.0, so their order in the tree is not checked.
  names.sort();
  EXPECT_EQ(names, QStringList({"First", "Last"}));
  // The last mod is examined under the label of the one before it.
  const QString checking = "Checking mod folders...\n";
  // Three mods give the values 1, 2 and 3, the broken one included under the name UNKNOWN. Value 3
  // still has the previous label, so the name Last is not expected.
  const std::vector<std::pair<int, QString>> expected = {
      {1, checking + "First"}, {2, checking + "UNKNOWN"}, {3, checking + "UNKNOWN"}};
  // Guards the range below, which reads the first three entries; more steps than that are allowed.
  ASSERT_GE(watch.seen.size(), expected.size());
  EXPECT_EQ(std::vector(watch.seen.begin(), watch.seen.begin() + 3), expected);
}

TEST_F(StrippingDialog, escapeOnTheProgressWindowShouldKeepTheModsExaminedSoFar) {
  for (const char* name : {"One", "Two", "Three"})
    addMod(local, name, name, {{"x.txt", QByteArray(10, 'x')}});
  ProgressWatch watch;
  bool pressed = false;
  watch.onStep = [&](CustomQProgressDialog* progress) {
    // Value 1 means that the first mod is done. The flag sends the key once, even if the callback
    // sees value 1 again while the key is being handled.
    if (progress->value() == 1 && !pressed) {
      pressed = true;
      QTest::keyClick(progress, Qt::Key_Escape);
    }
  };
  ModsStrippingDialog dialog(&window);
  EXPECT_TRUE(pressed);
  // The mod already examined keeps its row; Two and Three are never reached.
  EXPECT_EQ(topNames(dialog.sizeReductionTree), QStringList({"One"}));
  EXPECT_EQ(dialog.sizeReductionTree->headerItem()->text(3), "Strip (0 / 0.0 Mb)");
  EXPECT_EQ(visibleProgressWindow(), nullptr);
}

TEST_F(StrippingDialog, noModsShouldCloseTheProgressWindowAndShowZeroTotals) {
  ModsStrippingDialog dialog(&window);
  EXPECT_EQ(visibleProgressWindow(), nullptr);
  EXPECT_EQ(dialog.sizeReductionTree->topLevelItemCount(), 0);
  // An empty sum prints as "0", while a sum over rows that come to nothing prints as "0.0". The
  // same difference tells "nothing checked" from "checked, but tiny" in the strip total.
  EXPECT_EQ(dialog.sizeReductionTree->headerItem()->text(2), "Size (0 Mb)");
  EXPECT_EQ(dialog.sizeReductionTree->headerItem()->text(3), "Strip (0 / 0 Mb)");
  // With no rows there is nothing to tick, and both calls must leave the totals alone.
  dialog.selectAll();
  dialog.selectSteam();
  EXPECT_EQ(dialog.sizeReductionTree->headerItem()->text(3), "Strip (0 / 0 Mb)");
}

TEST_F(StrippingDialog, anUnreadableModShouldBeLeftOutAndNamedOnce) {
  addMod(local, "Good", "Good", {{"x.txt", "x"}});
  // Apart from the link, this mod has just what the builder writes by default, so the link is the
  // one reason for leaving it out.
  const auto bad = addMod(local, "Looped", "Looped", {});
  // A link to itself: its status can't be read.
  ASSERT_TRUE(QFile::link(bad->path + "/loop", bad->path + "/loop"));
  ModsStrippingDialog dialog(&window);
  EXPECT_EQ(topNames(dialog.sizeReductionTree), QStringList({"Good"}));
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].icon, "warning");
  EXPECT_EQ(machine.prompter->messages[0].text,
            "These mods could not be read and are not listed:\nLooped");
  EXPECT_TRUE(machine.prompter->messages[0].details.isEmpty());
}

TEST_F(StrippingDialog, anUnreadablePrefsFileShouldKeepEnglishAloneAndSaySoOnce) {
  QFile::remove(dir.filePath("Config/Prefs.xml"));
  addMod(local, "Langs", "Langs",
         {{"Languages/English/a.xml", "e"}, {"Languages/German/a.xml", "g"}});
  ModsStrippingDialog dialog(&window);
  // Language names are held in lower case, although the folder is called English.
  EXPECT_EQ(dialog.active_languages, QStringList({"english"}));
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_TRUE(machine.prompter->messages[0].text.contains(
      QDir::toNativeSeparators(dir.filePath("Config/Prefs.xml"))));
  EXPECT_TRUE(machine.prompter->messages[0].text.contains("Only English translations are kept"));
  ASSERT_EQ(dialog.sizeReductionTree->topLevelItemCount(), 1);
  EXPECT_EQ(dialog.sizeReductionTree->topLevelItem(0)->child(0)->text(4),
            QDir::toNativeSeparators("Languages/German"));
}

// ---- Totals and selection -------------------------------------------------

TEST_F(StrippingDialog, headerTotalsShouldAddTheRowsAsTheyAreShown) {
  ModsStrippingDialog dialog(&window);
  // Makes a row by hand in the tree's column order. The sizes go in as numbers under DisplayRole,
  // not as text, so that they can be sorted and added by value.
  const auto row = [](double size, double strip) {
    auto* item = new QTreeWidgetItem(QStringList{"m", "Local", "", "", "p"});
    item->setCheckState(0, Qt::Unchecked);
    item->setData(2, Qt::DisplayRole, size);
    item->setData(3, Qt::DisplayRole, strip);
    return item;
  };
  QTreeWidgetItem* first = row(10.5, 1.5);
  QTreeWidgetItem* second = row(1.5, 2.25);
  dialog.addModRows({first, second});
  QTreeWidgetItem* header = dialog.sizeReductionTree->headerItem();
  // 10.5 + 1.5 = 12.0 and 1.5 + 2.25 = 3.75. Nothing is checked yet, so the first strip figure is
  // a plain 0.
  EXPECT_EQ(header->text(2), "Size (12.0 Mb)");
  EXPECT_EQ(header->text(3), "Strip (0 / 3.75 Mb)");
  // The header is read straight after the state changes: ticking a row has to update the totals
  // without a further call.
  first->setCheckState(0, Qt::Checked);
  EXPECT_EQ(header->text(3), "Strip (1.5 / 3.75 Mb)");
  second->setCheckState(0, Qt::Checked);
  EXPECT_EQ(header->text(3), "Strip (3.75 / 3.75 Mb)");

  // In doubles 0.1 + 0.2 is 0.30000000000000004, so this fails unless the total is rounded before
  // it is printed.
  ModsStrippingDialog tenths(&window);
  QTreeWidgetItem* a = row(0, 0.1);
  QTreeWidgetItem* b = row(0, 0.2);
  tenths.addModRows({a, b});
  tenths.selectAll();
  EXPECT_EQ(tenths.sizeReductionTree->headerItem()->text(3), "Strip (0.3 / 0.3 Mb)");
}

TEST_F(StrippingDialog, selectAllAndSelectSteamShouldSetTheModRowsOnly) {
  addMod(workshop, "1", "Steam one", {{"a.txt", "a"}});
  addMod(workshop, "2", "Steam two", {{"a.txt", "a"}});
  addMod(local, "L", "Local one", {{"a.txt", "a"}});
  ModsStrippingDialog dialog(&window);
  QTreeWidget* tree = dialog.sizeReductionTree;
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  // The three mods tie on strip size, so the states are sorted by name to make the comparison
  // independent of row order.
  const auto states = [&] {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      out.append(tree->topLevelItem(i)->text(0) + "=" +
                 (tree->topLevelItem(i)->checkState(0) == Qt::Checked ? "on" : "off"));
    out.sort();
    return out;
  };
  QTreeWidgetItem* localRow = tree->findItems("Local one", Qt::MatchExactly, 0).value(0);
  ASSERT_NE(localRow, nullptr);
  localRow->setCheckState(0, Qt::Checked);
  // Select Steam sets a fixed state: it ticks the Steam rows and clears the local one ticked just
  // before. The second press changes nothing.
  QTest::mouseClick(dialog.selectSteamBttn, Qt::LeftButton);
  EXPECT_EQ(states(), QStringList({"Local one=off", "Steam one=on", "Steam two=on"}));
  QTest::mouseClick(dialog.selectSteamBttn, Qt::LeftButton);
  EXPECT_EQ(states(), QStringList({"Local one=off", "Steam one=on", "Steam two=on"}));
  // Select All works as a toggle: with a row still off it ticks them all, and with all of them on,
  // the next press clears them.
  QTest::mouseClick(dialog.selectAllBttn, Qt::LeftButton);
  EXPECT_EQ(states(), QStringList({"Local one=on", "Steam one=on", "Steam two=on"}));
  EXPECT_EQ(tree->headerItem()->text(3), "Strip (0.0 / 0.0 Mb)");
  QTest::mouseClick(dialog.selectAllBttn, Qt::LeftButton);
  EXPECT_EQ(states(), QStringList({"Local one=off", "Steam one=off", "Steam two=off"}));
  EXPECT_EQ(tree->headerItem()->text(3), "Strip (0 / 0.0 Mb)");
  // Ticking mod rows must not write a state into their children, as that alone would give the path
  // rows a check box.
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(tree->topLevelItem(i)->child(0)->data(0, Qt::CheckStateRole).isValid());
}

// ---- Context menu and keys -------------------------------------------------

TEST_F(StrippingDialog, openFolderShouldReachTheWindowByRightClickAndByTheMenuKey) {
  const auto mod = addMod(local, "Folder", "Folder mod", {{"Source/a.cs", "c"}});
  ModsStrippingDialog dialog(&window);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTreeWidget* tree = dialog.sizeReductionTree;
  QTreeWidgetItem* row = tree->topLevelItem(0);
  ASSERT_NE(row, nullptr);
  const QPoint at = tree->visualItemRect(row).center();

  QStringList entries;
  // The menu runs its own event loop inside sendEvent(), so the code that uses it is queued first.
  // Closing it ends that loop. The assertion leaves just the lambda, not the test.
  QTimer::singleShot(0, [&entries] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) entries.append(action->text());
    menu->actions().value(0)->trigger();
    menu->close();
  });
  QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
  QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
  // The context-menu event is sent by hand after the click, with the position both in the
  // viewport's coordinates and on the screen.
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
  QApplication::sendEvent(tree->viewport(), &click);
  EXPECT_EQ(entries, QStringList({"Open folder"}));
  // Two calls in this order: the window is first given the tree by name, then asked to open the
  // folder of the chosen row.
  EXPECT_EQ(window.calls,
            QStringList({"openModFolder [sizeReductionTree]", "openFolder [" + mod->path + "]"}));

  // The path row of a folder, by the keyboard's menu key.
  window.calls.clear();
  // The child needs an expanded parent to have a place on screen; visualItemRect() is used on it
  // below.
  row->setExpanded(true);
  tree->setCurrentItem(row->child(0));
  tree->setFocus();
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    menu->actions().value(0)->trigger();
    menu->close();
  });
  // The platform turns the menu key into a keyboard context-menu request for the
  // focused widget; QTest's key events don't pass through it.
  QTest::keyClick(tree, Qt::Key_Menu);
  QContextMenuEvent key(QContextMenuEvent::Keyboard, tree->visualItemRect(row->child(0)).center(),
                        QCursor::pos());
  // The keyboard request goes to the focused tree rather than its viewport, and it has to act on
  // the current row, here the Source folder and not the mod.
  QApplication::sendEvent(tree, &key);
  EXPECT_EQ(window.calls,
            QStringList({"openModFolder [sizeReductionTree]",
                         "openFolder [" + QDir::toNativeSeparators(mod->path + "/Source") + "]"}));
  // Other events of the tree go on as usual: a click on the check box checks.
  window.calls.clear();
  // Up moves from the path row to the mod row above it and must not open a folder.
  QTest::keyClick(tree, Qt::Key_Up);
  EXPECT_EQ(tree->currentItem(), row);
  EXPECT_TRUE(window.calls.isEmpty());
}

TEST_F(StrippingDialog, enterShouldCloseTheDialogThroughCancel) {
  addMod(local, "M", "M", {{"x.txt", "x"}});
  ModsStrippingDialog dialog(&window);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The key goes to the tree, not to a button. Return passes on to the dialog's default button,
  // which is Cancel, so pressing Enter in the list closes the dialog instead of stripping.
  dialog.sizeReductionTree->setFocus();
  EXPECT_TRUE(dialog.cancelBttn->isDefault());
  QTest::keyClick(dialog.sizeReductionTree, Qt::Key_Return);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// ---- The run ---------------------------------------------------------------

// Holds the worker before its first deletion until the test lets it go.
class HeldDialog : public ModsStrippingDialog {
 public:
  using ModsStrippingDialog::ModsStrippingDialog;
  // started tells the test that the run has reached this point; go then blocks until the test
  // releases it. A test that starts a run and never releases go would leave it stuck here.
  void handleDeletion(const std::vector<Target>& paths) override {
    started.release();
    go.acquire();
    ModsStrippingDialog::handleDeletion(paths);
  }
  // Both start with no permits, so the first acquire() on either waits for a release() from the
  // other side.
  QSemaphore started, go;
};

TEST_F(StrippingRun, nothingCheckedShouldReportZeroAndClose) {
  addMod(local, "M", "M", {{"x.txt", "x"}});
  ModsStrippingDialog dialog(&window);
  dialog.show();
  QTest::mouseClick(dialog.stripBttn, Qt::LeftButton);
  // The click returns before the dialog closes, so the test keeps waiting until it is hidden.
  ASSERT_TRUE(testsupport::waitUntil([&] { return !dialog.isVisible(); }));
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  const auto& report = machine.prompter->messages[0];
  EXPECT_EQ(report.icon, "information");
  EXPECT_EQ(report.title, "Stripping reuslts");
  // A run with nothing ticked is still a run: it reports a sum of 0.0, asks no question and leaves
  // the file in place.
  EXPECT_EQ(report.text, "Mod stripping free 0.0 MB of drives space.");
  EXPECT_TRUE(report.details.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(local + "/M/x.txt"));
}

TEST_F(StrippingRun, workshopModsShouldGoWithoutAQuestion) {
  const auto mod =
      addMod(workshop, "5", "Workshop", {{"Source/big.bin", QByteArray(1572864, 'b')}});
  ModsStrippingDialog dialog(&window);
  dialog.show();
  dialog.selectSteam();
  QTest::mouseClick(dialog.stripBttn, Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !dialog.isVisible(); }));
  // 1572864 bytes are 1.5 x 1048576. The report being the only message proves that no question
  // came before it.
  EXPECT_EQ(messageTexts(),
            QStringList({"Stripping reuslts: Mod stripping free 1.5 MB of drives space."}));
  EXPECT_FALSE(QFileInfo::exists(mod->path + "/Source"));
  EXPECT_TRUE(QFileInfo::exists(mod->path + "/About/About.xml"));
}

TEST_F(StrippingRun, localModsShouldBeNamedInTheQuestionAndCancelShouldKeepEverything) {
  addMod(local, "B", "Bravo", {{"x.txt", QByteArray(200000, 'x')}});
  addMod(local, "A", "Alpha", {{"x.txt", QByteArray(100000, 'x')}});
  addMod(workshop, "9", "Steam", {{"x.txt", QByteArray(50000, 'x')}});
  ModsStrippingDialog dialog(&window);
  dialog.show();
  // The sizes 200000, 100000 and 50000 fix the row order, so the indices 0, 1 and 2 used below are
  // Bravo, Alpha and Steam.
  ASSERT_EQ(topNames(dialog.sizeReductionTree), QStringList({"Bravo", "Alpha", "Steam"}));

  // One local mod among the checked ones; the answer Cancel.
  dialog.sizeReductionTree->topLevelItem(1)->setCheckState(0, Qt::Checked);
  dialog.sizeReductionTree->topLevelItem(2)->setCheckState(0, Qt::Checked);
  // Queues the reply that stands for Cancel in the question to come.
  machine.prompter->answers = {1};
  QTest::mouseClick(dialog.stripBttn, Qt::LeftButton);
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  // Refers into the message list, so it must not be used once that list is cleared for the second
  // round.
  const auto& question = machine.prompter->messages[0];
  EXPECT_EQ(question.icon, "warning");
  EXPECT_EQ(question.title, "Are you sure?");
  EXPECT_EQ(question.text,
            "There are LOCAL mods selected, stripping will delete SOURCES in there folders. Are "
            "you sure?");
  // Steam is ticked as well but is not named, since the question concerns local mods alone.
  EXPECT_EQ(question.details, "Local mods selected:\n\nAlpha\n");
  EXPECT_TRUE(question.question);
  EXPECT_FALSE(question.richText);
  EXPECT_EQ(question.ok, "Delete");
  EXPECT_EQ(question.cancel, "Cancel");
  // Gives a run started by mistake time to show itself before the checks that nothing happened.
  QTest::qWait(50);
  EXPECT_TRUE(dialog.isVisible());
  // Cancel has to come back before a progress window is made, and the ticks must survive so that
  // the user can try again.
  EXPECT_EQ(dialog.progress, nullptr);
  EXPECT_EQ(dialog.sizeReductionTree->topLevelItem(1)->checkState(0), Qt::Checked);
  EXPECT_EQ(dialog.sizeReductionTree->topLevelItem(2)->checkState(0), Qt::Checked);
  EXPECT_TRUE(QFileInfo::exists(local + "/A/x.txt"));
  EXPECT_TRUE(QFileInfo::exists(workshop + "/9/x.txt"));

  // Several local mods, in row order; the answer Delete.
  dialog.sizeReductionTree->topLevelItem(0)->setCheckState(0, Qt::Checked);
  // No reply is queued this time, and the run goes ahead. Two messages are expected: the question,
  // then the report.
  machine.prompter->messages.clear();
  QTest::mouseClick(dialog.stripBttn, Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !dialog.isVisible(); }));
  ASSERT_EQ(machine.prompter->messages.size(), 2u);
  EXPECT_EQ(machine.prompter->messages[0].details, "Local mods selected:\n\nBravo\nAlpha\n");
  // All three mods are ticked now: 350000 / 1048576 = 0.3338, shown as 0.33.
  EXPECT_EQ(machine.prompter->messages[1].text, "Mod stripping free 0.33 MB of drives space.");
  for (const QString& path : {local + "/A/x.txt", local + "/B/x.txt", workshop + "/9/x.txt"})
    EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
}

TEST_F(StrippingRun, deletionShouldRemoveLinksNotTargetsAndRefusePathsNowBehindALink) {
  const QString target = dir.writeFile("outside/keep.txt", QByteArray(100, 'k'));
  const auto mod = addMod(workshop, "7", "Mixed",
                          {{"Source/big.bin", QByteArray(1572864, 'b')},
                           {"Languages/Russian/r.xml", QByteArray(1048576, 'r')},
                           {"Languages/English/e.xml", "e"}});
  ASSERT_TRUE(QFile::link(target, mod->path + "/notes-link.txt"));
  ModsStrippingDialog dialog(&window);
  dialog.show();
  // The three rows are Source, Languages/Russian and the link; English is the active language and
  // stays.
  ASSERT_EQ(dialog.sizeReductionTree->topLevelItem(0)->childCount(), 3);

  // After the filling the languages folder becomes a link to a copy elsewhere: what
  // the row names now lies outside the mod.
  const QString moved = dir.filePath("moved-languages");
  // The rows were filled before this swap, so the path they hold still resolves, but through a
  // link to files outside the mod. The deletion has to check again instead of relying on the scan.
  ASSERT_TRUE(QDir().rename(mod->path + "/Languages", moved));
  ASSERT_TRUE(QFile::link(moved, mod->path + "/Languages"));

  dialog.selectAll();
  QTest::mouseClick(dialog.stripBttn, Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !dialog.isVisible(); }));
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  const auto& report = machine.prompter->messages[0];
  // Source alone makes 1.5 MB. Counting the refused Russian folder, another 1048576 bytes, would
  // give 2.5.
  EXPECT_EQ(report.text, "Mod stripping free 1.5 MB of drives space.");
  EXPECT_EQ(report.details, "These paths could not be removed:\n" +
                                QDir::toNativeSeparators(mod->path + "/Languages/Russian"));
  EXPECT_FALSE(QFileInfo::exists(mod->path + "/Source"));
  // isSymLink() looks at the link itself, while exists() would follow it to the target.
  EXPECT_FALSE(QFileInfo(mod->path + "/notes-link.txt").isSymLink());
  EXPECT_TRUE(QFileInfo::exists(target));
  EXPECT_TRUE(QFileInfo::exists(moved + "/Russian/r.xml"));
}

TEST_F(StrippingRun, aRunningStripShouldIgnoreStripAndCloseAndStepBeforeItsReport) {
  addMod(workshop, "3", "Held", {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
  HeldDialog dialog(&window);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QStringList events;
  // With &dialog as context the lambda runs in the dialog's thread, so the list needs no lock.
  // Each entry records how many reports existed at that moment, which shows whether a step came
  // after the report.
  QObject::connect(&dialog, &ModsStrippingDialog::updateProgress, &dialog,
                   [&](const QString& name) {
                     events.append("step " + name + " reports " +
                                   QString::number(machine.prompter->messages.size()));
                   });
  dialog.selectAll();
  QTest::mouseClick(dialog.stripBttn, Qt::LeftButton);
  // Waits up to five seconds for the worker to reach its hold, so a run that never starts fails
  // the test instead of hanging it.
  ASSERT_TRUE(dialog.started.tryAcquire(1, 5000));
  EXPECT_FALSE(dialog.stripBttn->isEnabled());
  // Escape, the Cancel button and close() are three separate ways out, and all of them must be
  // ignored while the run is held.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  QTest::mouseClick(dialog.cancelBttn, Qt::LeftButton);
  dialog.close();
  QTest::qWait(20);
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_NE(dialog.progress, nullptr);
  EXPECT_EQ(dialog.progress->progress->windowTitle(), "Processing...");
  // One step for each path to delete: three loose files, so three.
  EXPECT_EQ(dialog.progress->progress->maximum(), 3);

  dialog.go.release();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !dialog.isVisible(); }));
  // Sorted because the order in which the files are deleted is not what is being checked.
  events.sort();
  EXPECT_EQ(events,
            QStringList({"step a.txt reports 0", "step b.txt reports 0", "step c.txt reports 0"}));
  EXPECT_EQ(dialog.progress->currentVal, 3);
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].title, "Stripping reuslts");
}

}  // namespace
