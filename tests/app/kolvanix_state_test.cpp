/*
 * Checks what a window has connected and set once it is built: which handlers its widgets reach,
 * and which state a given settings file produces at start-up. A test makes a machine, writes its
 * settings file if the case needs one, and only then builds the window, because the start already
 * applies the settings. Windows that log calls as text let one test body compare a whole sequence
 * of handlers with a list. Two tests act in the middle of construction, through a hook on the
 * prompter, to see which receivers are connected by then.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <optional>

#include "app/itemHelpers.h"
#include "settings/settings.h"
#include "settings/settings_ini.h"
#include "support/kolvanix_window.h"
#include "support/log_capture.h"
#include "support/qt_wait.h"
#include "ui_design.h"
#include "utils/files/fileSystemWatcher.h"
#include "widgets/customQComboBox.h"
#include "widgets/customQPushButton.h"
#include "widgets/customQTreeWidget.h"

// inline allows other test sources to define the same overload in one program. It stands in the
// global namespace, where GoogleTest's argument-dependent lookup for QString searches.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

using testsupport::RecordingWindow;
using testsupport::WindowMachine;

namespace {

// The number of connections of a signal, read through QObject's own count.
struct ReceiverCount : QObject {
  static int of(const QObject* sender, const char* signal) {
    // receivers() is protected in QObject. Named through this derived struct it may be accessed,
    // and the member pointer still has the type of QObject's own function, so it can be applied to
    // an object of any class derived from QObject. No ReceiverCount has to exist for that.
    // `signal` must be in the form that SIGNAL() gives.
    return (sender->*(&ReceiverCount::receivers))(signal);
  }
};

// Runs `act` with the window under construction when its first fill shows its busy
// indicator.
void atFirstFill(WindowMachine& machine, std::function<void(Kolvanix&)> act) {
  // Must be called before the window is built. The prompter keeps the callback afterwards, so
  // whatever `act` captures by reference has to outlive any later busy indicator with this label.
  machine.prompter->onBusy =
      [act = std::move(act)](const testsupport::RecordingPrompter::BusyRecord& busy) {
        if (busy.label != QLatin1String("Populating mods...")) return;
        // The constructor has not returned yet, so the test has no finished object to work with
        // and the window is looked up among the top-level widgets. Another Kolvanix window alive
        // at that time would get the same call.
        for (QWidget* widget : QApplication::topLevelWidgets())
          if (auto* window = qobject_cast<Kolvanix*>(widget)) act(*window);
      };
}

// The application font is shared by every window of the test binary.
class FontGuard {
 public:
  // Reads the font at construction, so it must be made before the window that changes it. Copying
  // is deleted, so one object restores one font.
  FontGuard() : font_(QApplication::font()) {}
  ~FontGuard() { QApplication::setFont(font_); }
  FontGuard(const FontGuard&) = delete;
  FontGuard& operator=(const FontGuard&) = delete;

 private:
  QFont font_;
};

QStringList windowSectionKeys(const WindowMachine& machine) {
  // Reads the file on disk and not the window's settings object. A file that cannot be opened and
  // a missing [Window] section both give an empty list.
  QFile file(machine.configPath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  const IniReadResult read = IniConfig::parse(file.readAll());
  const IniSection* section = read.config.section("Window");
  return section ? section->keys() : QStringList();
}

// Mouse double click on a row of a shown list.
void doubleClickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
  // A row has no valid rectangle until the view has laid it out. If the wait runs out, the
  // assertion leaves only this function; the caller goes on.
  ASSERT_TRUE(testsupport::waitUntil([&] { return tree->visualItemRect(item).isValid(); }));
  const QPoint at = tree->visualItemRect(item).center();
  // The view takes a double click on a row that it has not seen pressed as a plain press, so the
  // single click has to come first. It also accounts for the showImage ahead of the move in the
  // expected calls.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// --- the lists, their filters, the Mods tab and the tabs ---

// Records the list view's and the load order's handlers instead of running them:
// which handler a widget reaches, with which arguments, is all that is checked here.
class WiringWindow : public RecordingWindow {
 public:
  using RecordingWindow::RecordingWindow;

  void moveOut(const QModelIndexList& indexes, bool checkIssues = true) override {
    record("moveOut", {rows(indexes), checkIssues ? "check" : "no check"});
  }
  void moveIn(const QModelIndexList& indexes, bool checkIssues = true) override {
    record("moveIn", {rows(indexes), checkIssues ? "check" : "no check"});
  }
  // sender() gives the widget only while one of its signals is being handled; a direct call is
  // logged as "none".
  void showImage() override { record("showImage", {sender() ? sender()->objectName() : "none"}); }
  void showComboIcons(QObject* widget) override {
    record("showComboIcons", {widget->objectName()});
  }
  void restoreLists() override { record("restoreLists"); }
  void clearOut(bool saveCore = false) override {
    record("clearOut", {saveCore ? "save core" : "all"});
  }
  void changeFlags(QTreeWidget* sender) override { record("changeFlags", {sender->objectName()}); }
  std::optional<QString> save(const QString& path = QString(), bool toString = false) override {
    record("save", {path, toString ? "to string" : "to file"});
    return std::nullopt;
  }
  void sort() override { record("sort"); }
  // A call without a drop goes to RecordingWindow. With a drop the target list and the number of
  // moved items are logged and then the real check runs, called on Kolvanix directly, so
  // dropOnActiveList can see whether it emits listOutChanged.
  void checkForIssues(const std::optional<ItemDrop>& drop = std::nullopt) override {
    if (!drop) return RecordingWindow::checkForIssues();
    record("checkForIssues drop",
           {drop->tree->objectName(), QString::number(drop->movedItems.size())});
    Kolvanix::checkForIssues(drop);
  }

 private:
  static QString rows(const QModelIndexList& indexes) {
    QStringList texts;
    for (const QModelIndex& index : indexes) texts << QString::number(index.row());
    return texts.join(',');
  }
};

struct ListWiringCase {
  const char* name;
  std::function<void(WiringWindow&)> act;
  // Each entry is the handler's name, then its arguments in brackets. The order counts.
  QStringList expected;
};

std::vector<ListWiringCase> listWiringCases() {
  // The cases are built before their windows, so a button is named by a pointer to the member of
  // Ui_MainWindow and looked up in the window when the case runs. The inner lambda copies that
  // pointer.
  const auto clicked = [](QPushButton* Ui_MainWindow::*button) {
    return [button](WiringWindow& w) { (w.*button)->click(); };
  };
  const auto changeFolderCase = [](const char* name, CustomQPushButton* Ui_MainWindow::*button,
                                   const QString& objectName) {
    // For changeGF the expected line reads "changeFolder [changeGF] [ask]".
    return ListWiringCase{
        name,
        [button](WiringWindow& w) { QTest::mouseClick(w.*button, Qt::LeftButton); },
        {"changeFolder [" + objectName + "] [ask]"}};
  };
  return {
      {"doubleClickOnInactiveRow",
       [](WiringWindow& w) {
         // Two rows, so that the expected moveOut [1] can come only from the second one. The clear
         // drops the counts that adding the rows has logged.
         new QTreeWidgetItem(w.listIn, {"first"});
         auto* second = new QTreeWidgetItem(w.listIn, {"second"});
         w.calls.clear();
         doubleClickItem(w.listIn, second);
       },
       {"showImage [listIn]", "moveOut [1] [check]"}},
      {"doubleClickOnActiveRow",
       [](WiringWindow& w) {
         auto* row = new QTreeWidgetItem(w.listOut, {"only"});
         w.calls.clear();
         doubleClickItem(w.listOut, row);
       },
       {"showImage [listOut]", "moveIn [0] [check]"}},
      {"rowsInsertedAndRemovedCount",
       [](WiringWindow& w) {
         // One count for the row added, one for its removal and one for the row in the other list.
         auto* row = new QTreeWidgetItem(w.listIn, {"row"});
         delete row;
         new QTreeWidgetItem(w.listOut, {"row"});
       },
       {"changeModsCount", "changeModsCount", "changeModsCount"}},
      {"listOutChangedRunsItsFourReceivers",
       [](WiringWindow& w) { emit w.listOutChanged(); },
       // filterList recounts the lists itself.
       {"checkForIssues", "changeModsCount", "filterList listOut", "changeModsCount",
        "filterList listIn", "changeModsCount"}},
      {"saveWritesTheGamesList",
       [](WiringWindow& w) { QTest::mouseClick(w.saveBttn, Qt::LeftButton); },
       {"save [] [to file]"}},
      {"restore", clicked(&Ui_MainWindow::restoreBttn), {"restoreLists"}},
      {"clearKeepsTheOfficialMods", clicked(&Ui_MainWindow::clearBttn), {"clearOut [save core]"}},
      {"sort", clicked(&Ui_MainWindow::sortBttn), {"sort"}},
      {"runTwiceWithANewEmptyList",
       [](WiringWindow& w) {
         // Both calls must show the same empty list, so the first click leaves nothing behind for
         // the second.
         QTest::mouseClick(w.runBttn, Qt::LeftButton);
         QTest::mouseClick(w.runBttn, Qt::LeftButton);
       },
       {"runGame [] [defaults]", "runGame [] [defaults]"}},
      changeFolderCase("gameFolderDots", &Ui_MainWindow::changeGF, "changeGF"),
      changeFolderCase("configFolderDots", &Ui_MainWindow::changeCF, "changeCF"),
      changeFolderCase("steamModsDots", &Ui_MainWindow::changeSM, "changeSM"),
      {"typedInInactiveSearch",
       [](WiringWindow& w) { QTest::keyClicks(w.searchIn, "abc"); },
       {"filterList listIn", "changeModsCount", "filterList listIn", "changeModsCount",
        "filterList listIn", "changeModsCount"}},
      {"typedInActiveSearch",
       [](WiringWindow& w) { QTest::keyClicks(w.searchOut, "abc"); },
       {"filterList listOut", "changeModsCount", "filterList listOut", "changeModsCount",
        "filterList listOut", "changeModsCount"}},
      {"inactiveFilterKind",
       [](WiringWindow& w) { w.listInCombo->setCurrentIndex(2); },
       {"filterList listIn", "changeModsCount"}},
      {"activeFilterKind",
       [](WiringWindow& w) { w.listOutCombo->setCurrentIndex(6); },
       {"filterList listOut", "changeModsCount"}},
      {"inactiveFilterKindPopup",
       [](WiringWindow& w) {
         w.listInCombo->showPopup();
         w.listInCombo->hidePopup();
       },
       {"showComboIcons [listInCombo]"}},
      {"activeFilterKindPopup",
       [](WiringWindow& w) {
         w.listOutCombo->showPopup();
         w.listOutCombo->hidePopup();
       },
       {"showComboIcons [listOutCombo]"}},
      {"steamLocalBoxOfInactiveList",
       [](WiringWindow& w) {
         // From unchecked a click goes to partially checked, then checked, then back, which is
         // Qt's order for three states. Each click filters the list once, and the filter brings
         // its own count.
         for (const Qt::CheckState state : {Qt::PartiallyChecked, Qt::Checked, Qt::Unchecked}) {
           QTest::mouseClick(w.filterInModsBox, Qt::LeftButton);
           EXPECT_EQ(w.filterInModsBox->checkState(), state);
         }
       },
       {"filterList listIn", "changeModsCount", "filterList listIn", "changeModsCount",
        "filterList listIn", "changeModsCount"}},
      {"steamLocalBoxOfActiveList",
       [](WiringWindow& w) {
         for (const Qt::CheckState state : {Qt::PartiallyChecked, Qt::Checked, Qt::Unchecked}) {
           QTest::mouseClick(w.filterOutModsBox, Qt::LeftButton);
           EXPECT_EQ(w.filterOutModsBox->checkState(), state);
         }
       },
       {"filterList listOut", "changeModsCount", "filterList listOut", "changeModsCount",
        "filterList listOut", "changeModsCount"}},
      {"fileSearchPathFilter",
       [](WiringWindow& w) { QTest::keyClicks(w.fileSearchPathFilter, "ab"); },
       {"fileSearchFilter", "fileSearchFilter"}},
      {"darkThemeBox",
       [](WiringWindow& w) { QTest::mouseClick(w.changeThemeBox, Qt::LeftButton); },
       {"changeTheme [app]"}},
      {"tabSwitch", [](WiringWindow& w) { w.tabWidget->setCurrentIndex(2); }, {"updated [2]"}},
      {"dropOnActiveList",
       [](WiringWindow& w) {
         // Watches the signal itself: a drop must reach its handlers without listOutChanged, which
         // would run its four receivers as well.
         QSignalSpy changed(&w, &Kolvanix::listOutChanged);
         auto* row = new QTreeWidgetItem(w.listIn, {"dragged"});
         // This row is selected and counts as one moved item; in dropOnInactiveList the row is not
         // selected and the expected number is 0.
         row->setSelected(true);
         w.calls.clear();
         w.listOut->afterDrop(w.listIn, row);
         EXPECT_EQ(changed.count(), 0);
       },
       {"changeFlags [listOut]", "checkForIssues drop [listOut] [1]"}},
      {"dropOnInactiveList",
       [](WiringWindow& w) {
         auto* row = new QTreeWidgetItem(w.listOut, {"dragged"});
         w.calls.clear();
         w.listIn->afterDrop(w.listOut, row);
       },
       {"changeFlags [listIn]", "checkForIssues drop [listIn] [0]"}},
      {"localCopiesSelection",
       [](WiringWindow& w) {
         auto* row = new QTreeWidgetItem(w.localCopiesTree, {"Copy"});
         w.localCopiesTree->setCurrentItem(row);
       },
       {"localCopiesUpdateLabels"}},
      {"localCopiesDoubleClick",
       [](WiringWindow& w) {
         auto* row = new QTreeWidgetItem(w.localCopiesTree, {"Copy", "1"});
         emit w.localCopiesTree->itemDoubleClicked(row, 1);
       },
       {"lc_toggle_item [Copy]"}},
      {"localCopiesButtons",
       [](WiringWindow& w) {
         for (QPushButton* button :
              {w.lcSelectActiveBttn, w.lcSelectInactiveBttn, w.lcOutdatedBttn, w.lcHasCopiesBttn,
               w.lcDeselectAllBttn, w.lcCreateLocalBttn, w.lcDeleteLocalBttn}) {
           button->click();
         }
       },
       {"lc_select_mods [active]", "lc_select_mods [inactive]", "lc_select_outdated_mods",
        "lc_select_has_lcs", "lc_deselect_all_mods", "lc_create_copies", "lc_delete_copies"}},
      {"localCopiesFilters",
       [](WiringWindow& w) {
         w.lcFilterLineEdit->setText("x");
         w.lcFilterCombo->setCurrentIndex(1);
         w.lc_checked->click();
       },
       {"lc_filter_tree", "lc_filter_tree", "lc_filter_tree"}},
      {"packSelection",
       [](WiringWindow& w) {
         w.modPackList->addItem("pack");
         w.modPackList->setCurrentRow(0);
       },
       {"showPackContent"}},
  };
}

// The cases run as Connections/KolvanixListWiring, so the plain tests below can use the same suite
// name without sharing this fixture.
class KolvanixListWiring : public ::testing::TestWithParam<ListWiringCase> {};

TEST_P(KolvanixListWiring, shouldReachItsHandlersInOrder) {
  const ListWiringCase& c = GetParam();
  WindowMachine machine;
  WiringWindow window(machine);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Building and showing the window can log calls of its own, and these must not mix with what the
  // case causes. Showing comes first because cases that click a row need its place on the screen.
  window.calls.clear();
  c.act(window);
  EXPECT_EQ(window.userCalls(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Connections, KolvanixListWiring, ::testing::ValuesIn(listWiringCases()),
                         [](const ::testing::TestParamInfo<ListWiringCase>& info) {
                           return info.param.name;
                         });

TEST(KolvanixListWiring, minimizeBoxShouldStoreTrueThenFalse) {
  WindowMachine machine;
  RecordingWindow window(machine);
  window.show();
  for (const char* stored : {"True", "False"}) {
    QTest::mouseClick(window.minimizeBox, Qt::LeftButton);
    EXPECT_EQ(window.settings->readSettingsSection("Settings").get("MinimizeOnClose"),
              QString(stored));
    // Read from disk after each click: the box must save at once, not when the window closes.
    QFile file(machine.configPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(QByteArray("MinimizeOnClose = ") + stored));
  }
}

TEST(KolvanixListWiring, doubleClickInDownloadListShouldRemoveThatRow) {
  WindowMachine machine;
  RecordingWindow window(machine);
  window.show();
  window.tabWidget->setCurrentWidget(window.tab_4);
  window.modsDownloadList->addItems({"first", "second", "third"});
  QListWidgetItem* second = window.modsDownloadList->item(1);
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return window.modsDownloadList->visualItemRect(second).isValid(); }));
  const QPoint at = window.modsDownloadList->visualItemRect(second).center();
  QTest::mouseClick(window.modsDownloadList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(window.modsDownloadList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QStringList left;
  for (int row = 0; row < window.modsDownloadList->count(); ++row)
    left << window.modsDownloadList->item(row)->text();
  EXPECT_EQ(left, (QStringList{"first", "third"}));
}

TEST(KolvanixListWiring, firstFillShouldReachOnlyTheChecksAndTheCounters) {
  WindowMachine machine;
  // -1 stays in place if the hook does not run, and the check for 2 below then fails.
  int duringFill = -1;
  atFirstFill(machine, [&](Kolvanix& window) {
    duringFill = ReceiverCount::of(&window, SIGNAL(listOutChanged()));
  });
  RecordingWindow window(machine);
  // The issue check and the counter are connected before the first fill, the two list filters only
  // after it; together they are the four receivers in listOutChangedRunsItsFourReceivers.
  // Connected earlier, the filters would also run for a listOutChanged emitted during the fill.
  EXPECT_EQ(duringFill, 2);
  EXPECT_EQ(ReceiverCount::of(&window, SIGNAL(listOutChanged())), 4);
}

TEST(KolvanixListWiring, firstUpdateLogResultShouldFindItsReceiversInOrder) {
  WindowMachine machine;
  bool bothReached = false;
  atFirstFill(machine, [&](Kolvanix& window) {
    // Each receiver ends its tab's busy bar.
    window.updateLogBar->show();
    window.localCopiesBar->show();
    emit window.modUpdateLogRefresh({});
    // isHidden() tells whether the widget itself was hidden, which works although the window is
    // not on screen; isVisible() would be false in any case.
    bothReached = window.updateLogBar->isHidden() && window.localCopiesBar->isHidden();
  });
  RecordingWindow window(machine);
  EXPECT_TRUE(bothReached);
  // Drops what the start has logged, so only the second emission counts. The 3 expected below is
  // the number of entries passed.
  window.calls.clear();
  emit window.modUpdateLogRefresh({1, 2, 3});
  EXPECT_EQ(window.calls, (QStringList{"populateUpdateLog [3]", "populateLocalMods"}));
}

TEST(KolvanixListWiring, steamLocalBoxesShouldBeTriStateWithTheirImages) {
  WindowMachine machine;
  RecordingWindow window(machine);
  const QString style =
      "QCheckBox::indicator {width: 16px; height: 16px;}"
      "QCheckBox::indicator:unchecked {image: url(images/SL.png);}"
      "QCheckBox::indicator:checked {image: url(images/L.png);}"
      "QCheckBox::indicator:indeterminate {image: url(images/S.png);}";
  for (QCheckBox* box : {window.filterInModsBox, window.filterOutModsBox}) {
    EXPECT_TRUE(box->isTristate());
    EXPECT_EQ(box->styleSheet(), style);
  }
  // The paths are relative, so the test must run from the folder that holds images, as the style
  // sheet's own paths require too.
  for (const char* file : {"images/SL.png", "images/S.png", "images/L.png"}) {
    EXPECT_FALSE(QIcon(file).isNull()) << file;
  }
  EXPECT_FALSE(window.rentryTime.has_value());
}

// --- start-up state ---

struct FontCase {
  const char* name;
  QByteArray config;
  int pointSize;  // 0: unchanged
  const char* box;
  const char* stored;  // "Size" after the start; null for none
  bool logged;
};

class KolvanixFontSize : public ::testing::TestWithParam<FontCase> {};

TEST_P(KolvanixFontSize, shouldApplyTheStoredSize) {
  const FontCase& c = GetParam();
  // Declared first, so it is destroyed last and the font is put back after the window has gone.
  FontGuard guard;
  const int before = QApplication::font().pointSize();
  testsupport::LogCapture log;
  WindowMachine machine;
  machine.writeConfig(c.config);
  RecordingWindow window(machine);
  EXPECT_EQ(QApplication::font().pointSize(), c.pointSize ? c.pointSize : before);
  EXPECT_EQ(window.fontSizeComboBox->currentText(), c.box);
  // The start applies the stored size but never rewrites it.
  const std::optional<QString> stored = window.settings->settings().get("Font", "Size");
  EXPECT_EQ(stored, c.stored ? std::optional<QString>(c.stored) : std::nullopt);
  bool logged = false;
  for (const QString& message : log.messages()) logged |= message.contains("Font size");
  EXPECT_EQ(logged, c.logged);
}

// 11 is a valid size without an entry in the box: the font becomes 11 and the box shows "Default".
// "x", "10.5" and "0" leave the font alone and log a message, while a missing key leaves it alone
// without one.
INSTANTIATE_TEST_SUITE_P(
    Sizes, KolvanixFontSize,
    ::testing::Values(FontCase{"newSettingsFile", "", 0, "Default", nullptr, false},
                      FontCase{"itemOfTheBox", "[Font]\nSize = 12\n", 12, "12", "12", false},
                      FontCase{"noItemOfTheBox", "[Font]\nSize = 11\n", 11, "Default", "11", false},
                      FontCase{"noWholeNumber", "[Font]\nSize = x\n", 0, "Default", "x", true},
                      FontCase{"fraction", "[Font]\nSize = 10.5\n", 0, "Default", "10.5", true},
                      FontCase{"zero", "[Font]\nSize = 0\n", 0, "Default", "0", true}),
    [](const ::testing::TestParamInfo<FontCase>& info) { return info.param.name; });

struct TopBlockCase {
  const char* name;
  QByteArray config;
  bool compactRowHidden;
  bool collapsed;
};

class KolvanixTopBlockStart : public ::testing::TestWithParam<TopBlockCase> {};

// The folders of a game that pass the folder check, as config.ini's lines: a
// failing check makes the first fill open the top block, whatever was stored.
QByteArray passingFolders(const WindowMachine& machine) {
  machine.dir.writeFile("game/RimWorldLinux", "");
  machine.dir.makeDir("game/Mods/Core");
  machine.dir.writeFile("config/ModsConfig.xml",
                        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModsConfigData>"
                        "<version>1.4</version><activeMods></activeMods></ModsConfigData>\n");
  // Ends in a line break, so a case can append a section of its own to the text.
  return "[Folders]\nGame folder = " + machine.dir.filePath("game").toUtf8() +
         "\nConfig folder = " + machine.dir.filePath("config").toUtf8() +
         "\nLocal mods = " + machine.dir.filePath("game/Mods").toUtf8() + "\n";
}

TEST_P(KolvanixTopBlockStart, shouldRestoreWhichRowIsInUse) {
  const TopBlockCase& c = GetParam();
  WindowMachine machine;
  machine.writeConfig(passingFolders(machine) + c.config);
  RecordingWindow window(machine);
  // Stops here if the folders fail, since the checks below would then see the block opened by the
  // first fill and not the stored value.
  ASSERT_EQ(window.setupCheck().ok, "OK");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.hiddenButtonsFrame->isHidden(), c.compactRowHidden);
  // A collapsed pane has size 0. The sizes are read after the window is exposed, when the splitter
  // has been laid out.
  EXPECT_EQ(window.splitter->sizes().value(0) == 0, c.collapsed);
}

// Hidden refers to the compact row: True hides it and leaves the top block open, False shows it
// and collapses the block. Without the section the start is as for True. A section without the key
// is the one case that shows both.
INSTANTIATE_TEST_SUITE_P(
    Sections, KolvanixTopBlockStart,
    ::testing::Values(TopBlockCase{"missing", "", true, false},
                      TopBlockCase{"withoutHidden", "[TopButtonsBlock]\nOther = 1\n", false, false},
                      TopBlockCase{"hidden", "[TopButtonsBlock]\nHidden = True\n", true, false},
                      TopBlockCase{"shown", "[TopButtonsBlock]\nHidden = False\n", false, true}),
    [](const ::testing::TestParamInfo<TopBlockCase>& info) { return info.param.name; });

struct GeometryCase {
  const char* name;
  const char* geometry;  // null: no key
  bool applied;
};

class KolvanixGeometryStart : public ::testing::TestWithParam<std::tuple<GeometryCase, bool>> {};

TEST_P(KolvanixGeometryStart, shouldPlaceTheWindowOnlyForFourNumbers) {
  const auto& [c, maximized] = GetParam();
  WindowMachine machine;
  QByteArray config = "[Window]\n";
  if (c.geometry) config += QByteArray("Geometry = ") + c.geometry + "\n";
  config += maximized ? "Maximized = True\n" : "Maximized = False\n";
  machine.writeConfig(config);
  RecordingWindow window(machine);
  EXPECT_EQ(window.isMaximized(), maximized);
  // A stored Maximized = True makes the start show the window itself; otherwise showing it is left
  // to the caller.
  EXPECT_EQ(window.isVisible(), maximized);
  // Restored from maximised, the window takes the stored place back.
  if (maximized) window.showNormal();
  // For the maximised cases this is read after showNormal(), so it proves that the stored
  // rectangle was kept as the one to return to.
  const QRect normal = window.geometry();
  if (c.applied) {
    EXPECT_EQ(normal, QRect(120, 60, 1300, 900));
  } else {
    // Only the size is compared, the layout's 1100 by 805; where the window lands without a stored
    // place is left open.
    EXPECT_EQ(normal.size(), QSize(1100, 805));
  }
  // The stored text stays as it was.
  if (c.geometry) {
    EXPECT_EQ(window.settings->readSettingsSection("Window").get("Geometry"), QString(c.geometry));
  }
}

// Eight texts with both flags make 16 tests. One piece that is missing, extra, empty, negative or
// no number makes the whole text count for nothing: in "120, x, 1300, 900" the three good numbers
// are not used either. Blanks after the commas are optional.
INSTANTIATE_TEST_SUITE_P(
    Texts, KolvanixGeometryStart,
    ::testing::Combine(::testing::Values(GeometryCase{"asStored", "120, 60, 1300, 900", true},
                                         GeometryCase{"withoutBlanks", "120,60,1300,900", true},
                                         GeometryCase{"negative", "-8, 60, 1300, 900", false},
                                         GeometryCase{"threeNumbers", "120, 60, 1300", false},
                                         GeometryCase{"fiveNumbers", "120, 60, 1300, 900, 1",
                                                      false},
                                         GeometryCase{"noNumber", "120, x, 1300, 900", false},
                                         GeometryCase{"emptyPiece", "120, , 1300, 900", false},
                                         GeometryCase{"noGeometry", nullptr, false}),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<GeometryCase, bool>>& info) {
      // The flag goes into the name, as in negativeNormal and negativeMaximized, because
      // GoogleTest needs different names within a suite.
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "Maximized" : "Normal");
    });

TEST(KolvanixStartState, newSettingsFileShouldLeaveTheLayoutsWindow) {
  WindowMachine machine;
  RecordingWindow window(machine);
  EXPECT_EQ(window.size(), QSize(1100, 805));
  EXPECT_FALSE(window.isMaximized());
  EXPECT_FALSE(window.isVisible());
  // Holds for a file without the section as well as for no file: starting alone must not store a
  // place.
  EXPECT_TRUE(windowSectionKeys(machine).isEmpty());
}

TEST(KolvanixStartState, tabsShouldShowTheirEmptyState) {
  WindowMachine machine;
  RecordingWindow window(machine);
  EXPECT_TRUE(window.fileSearchProgressBar->isHidden());
  EXPECT_EQ(window.fileSearchTree->columnWidth(0), 150);
  EXPECT_EQ(window.fileSearchTree->columnWidth(1), 200);
  const QList<int> widths{430, 110, 380, 175, 220, 160};
  for (int column = 0; column < widths.size(); ++column)
    EXPECT_EQ(window.localCopiesTree->columnWidth(column), widths[column]) << column;
  for (QProgressBar* bar : {window.updateLogBar, window.localCopiesBar}) {
    // Minimum and maximum both 0 make a QProgressBar show as busy, with no share of work done.
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
  }
  EXPECT_TRUE(window.lcIssuesGroup->isHidden());
}

TEST(KolvanixStartState, filterKindsShouldKeepTheirIconsFromTheSecondItemOn) {
  WindowMachine machine;
  RecordingWindow window(machine);
  // Entry 0 has no icon, so entry 1 belongs to the first file, hence files[item - 1] below. The
  // inactive list has six entries and uses the first five files; the active list has seven and
  // reaches warning.png.
  const QStringList files{"author.png", "path.png",    "id.png",
                          "color.png",  "version.png", "warning.png"};
  for (QComboBox* combo : {static_cast<QComboBox*>(window.listInCombo),
                           static_cast<QComboBox*>(window.listOutCombo)}) {
    SCOPED_TRACE(combo->objectName().toStdString());
    EXPECT_FALSE(combo->itemData(0, Qt::UserRole).isValid());
    EXPECT_EQ(combo->count(), combo == window.listInCombo ? 6 : 7);
    for (int item = 1; item < combo->count(); ++item) {
      const QIcon icon = combo->itemData(item, Qt::UserRole).value<QIcon>();
      ASSERT_FALSE(icon.isNull()) << item;
      // QIcon has no comparison of its own, so both icons are drawn at 14 by 14 and the images
      // compared.
      EXPECT_EQ(icon.pixmap(14, 14).toImage(),
                QIcon("images/" + files[item - 1]).pixmap(14, 14).toImage())
          << item;
      // Kept, not shown.
      EXPECT_TRUE(combo->itemIcon(item).isNull()) << item;
    }
    EXPECT_EQ(combo->iconSize(), QSize(14, 14));
  }
}

struct WatcherCase {
  const char* name;
  const char* steam;  // relative to the machine, "" for an empty field
  const char* local;
  int watchers;
};

class KolvanixWatcherStart : public ::testing::TestWithParam<WatcherCase> {};

TEST_P(KolvanixWatcherStart, shouldWatchEachExistingFolderOnce) {
  const WatcherCase& c = GetParam();
  WindowMachine machine;
  machine.dir.makeDir("mods");
  const auto field = [&](const char* relative) {
    // An empty field stays empty and is not joined to the machine's folder, so the window gets a
    // setting with no value.
    return *relative ? machine.dir.filePath(relative) : QString();
  };
  machine.writeConfig("[Folders]\nSteam mods = " + field(c.steam).toUtf8() +
                      "\nLocal mods = " + field(c.local).toUtf8() + "\n");
  RecordingWindow window(machine);
  // In sameText both fields name mods, and one watcher must serve the two.
  EXPECT_EQ(window.watchdog.size(), c.watchers);
  for (const auto& watcher : window.watchdog) EXPECT_TRUE(watcher->isWatching());
}

INSTANTIATE_TEST_SUITE_P(Fields, KolvanixWatcherStart,
                         ::testing::Values(WatcherCase{"emptySteamField", "", "mods", 1},
                                           WatcherCase{"sameText", "mods", "mods", 1},
                                           WatcherCase{"noExistingFolder", "none", "gone", 0},
                                           WatcherCase{"bothEmpty", "", "", 0}),
                         [](const ::testing::TestParamInfo<WatcherCase>& info) {
                           return info.param.name;
                         });

}  // namespace
