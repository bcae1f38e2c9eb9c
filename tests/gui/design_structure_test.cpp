// The widget tree of the main window form: which objects exist, of which class, where each
// one sits, and how the layouts are set up.
#include <QAbstractItemView>
#include <QBoxLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QMap>
#include <QMenuBar>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include <map>
#include <vector>

#include "form_window.h"

namespace formtest {
namespace {

// Groups object names under the class they must have. The class name does two jobs: it is compared
// with what classOf() reports for the object, and it decides whether the names count as grids,
// boxes or widgets.
struct ClassMembers {
  const char* className;
  std::vector<const char*> names;
};

// Every object of the form that carries a name, by class.
const std::vector<ClassMembers> kMembers = {
    {"QWidget",
     {"centralwidget", "tab", "tab_2", "scrollAreaWidgetContents_3", "localCopiesTab", "tab_4",
      "webHolder", "tab_3", "tab_5"}},
    {"QFrame",
     {"hiddenButtonsFrame", "frame", "line_2", "line_3", "frame_2", "line", "frame_7", "frame_3",
      "issuesFrame", "frame_6", "frame_4", "frame_5", "frame_8", "line_4", "frame_9", "frame_10"}},
    {"QPushButton",
     {"settingsBttn2",
      "gfBttn2",
      "cfBttn2",
      "smBttn2",
      "lmBttn2",
      "expBttn2",
      "wikiBttn2",
      "cfBttn",
      "autoPathsBttn",
      "lmBttn",
      "wikiBttn",
      "smBttn",
      "settingsBttn",
      "expBttn",
      "gfBttn",
      "loadListBttn",
      "sortBttn",
      "integrityBttn",
      "compressTexturesBttn",
      "packCfgBttn",
      "mergeModsBttn",
      "clipboardBttn",
      "donateBttn",
      "shareBttn",
      "clearBttn",
      "restoreBttn",
      "stripBttn",
      "logAnalyzerBttn",
      "loadSaveBttn",
      "saveListBttn",
      "runBttn",
      "runPackBttn",
      "installPackBttn",
      "uninstallPackBttn",
      "lcSelectInactiveBttn",
      "lcSelectActiveBttn",
      "lcOutdatedBttn",
      "lcDeselectAllBttn",
      "lcHasCopiesBttn",
      "lcCreateLocalBttn",
      "lcDeleteLocalBttn",
      "setupSteamCmd",
      "checkModsUpdates",
      "downloadBttn",
      "addToDownloadListBttn",
      "forwPageBttn",
      "urlBttn",
      "prevPageBttn",
      "homePageBttn",
      "fileSearchStartBttn",
      "fileSearchStopBttn"}},
    {"CustomQPushButton", {"changeSM", "changeGF", "changeCF", "updatesBttn", "saveBttn"}},
    {"CustomQLineEdit", {"gf", "sm", "gv", "cf", "lm"}},
    {"QLineEdit",
     {"searchIn", "searchOut", "lcFilterLineEdit", "urlBar", "fileSearchPathFilter",
      "fileSearchLine"}},
    {"QCheckBox",
     {"changeThemeBox", "minimizeBox", "filterInModsBox", "filterOutModsBox", "lc_checked",
      "ignoreDateStampsBox", "fileSearchCase", "skipTranslationsCheck", "xmlOnlyBox"}},
    {"QComboBox", {"fontSizeComboBox", "packSettingsCombo", "lcFilterCombo", "fileSearchSettings"}},
    {"CustomQComboBox", {"listInCombo", "listOutCombo"}},
    {"QLabel", {"label_14",         "label_12",        "label_2",
                "modAuthorsLbl",    "label",           "label_8",
                "modNameLbl",       "packageIdLbl",    "label_10",
                "modPathLbl",       "imageLabel",      "placeholderLbl_3",
                "placeholderLbl_4", "countOutLbl",     "filterOutIconLbl",
                "slOutIconLbl",     "warningLblText",  "errorsLbl",
                "warningLbl",       "errorsLblText",   "placeholderLbl_1",
                "placeholderLbl_2", "countInLbl",      "filterInIconLbl",
                "slInIconLbl",      "label_13",        "label_7",
                "label_4",          "label_3",         "label_6",
                "label_5",          "packStatuLabel",  "imageLabel2",
                "label_15",         "lcDiffPackageId", "label_16",
                "lcSteamPath",      "lcLocalPath",     "lcDiffPaths",
                "lcIssuesLbl",      "lcIssuesText",    "label_17",
                "label_9",          "label_11"}},
    {"QSplitter", {"splitter", "splitter_2"}},
    {"QTabWidget", {"tabWidget"}},
    {"QTextEdit", {"textEdit", "textEdit_2"}},
    {"CustomQTreeWidget", {"listIn", "listOut", "localCopiesTree"}},
    {"QTreeWidget", {"updatesTree", "fileSearchTree"}},
    {"QListWidget", {"modPackContent", "modPackList", "modsDownloadList"}},
    {"QScrollArea", {"scrollAreaModPacks"}},
    {"QGroupBox", {"groupBox_3", "lcIssuesGroup", "groupBox", "groupBox_2"}},
    {"QProgressBar", {"localCopiesBar", "updateLogBar", "fileSearchProgressBar"}},
    {"QStatusBar", {"statusBar"}},
    {"QGridLayout",
     {"gridLayout",    "gridLayout_20", "gridLayout_2",  "gridLayout_14", "gridLayout_13",
      "gridLayout_4",  "gridLayout_5",  "gridLayout_10", "gridLayout_3",  "gridLayout_6",
      "gridLayout_7",  "gridLayout_8",  "gridLayout_18", "gridLayout_15", "gridLayout_19",
      "gridLayout_23", "gridLayout_25", "gridLayout_21", "gridLayout_22", "gridLayout_11",
      "gridLayout_12", "gridLayout_17", "gridLayout_9",  "gridLayout_16"}},
    {"QHBoxLayout", {"horizontalLayout_3", "listOutLayout", "listInLayout"}},
};

// Objects that Qt's widgets create for themselves: the window's own layout, the tab bar's
// scroll arrows and children named with Qt's prefixes.
bool isQtInternal(const QMainWindow& window, const QObject* object) {
  // Decides which named objects the inventory ignores. The window's own layout is the one
  // QMainWindow installs to arrange its areas; gridLayout is a different object, set on
  // centralwidget, and is not skipped.
  const QString name = object->objectName();
  return object == window.layout() || qobject_cast<const QTabBar*>(object->parent()) ||
         name.startsWith(QLatin1String("qt_")) || name.startsWith(QLatin1String("_q_"));
}

// Compares the table and the window in both directions, so a missing object, an extra one and one
// of the wrong class each fail with the object's name. Adding a widget to the form means adding it
// to kMembers and raising the totals below.
TEST(DesignStructure, formShouldHoldExactlyTheNamedWidgetsAndLayoutsOfTheWindow) {
  FormWindow window;
  // Keyed by object name with the class as value, so a second entry for the same name replaces the
  // first instead of adding one.
  QMap<QString, QString> expected;
  int widgets = 0, grids = 0, boxes = 0;
  for (const auto& group : kMembers) {
    for (const char* name : group.names)
      expected.insert(QString::fromLatin1(name), group.className);
    // Counted from the lists rather than from the map, so a name listed twice still counts twice
    // here. That is what lets the size check further down notice it.
    const int count = int(group.names.size());
    const QString cls = QString::fromLatin1(group.className);
    // Only the two layout classes are singled out; any other class in the table counts as a
    // widget, so a new layout class would need its own branch.
    if (cls == "QGridLayout")
      grids += count;
    else if (cls == "QHBoxLayout")
      boxes += count;
    else
      widgets += count;
  }
  // The totals guard the table itself against names dropped or added by accident: 173 widgets, 24
  // grids and 3 boxes make 200 names.
  EXPECT_EQ(widgets, 173);
  EXPECT_EQ(grids, 24);
  EXPECT_EQ(boxes, 3);
  // With one duplicate the groups would still add up to 200 while the map held 199 entries.
  // Stopping here avoids comparing the window with a faulty table.
  ASSERT_EQ(expected.size(), 200) << "a name is listed twice";

  QMap<QString, QString> found;
  // findChildren() searches the whole tree below the window, so nested layouts and widgets deep
  // inside the pages are included. The window itself is not, which is why its name is checked
  // separately at the end.
  for (QObject* object : window.findChildren<QObject*>()) {
    const QString name = object->objectName();
    if (name.isEmpty() || isQtInternal(window, object)) continue;
    // Leaves out named objects that are neither widgets nor layouts, since the table lists only
    // those two kinds.
    if (!object->isWidgetType() && !qobject_cast<QLayout*>(object)) continue;
    // Checked before the insert, because inserting would silently replace the earlier object of
    // that name. Unique names matter to the other tests as well, which find their objects by name.
    EXPECT_FALSE(found.contains(name)) << "two objects named " << name.toStdString();
    found.insert(name, classOf(object));
  }
  // First direction: each listed name must exist with its class. The placeholder value makes an
  // absent object read as "<missing>" in the failure message instead of as an empty class name.
  for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
    EXPECT_EQ(found.value(it.key(), QStringLiteral("<missing>")), it.value())
        << it.key().toStdString();
  }
  // Second direction: nothing may exist in the window that the table does not list. Classes need
  // no second look here, because the loop above compared them.
  for (auto it = found.cbegin(); it != found.cend(); ++it) {
    EXPECT_TRUE(expected.contains(it.key())) << "unexpected " << it.key().toStdString();
  }
  EXPECT_EQ(window.objectName(), "MainWindow");
}

// The status bar is reached through qualified names because the window has both QMainWindow's
// function and the form's member called statusBar. The function creates a bar when none is
// installed, so finding the form's own bar there shows that it really was installed.
TEST(DesignStructure, windowShouldHaveCentralWidgetStatusBarAndNoMenuOrToolBars) {
  FormWindow window;
  EXPECT_EQ(window.centralWidget(), window.centralwidget);
  EXPECT_EQ(window.centralwidget->layout(), window.gridLayout);
  // The form's member and the window's own accessor name the same bar.
  EXPECT_EQ(window.QMainWindow::statusBar(), window.Ui_MainWindow::statusBar);
  // Installing a status bar makes the main window its parent, so the window also deletes it.
  EXPECT_EQ(window.Ui_MainWindow::statusBar->parent(), &window);
  // menuWidget() only looks, whereas menuBar() would create an empty bar when there is none and so
  // make the search for QMenuBar below fail.
  EXPECT_EQ(window.menuWidget(), nullptr);
  EXPECT_TRUE(window.findChildren<QMenuBar*>().isEmpty());
  EXPECT_TRUE(window.findChildren<QToolBar*>().isEmpty());
  // The window has not been shown, so this is the size set during setup, before any window manager
  // could change it.
  EXPECT_EQ(window.size(), QSize(1100, 805));
}

// Where an item sits in a grid, with rows and columns counted from 0. For instance {"gv", 0, 5, 1,
// 9} starts in column 5 and covers nine columns, 5 to 13, which is why wikiBttn follows in column
// 14.
struct Placement {
  const char* name;
  int row, column, rowSpan = 1, columnSpan = 1;
};
// One grid with the widget it is installed on and everything placed directly in it. An item may be
// a nested layout: listInLayout is an item of gridLayout_5, while the labels inside it are listed
// with the boxes.
struct Holder {
  const char* layout;
  const char* owner;  // the widget whose layout it is; empty for a nested layout
  std::vector<Placement> items;
};

// Every grid of the form with every widget and nested layout in it (spacers are checked apart).
const std::vector<Holder> kGrids = {
    {"gridLayout", "centralwidget", {{"hiddenButtonsFrame", 0, 0}, {"splitter", 1, 0}}},
    {"gridLayout_20", "hiddenButtonsFrame", {{"horizontalLayout_3", 0, 0}}},
    {"gridLayout_2", "frame", {{"settingsBttn", 0, 0}, {"autoPathsBttn", 0, 1, 1, 2},
                               {"label_14", 0, 4},     {"gv", 0, 5, 1, 9},
                               {"wikiBttn", 0, 14},    {"updatesBttn", 0, 15},
                               {"label_12", 0, 16},    {"fontSizeComboBox", 0, 17, 1, 2},
                               {"line_3", 0, 19},      {"minimizeBox", 0, 20},
                               {"line_2", 0, 21},      {"changeThemeBox", 0, 22},
                               {"gfBttn", 2, 0},       {"gf", 2, 1, 1, 21},
                               {"changeGF", 2, 22},    {"cfBttn", 3, 0},
                               {"cf", 3, 1, 1, 21},    {"changeCF", 3, 22},
                               {"smBttn", 4, 0},       {"sm", 4, 1, 1, 21},
                               {"changeSM", 4, 22},    {"lmBttn", 6, 0},
                               {"expBttn", 6, 1},      {"lm", 6, 2, 1, 21}}},
    {"gridLayout_14", "tab", {{"splitter_2", 0, 0}}},
    {"gridLayout_13",
     "frame_2",
     {{"imageLabel", 0, 0, 1, 5},
      {"line", 1, 0, 1, 4},
      {"label_2", 3, 0},
      {"modNameLbl", 3, 1},
      {"label_8", 3, 2},
      {"modAuthorsLbl", 3, 3},
      {"label", 4, 0},
      {"modPathLbl", 4, 1, 1, 3},
      {"label_10", 5, 0},
      {"packageIdLbl", 5, 1, 1, 3},
      {"textEdit", 10, 0, 1, 5}}},
    {"gridLayout_4", "frame_7", {{"frame_3", 0, 0}, {"frame_6", 0, 1}}},
    {"gridLayout_5",
     "frame_3",
     {{"listInLayout", 0, 0, 1, 3},
      {"listOutLayout", 0, 3, 1, 3},
      {"filterInModsBox", 4, 0},
      {"searchIn", 4, 1},
      {"listInCombo", 4, 2},
      {"filterOutModsBox", 4, 3},
      {"searchOut", 4, 4},
      {"listOutCombo", 4, 5},
      {"listIn", 5, 0, 2, 3},
      {"listOut", 5, 3, 1, 3},
      {"issuesFrame", 6, 3, 1, 3}}},
    {"gridLayout_10",
     "issuesFrame",
     {{"warningLbl", 0, 0},
      {"warningLblText", 0, 1},
      {"errorsLbl", 0, 2},
      {"errorsLblText", 0, 3}}},
    {"gridLayout_3",
     "frame_6",
     {{"clearBttn", 0, 0},
      {"restoreBttn", 1, 0},
      {"sortBttn", 2, 0},
      {"stripBttn", 3, 0},
      {"compressTexturesBttn", 5, 0},
      {"mergeModsBttn", 6, 0},
      {"packCfgBttn", 8, 0},
      {"integrityBttn", 9, 0},
      {"logAnalyzerBttn", 10, 0},
      {"donateBttn", 12, 0},
      {"label_13", 14, 0},
      {"loadListBttn", 15, 0},
      {"loadSaveBttn", 16, 0},
      {"saveListBttn", 18, 0},
      {"label_7", 20, 0},
      {"clipboardBttn", 21, 0},
      {"shareBttn", 22, 0},
      {"saveBttn", 25, 0},
      {"runBttn", 26, 0}}},
    {"gridLayout_6", "tab_2", {{"frame_4", 0, 1}, {"frame_8", 0, 2}, {"frame_5", 0, 3}}},
    {"gridLayout_7",
     "frame_4",
     {{"label_3", 0, 0}, {"label_4", 0, 1}, {"modPackList", 1, 0}, {"modPackContent", 1, 1}}},
    {"gridLayout_8",
     "frame_5",
     {{"label_5", 0, 1},
      {"packStatuLabel", 0, 2},
      {"packSettingsCombo", 1, 1},
      {"installPackBttn", 1, 2},
      {"uninstallPackBttn", 2, 1, 1, 2},
      {"scrollAreaModPacks", 3, 1, 1, 2},
      {"runPackBttn", 5, 2}}},
    {"gridLayout_18", "scrollAreaWidgetContents_3", {{"label_6", 0, 0}}},
    {"gridLayout_15", "frame_8", {{"imageLabel2", 0, 0}, {"textEdit_2", 1, 0}}},
    {"gridLayout_19",
     "localCopiesTab",
     {{"lc_checked", 0, 0},
      {"lcFilterLineEdit", 0, 1},
      {"lcFilterCombo", 0, 2},
      {"groupBox", 0, 3, 2, 1},
      {"localCopiesTree", 1, 0, 6, 3},
      {"lcIssuesGroup", 4, 3},
      {"groupBox_2", 6, 3, 2, 1},
      {"groupBox_3", 7, 0, 1, 3},
      {"localCopiesBar", 8, 0, 1, 4}}},
    {"gridLayout_23",
     "groupBox_3",
     {{"line_4", 0, 2, 3, 1},
      {"label_15", 1, 0},
      {"lcSteamPath", 1, 1},
      {"lcDiffPackageId", 1, 3},
      {"label_16", 2, 0},
      {"lcLocalPath", 2, 1},
      {"lcDiffPaths", 2, 3}}},
    {"gridLayout_25",
     "lcIssuesGroup",
     {{"lcIssuesLbl", 0, 0}, {"label_17", 0, 1}, {"lcIssuesText", 0, 2}}},
    {"gridLayout_21",
     "groupBox",
     {{"lcSelectActiveBttn", 0, 0},
      {"lcSelectInactiveBttn", 1, 0},
      {"lcOutdatedBttn", 2, 0},
      {"lcHasCopiesBttn", 3, 0},
      {"lcDeselectAllBttn", 4, 0}}},
    {"gridLayout_22", "groupBox_2", {{"lcCreateLocalBttn", 0, 0}, {"lcDeleteLocalBttn", 1, 0}}},
    {"gridLayout_11", "tab_4", {{"frame_9", 1, 0, 2, 1}, {"frame_10", 1, 1}}},
    {"gridLayout_12",
     "frame_9",
     {{"modsDownloadList", 0, 0, 1, 2},
      {"setupSteamCmd", 2, 0},
      {"checkModsUpdates", 2, 1},
      {"downloadBttn", 3, 0, 1, 2}}},
    {"gridLayout_17",
     "frame_10",
     {{"prevPageBttn", 1, 0},
      {"forwPageBttn", 1, 1},
      {"homePageBttn", 1, 2},
      {"urlBttn", 1, 3},
      {"urlBar", 1, 4},
      {"addToDownloadListBttn", 1, 5},
      {"ignoreDateStampsBox", 1, 6},
      {"webHolder", 2, 0, 1, 7}}},
    {"gridLayout_9", "tab_3", {{"updatesTree", 1, 0}, {"updateLogBar", 2, 0}}},
    {"gridLayout_16",
     "tab_5",
     {{"label_9", 0, 1},
      {"fileSearchLine", 0, 2},
      {"fileSearchSettings", 0, 3},
      {"fileSearchCase", 0, 4},
      {"skipTranslationsCheck", 0, 5},
      {"xmlOnlyBox", 0, 6},
      {"fileSearchStartBttn", 0, 8},
      {"fileSearchStopBttn", 0, 9},
      {"label_11", 1, 1},
      {"fileSearchPathFilter", 1, 2, 1, 8},
      {"fileSearchTree", 2, 1, 1, 9},
      {"fileSearchProgressBar", 3, 1, 1, 9}}},
};

// One spacer and its expected shape. Spacers have no object name, so they are identified by their
// layout and row, and a grid row may therefore hold only one of them.
struct SpacerPlace {
  const char* layout;
  int row;  // grid row, or index in a box
  // The preferred size, not a limit: a 20 by 1 spacer with an Expanding vertical policy takes next
  // to no height of its own but grows to fill what is free.
  int width, height;
  QSizePolicy::Policy horizontal, vertical;
};

// Used by two tests: one counts the spacers of each grid, the other checks their places and
// shapes. A spacer added to a grid without a row here fails the count.
const std::vector<SpacerPlace> kSpacers = {
    {"listInLayout", 0, 40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum},
    {"listInLayout", 6, 40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum},
    {"listOutLayout", 0, 40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum},
    {"listOutLayout", 6, 40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum},
    {"gridLayout_3", 13, 20, 1, QSizePolicy::Minimum, QSizePolicy::Expanding},
    {"gridLayout_3", 19, 20, 1, QSizePolicy::Minimum, QSizePolicy::Expanding},
    {"gridLayout_3", 24, 20, 1, QSizePolicy::Minimum, QSizePolicy::Expanding},
    {"gridLayout_19", 3, 20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding},
};

// Counts the spacers placed directly in a layout. spacerItem() returns null for widgets and nested
// layouts, and the contents of a nested layout are not searched.
int spacersIn(QLayout* layout) {
  int count = 0;
  for (int i = 0; i < layout->count(); ++i) count += layout->itemAt(i)->spacerItem() ? 1 : 0;
  return count;
}

// Comparing the item count and then finding each listed item in its cell together rule out extra
// items, so the grid holds what the tables say and no more.
TEST(DesignStructure, everyGridShouldHoldItsItemsInTheirCellsAndNothingElse) {
  FormWindow window;
  for (const Holder& holder : kGrids) {
    SCOPED_TRACE(holder.layout);
    auto* grid = qobject_cast<QGridLayout*>(named(window, holder.layout));
    ASSERT_NE(grid, nullptr);
    auto* owner = qobject_cast<QWidget*>(named(window, holder.owner));
    ASSERT_NE(owner, nullptr);
    // Asks the widget rather than the grid, which shows that this is the layout installed on the
    // owner and not one nested further down.
    EXPECT_EQ(owner->layout(), grid);
    int expectedSpacers = 0;
    // The comparison goes through QLatin1String to compare text; two plain char pointers would be
    // compared by address. Each match adds 1, so gridLayout_3 arrives at 3.
    for (const SpacerPlace& spacer : kSpacers)
      expectedSpacers += holder.layout == QLatin1String(spacer.layout);
    // For gridLayout_3 this is 19 listed items plus 3 spacers, so count() must be 22.
    EXPECT_EQ(grid->count(), int(holder.items.size()) + expectedSpacers);
    // Checked apart from the total, because an unlisted widget in place of a missing spacer would
    // leave the total unchanged.
    EXPECT_EQ(spacersIn(grid), expectedSpacers);
    for (const Placement& p : holder.items) {
      QObject* item = named(window, p.name);
      ASSERT_NE(item, nullptr);
      // Confirms that the grid is the item's direct holder before its cell is read from that grid.
      EXPECT_EQ(holderOf(window, item), grid) << p.name;
      // The order of the values is row, column, row span, column span, the same as in Placement.
      const Cell expected{p.row, p.column, p.rowSpan, p.columnSpan};
      const Cell actual = cellOf(grid, item);
      // Written as EXPECT_TRUE on a comparison so that the message can spell out the actual cell
      // and span, which is what one needs to correct the table or the form.
      EXPECT_TRUE(actual == expected) << p.name << " at " << actual.row << "," << actual.column
                                      << " span " << actual.rowSpan << "x" << actual.columnSpan;
      // Widgets belong to the widget whose layout holds them.
      if (auto* widget = qobject_cast<QWidget*>(item)) {
        // Placing a widget in a layout gives it the layout's widget as parent, and with that its
        // owner. Nested layouts are not widgets, so the cast above gives null and they skip this
        // check.
        EXPECT_EQ(widget->parentWidget(), owner) << p.name;
      }
    }
  }
}

// Finds each spacer by position, since there is no name to look up, and then compares its size and
// policies with the table.
TEST(DesignStructure, spacersShouldSitInTheirPlacesWithTheirSizesAndPolicies) {
  FormWindow window;
  for (const SpacerPlace& place : kSpacers) {
    SCOPED_TRACE(std::string(place.layout) + " " + std::to_string(place.row));
    auto* layout = qobject_cast<QLayout*>(named(window, place.layout));
    ASSERT_NE(layout, nullptr);
    QSpacerItem* spacer = nullptr;
    // The row field means different things here: a grid has to be searched for the row, while in a
    // box it is the item's index.
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
      for (int i = 0; i < grid->count(); ++i) {
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        // Both conditions are needed, as a row can hold other items too. The position is the
        // item's first row: localCopiesTree in gridLayout_19 spans rows 1 to 6 but reports 1, so
        // it is not taken for the spacer in row 3.
        if (row == place.row && grid->itemAt(i)->spacerItem())
          spacer = grid->itemAt(i)->spacerItem();
      }
    } else {
      // The index has to lie inside the box. In listInLayout the spacers are items 0 and 6, the
      // two ends of seven items; if a widget stood there, spacerItem() would give null and the
      // assertion below would fail.
      spacer = layout->itemAt(place.row)->spacerItem();
    }
    ASSERT_NE(spacer, nullptr);
    // A spacer's size hint is simply the width and height it was created with, so it does not
    // depend on style or font.
    EXPECT_EQ(spacer->sizeHint(), QSize(place.width, place.height));
    EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), place.horizontal);
    EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), place.vertical);
  }
}

// Order matters in a box, where the index alone decides the place from left to right, so the names
// are compared index by index.
TEST(DesignStructure, boxLayoutsShouldHoldTheirWidgetsInOrder) {
  FormWindow window;
  // The keys are pointers, so the map is ordered by address and not by text. This does not matter,
  // because each box is checked on its own.
  const std::map<const char*, std::vector<const char*>> boxes = {
      {"horizontalLayout_3",
       {"settingsBttn2", "gfBttn2", "cfBttn2", "smBttn2", "lmBttn2", "expBttn2", "wikiBttn2"}},
      // Spacers at both ends (checked apart).
      {"listInLayout",
       {"", "placeholderLbl_1", "placeholderLbl_2", "countInLbl", "filterInIconLbl", "slInIconLbl",
        ""}},
      {"listOutLayout",
       {"", "placeholderLbl_3", "placeholderLbl_4", "countOutLbl", "filterOutIconLbl",
        "slOutIconLbl", ""}},
  };
  for (const auto& [boxName, names] : boxes) {
    SCOPED_TRACE(boxName);
    auto* box = qobject_cast<QHBoxLayout*>(named(window, boxName));
    ASSERT_NE(box, nullptr);
    // A nested layout is a child of the layout that holds it, so its parent is the grid and not
    // the widget on which the grid is installed.
    EXPECT_EQ(box->parent(), holderOf(window, box)) << "nested box belongs to its grid";
    // Has to stop the test on a mismatch, because the loop below uses the box's index to read from
    // names.
    ASSERT_EQ(box->count(), int(names.size()));
    for (int i = 0; i < box->count(); ++i) {
      // Null for the spacers at both ends, so the next line must test the pointer before asking
      // for a name.
      QWidget* widget = box->itemAt(i)->widget();
      EXPECT_EQ(widget ? widget->objectName() : QString(), QString::fromLatin1(names[i])) << i;
    }
  }
  EXPECT_EQ(window.listInLayout->spacing(), 1);
  EXPECT_EQ(window.listOutLayout->spacing(), 1);
}

// The panes and pages are checked by index because the splitters and the tab widget order their
// children that way, and code that uses indexes, such as currentIndex, depends on it.
TEST(DesignStructure, splittersAndTabsShouldHoldTheirPanesAndPagesInOrder) {
  FormWindow window;
  ASSERT_EQ(window.splitter->count(), 2);
  EXPECT_EQ(window.splitter->widget(0), window.frame);
  EXPECT_EQ(window.splitter->widget(1), window.tabWidget);
  ASSERT_EQ(window.splitter_2->count(), 2);
  EXPECT_EQ(window.splitter_2->widget(0), window.frame_2);
  EXPECT_EQ(window.splitter_2->widget(1), window.frame_7);
  EXPECT_EQ(window.scrollAreaModPacks->widget(), window.scrollAreaWidgetContents_3);

  // The page order does not follow the numbers in the names: tab_4 is at index 3 and tab_3 at
  // index 4.
  const std::vector<QWidget*> pages = {window.tab,   window.tab_2, window.localCopiesTab,
                                       window.tab_4, window.tab_3, window.tab_5};
  ASSERT_EQ(window.tabWidget->count(), int(pages.size()));
  for (int i = 0; i < int(pages.size()); ++i) EXPECT_EQ(window.tabWidget->widget(i), pages[i]) << i;
  // The same fact as the currentIndex of 2 in the properties test, stated here by page, so that
  // reordering the pages cannot go unnoticed.
  EXPECT_EQ(window.tabWidget->currentWidget(), window.localCopiesTab);
}

// Expected margins and spacings of one grid. Zero is a real setting and differs from -1:
// gridLayout_14 with -1, 3, -1, -1 sets only its top margin, to 3, and leaves the other three
// sides to the style.
struct Margins {
  const char* layout;
  int left, top, right, bottom;            // -1: the style's default
  int horizontalSpacing, verticalSpacing;  // -1: the style's default
};

// Explicit margins and spacings; -1 where the form leaves the style's value.
const std::vector<Margins> kLayoutSettings = {
    {"gridLayout", -1, -1, -1, -1, -1, -1},    {"gridLayout_18", -1, -1, -1, -1, -1, -1},
    {"gridLayout_19", -1, -1, -1, -1, -1, -1}, {"gridLayout_23", -1, -1, -1, -1, -1, -1},
    {"gridLayout_25", -1, -1, -1, -1, -1, -1}, {"gridLayout_20", 3, 0, 3, 0, 6, 6},
    {"gridLayout_2", -1, 6, -1, 9, 3, 1},      {"gridLayout_14", -1, 3, -1, -1, -1, -1},
    {"gridLayout_13", -1, -1, 0, 0, 6, 6},     {"gridLayout_4", 0, 0, 0, 0, 0, 0},
    {"gridLayout_5", 0, 0, 6, 0, 4, -1},       {"gridLayout_10", 0, 0, 0, 0, 0, 0},
    {"gridLayout_3", 0, 0, 0, 0, 0, 6},        {"gridLayout_6", -1, 0, -1, 0, -1, -1},
    {"gridLayout_7", 0, -1, 0, -1, -1, -1},    {"gridLayout_8", 0, -1, 0, -1, -1, -1},
    {"gridLayout_15", 0, -1, 0, -1, -1, -1},   {"gridLayout_21", 6, -1, 6, -1, -1, -1},
    {"gridLayout_22", 6, -1, 6, -1, -1, -1},   {"gridLayout_11", 0, 6, 0, 0, 0, -1},
    {"gridLayout_12", -1, 0, -1, 0, -1, -1},   {"gridLayout_17", 0, 0, 0, 0, -1, -1},
    {"gridLayout_9", 3, 3, 3, 3, 6, 6},        {"gridLayout_16", -1, -1, -1, 0, -1, -1},
};

// The style's defaults vary between platforms, so they are measured at run time instead of being
// written into the table.
TEST(DesignStructure, layoutsShouldKeepTheirMarginsAndSpacings) {
  FormWindow window;
  // A layout left at the style's values reports what a fresh layout of a child widget reports.
  QWidget probe;
  // The layout needs a parent widget, as a layout without one has no style to take its margins
  // from. The probe owns the child widget, which owns the layout, so both are deleted with it at
  // the end of the test.
  auto* fresh = new QGridLayout(new QWidget(&probe));
  const QMargins defaults = fresh->contentsMargins();
  const int defaultHorizontal = fresh->horizontalSpacing();
  const int defaultVertical = fresh->verticalSpacing();
  // Replaces the -1 marker by the measured default. For gridLayout_2 the left margin of -1 becomes
  // the style's value, while the top margin of 6 is used as it stands.
  auto orDefault = [](int value, int fallback) { return value < 0 ? fallback : value; };
  for (const Margins& m : kLayoutSettings) {
    SCOPED_TRACE(m.layout);
    auto* grid = qobject_cast<QGridLayout*>(named(window, m.layout));
    ASSERT_NE(grid, nullptr);
    // All four sides are compared at once, so a wrong margin shows up as two complete sets of
    // values.
    EXPECT_EQ(
        grid->contentsMargins(),
        QMargins(orDefault(m.left, defaults.left()), orDefault(m.top, defaults.top()),
                 orDefault(m.right, defaults.right()), orDefault(m.bottom, defaults.bottom())));
    // The two spacings are checked separately because a grid may set only one of them:
    // gridLayout_5 sets 4 between its columns and leaves the gap between rows to the style.
    EXPECT_EQ(grid->horizontalSpacing(), orDefault(m.horizontalSpacing, defaultHorizontal));
    EXPECT_EQ(grid->verticalSpacing(), orDefault(m.verticalSpacing, defaultVertical));
  }
}

}  // namespace
}  // namespace formtest
