/*
 * Follows the window through closing, hiding to the tray, coming back and exiting, and checks the
 * refresh button's tool tip. Folder watchers in window.watchdog record changed mod folders; those
 * records decide whether the lists are refilled on the way back from the tray, and the tool tip is
 * built from them. RecordingWindow notes calls in window.calls, which the tests clear just before
 * the step under test where earlier calls would get in the way. As a window reads config.ini when
 * it is built, the file has to be written first.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "platform/folderWatch.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "settings/settings_ini.h"
#include "support/kolvanix_window.h"
#include "support/qt_wait.h"
#include "ui_design.h"
#include "utils/files/fileSystemWatcher.h"
#include "utils/qt_utils.h"
#include "widgets/customQPushButton.h"

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

using testsupport::RecordingWindow;
using testsupport::WindowMachine;

namespace {

// A window whose local mods field names a folder of its own, watched from the end
// of construction on.
struct WatchedWindow {
  // Declared before window and so destroyed after it: the config and the watched folder last as
  // long as the window does.
  WindowMachine machine;
  QString mods;
  std::unique_ptr<RecordingWindow> window;

  // The folder has to exist and stand in config.ini before the window is built. The leading line
  // break keeps [Folders] on a line of its own even if the caller's text ends without one.
  explicit WatchedWindow(const QByteArray& config = QByteArray()) {
    mods = machine.dir.makeDir("mods");
    machine.writeConfig(config + "\n[Folders]\nLocal mods = " + mods.toUtf8() + "\n");
    window = std::make_unique<RecordingWindow>(machine);
    window->show();
  }

  // Joins the records of all watchers into one set. Reading them must not use them up:
  // addModFolder polls this, and the close test afterwards still expects the record.
  QSet<QString> recorded() const {
    QSet<QString> paths;
    for (const auto& watcher : window->watchdog) paths.unite(watcher->getChanges());
    return paths;
  }

  // Creates a mod folder and waits until the watcher has recorded it.
  bool addModFolder(const QString& name) const {
    machine.dir.makeDir("mods/" + name);
    const QString path = QDir(mods).filePath(name);
    return testsupport::waitUntil([&] { return recorded().contains(path); });
  }
};

// Reads the file on disk rather than the window's settings, so it shows what was really written. A
// file that cannot be opened, a missing section and a section without keys all give an empty list.
QStringList sectionKeys(const WindowMachine& machine, const char* name) {
  QFile file(machine.configPath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  const IniReadResult read = IniConfig::parse(file.readAll());
  // Points into read, which therefore has to live until the keys are returned.
  const IniSection* section = read.config.section(name);
  return section ? section->keys() : QStringList();
}

struct CloseCase {
  const char* name;
  QByteArray settings;  // the section as config.ini holds it
  bool toTray;
  bool stores;
  bool trayAvailable = true;
};

class KolvanixClose : public ::testing::TestWithParam<CloseCase> {};

// Three outcomes: hide to the tray and store nothing, close and store the placement, or, without a
// [Settings] section, close and store nothing.
TEST_P(KolvanixClose, shouldHideToTheTrayOrCloseAsTheSettingsSay) {
  const CloseCase& c = GetParam();
  WatchedWindow watched(c.settings);
  RecordingWindow& window = *watched.window;
  window.trayAvailable = c.trayAvailable;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_EQ(window.watchdog.size(), 1);
  // Leaves one record behind, so that the check after the close can tell cleared records from kept
  // ones.
  ASSERT_TRUE(watched.addModFolder("Before"));
  window.calls.clear();

  window.close();

  EXPECT_EQ(window.isVisible(), false);
  EXPECT_EQ(window.tray_icon->isVisible(), c.toTray);
  const QStringList balloon{
      "showTrayMessage [Kolvanix Mod Manager] [Kolvanix was minimized to Tray] [1] [2000]"};
  EXPECT_EQ(window.userCalls(), c.toTray ? balloon : QStringList());
  // Going to the tray drops what was recorded so far; a real close leaves it alone.
  EXPECT_EQ(watched.recorded().isEmpty(), c.toTray);
  const QStringList stores{"Maximized", "Geometry"};
  EXPECT_EQ(sectionKeys(watched.machine, "Window"), c.stores ? stores : QStringList());
  if (c.stores) {
    const IniSection stored = window.settings->readSettingsSection("Window");
    const QRect rect = window.geometry();
    EXPECT_EQ(stored.get("Maximized"), QString("False"));
    EXPECT_EQ(
        stored.get("Geometry"),
        QString("%1, %2, %3, %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, KolvanixClose,
    ::testing::Values(
        CloseCase{"noSection", "", false, false},
        CloseCase{"false", "[Settings]\nMinimizeOnClose = False\n", false, true},
        CloseCase{"lowerCaseTrue", "[Settings]\nMinimizeOnClose = true\n", false, true},
        CloseCase{"otherKeysOnly", "[Settings]\nOther = True\n", false, true},
        CloseCase{"true", "[Settings]\nMinimizeOnClose = True\n", true, false},
        // Nothing could bring a hidden window back: it closes for good.
        CloseCase{"trueNoSystemTray", "[Settings]\nMinimizeOnClose = True\n", false, true, false}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

TEST(KolvanixClose, shouldStoreANegativePlaceAndTheMaximizedState) {
  WindowMachine machine;
  machine.writeConfig("[Settings]\nMinimizeOnClose = False\n");
  RecordingWindow window(machine);
  window.setGeometry(-8, 23, 1000, 700);
  window.showMaximized();
  window.close();
  const IniSection stored = window.settings->readSettingsSection("Window");
  EXPECT_EQ(stored.get("Maximized"), QString("True"));
  const QRect rect = window.geometry();
  EXPECT_EQ(
      stored.get("Geometry"),
      QString("%1, %2, %3, %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()));

  WindowMachine other;
  other.writeConfig("[Settings]\nMinimizeOnClose = False\n");
  RecordingWindow placed(other);
  // This window is never shown, so no window manager moves it and the stored text can be checked
  // against plain numbers, the minus sign included.
  placed.setGeometry(-8, 23, 1000, 700);
  placed.close();
  EXPECT_EQ(placed.settings->readSettingsSection("Window").get("Geometry"),
            QString("-8, 23, 1000, 700"));
}

TEST(KolvanixTray, iconShouldStartHiddenWithItsMenu) {
  WindowMachine machine;
  RecordingWindow window(machine);
  ASSERT_NE(window.tray_icon, nullptr);
  EXPECT_FALSE(window.tray_icon->isVisible());
  EXPECT_EQ(window.tray_icon->parent(), &window);
  ASSERT_NE(window.tray_icon->contextMenu(), nullptr);
  QStringList entries;
  for (const QAction* action : window.tray_icon->contextMenu()->actions())
    entries << action->text();
  EXPECT_EQ(entries, (QStringList{"Show", "Hide", "Exit"}));
}

// Gives null for a text that is not in the menu. Callers trigger the result directly, so the texts
// they pass have to match the entries checked above.
QAction* trayAction(const Kolvanix& window, const QString& text) {
  for (QAction* action : window.tray_icon->contextMenu()->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

struct ComeBackCase {
  const char* name;
  std::function<void(RecordingWindow&)> activate;
  bool shown;
};

class KolvanixTrayActivation : public ::testing::TestWithParam<ComeBackCase> {};

// A folder made while the window sits in the tray counts; one made before does not.
TEST_P(KolvanixTrayActivation, shouldComeBackAndRefillOnlyForChangesWhileInTheTray) {
  const ComeBackCase& c = GetParam();
  // Each activation runs with two fresh windows. A double click gives no calls for the folder made
  // before the close, and one populate call for the folder made in the tray; a single click leaves
  // the window hidden and gives none in either round.
  for (const bool changedInTray : {false, true}) {
    SCOPED_TRACE(changedInTray ? "changed in the tray" : "changed before");
    WatchedWindow watched("[Settings]\nMinimizeOnClose = True\n");
    RecordingWindow& window = *watched.window;
    if (!changedInTray) {
      ASSERT_TRUE(watched.addModFolder("Before"));
    }
    window.close();
    ASSERT_FALSE(window.isVisible());
    if (changedInTray) {
      ASSERT_TRUE(watched.addModFolder("InTray"));
    }
    window.calls.clear();

    c.activate(window);

    EXPECT_EQ(window.isVisible(), c.shown);
    EXPECT_EQ(window.tray_icon->isVisible(), !c.shown);
    QStringList calls = window.userCalls();
    // A folder change also calls for the tool tip, at a time the test does not control, so those
    // calls are left out.
    calls.removeAll("restartBttnTooltip");
    const bool refilled = c.shown && changedInTray;
    const QStringList refill{"populate [] [] [] [program]"};
    EXPECT_EQ(calls, refilled ? refill : QStringList());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Activations, KolvanixTrayActivation,
    ::testing::Values(
        ComeBackCase{
            "doubleClick",
            [](RecordingWindow& w) { emit w.tray_icon->activated(QSystemTrayIcon::DoubleClick); },
            true},
        ComeBackCase{"showInMenu", [](RecordingWindow& w) { trayAction(w, "Show")->trigger(); },
                     true},
        ComeBackCase{
            "singleClick",
            [](RecordingWindow& w) { emit w.tray_icon->activated(QSystemTrayIcon::Trigger); },
            false},
        ComeBackCase{
            "middleClick",
            [](RecordingWindow& w) { emit w.tray_icon->activated(QSystemTrayIcon::MiddleClick); },
            false},
        ComeBackCase{
            "menuRequest",
            [](RecordingWindow& w) { emit w.tray_icon->activated(QSystemTrayIcon::Context); },
            false},
        ComeBackCase{"hideInMenu", [](RecordingWindow& w) { trayAction(w, "Hide")->trigger(); },
                     false}),
    [](const ::testing::TestParamInfo<ComeBackCase>& info) { return info.param.name; });

TEST(KolvanixTray, exitShouldEndTheLoopAndStoreNothing) {
  WindowMachine machine;
  machine.writeConfig("[Settings]\nMinimizeOnClose = False\n");
  RecordingWindow window(machine);
  window.show();
  // With a [Settings] section an ordinary close would add the Window section, so unchanged bytes
  // show that Exit takes another way.
  const QByteArray before = testsupport::readFileBytes(machine.configPath());
  // The application's own loop, as in the program: it ends only through quit,
  // and leaves no quit request standing for later loops of this process.
  QTimer::singleShot(0, &window, [&] { trayAction(window, "Exit")->trigger(); });
  // Ends a loop that Exit failed to stop: after five seconds the code is 99 instead of 0, and the
  // test fails rather than hangs.
  QTimer::singleShot(5000, &window, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(testsupport::readFileBytes(machine.configPath()), before);
}

TEST(KolvanixTray, minimizeBoxShouldDecideTheNextClose) {
  WindowMachine machine;
  RecordingWindow window(machine);
  window.show();
  // No config was written, and the box starts unchecked. This click turns it on and the close goes
  // to the tray; the second click turns it off, and the window closes for good and stores its
  // placement.
  QTest::mouseClick(window.minimizeBox, Qt::LeftButton);
  window.close();
  EXPECT_TRUE(window.tray_icon->isVisible());
  emit window.tray_icon->activated(QSystemTrayIcon::DoubleClick);
  ASSERT_TRUE(window.isVisible());
  QTest::mouseClick(window.minimizeBox, Qt::LeftButton);
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.tray_icon->isVisible());
  EXPECT_EQ(sectionKeys(machine, "Window"), (QStringList{"Maximized", "Geometry"}));
}

// --- the refresh button's list of changes ---

const QString heading = "<b>Changes since last refresh:</b><br>";

// Watchers over a root that is never watched: records come from handed events.
struct ToolTipFixture {
  // Order matters: root needs machine, handler needs the window's button and root, and members are
  // set up in the order they are declared.
  WindowMachine machine;
  RecordingWindow window{machine};
  QString root = machine.dir.makeDir("steam");
  std::shared_ptr<fileSystemWatcher::MyFileSystemEventHandler> handler =
      std::make_shared<fileSystemWatcher::MyFileSystemEventHandler>(nullptr, window.restartBttn,
                                                                    root);

  ToolTipFixture() {
    // Replaces the watchers the window made for itself, so the tool tip sees only what the test
    // hands to handler.
    window.watchdog = {std::make_shared<fileSystemWatcher::MyFileSystemObserver>(handler, root)};
  }

  QString modPath(const QString& name) const { return QDir(root).filePath(name); }

  // Reports a folder inside the mod; the handler has to reduce root/New/About to the mod folder
  // root/New, which is the path the tool tip expects.
  void created(const QString& name) const {
    handler->on_created(
        {platform::FolderChange::Kind::Created, modPath(name) + "/About", {}, true});
  }
  void deleted(const QString& name) const {
    handler->on_deleted({platform::FolderChange::Kind::Deleted, modPath(name), {}, true});
  }
  // The row carries its mod record under Qt::UserRole, and the tool tip finds the mod's name
  // through the path in it. The list owns the row.
  QTreeWidgetItem* listed(QTreeWidget* list, const QString& path, const QString& name) {
    auto* row = new QTreeWidgetItem(list, {name});
    row->setData(0, Qt::UserRole, rowRecordVariant(Mod::fromValues({.path = path, .name = name})));
    return row;
  }
  QString toolTip() {
    // The qualified name runs Kolvanix's own code and bypasses any override in the recording
    // class.
    window.Kolvanix::restartBttnTooltip();
    return window.restartBttn->toolTip();
  }
};

struct ToolTipCase {
  const char* name;
  std::function<void(ToolTipFixture&)> act;
  // A function and not a text, because the paths depend on the fixture's root, which exists only
  // once the test runs.
  std::function<QString(ToolTipFixture&)> expected;
};

QString entry(const QString& name, const QString& path) {
  return "<br><b>" + name + "</b><br>" + path;
}

std::vector<ToolTipCase> toolTipCases() {
  return {
      {"headingAloneAfterAClear",
       [](ToolTipFixture& f) {
         f.created("New");
         f.window.clearChangesForRestartBttn();
         EXPECT_TRUE(f.window.restartBttn->toolTip().isEmpty());
       },
       [](ToolTipFixture&) { return heading; }},
      {"newFolder", [](ToolTipFixture& f) { f.created("New"); },
       [](ToolTipFixture& f) { return heading + entry("[New mod]", f.modPath("New")); }},
      {"listedModDeleted",
       [](ToolTipFixture& f) {
         f.listed(f.window.listOut, f.modPath("Old"), "Old Mod");
         f.deleted("Old");
       },
       [](ToolTipFixture& f) { return heading + entry("Old Mod", f.modPath("Old")); }},
      {"listedModHiddenByAFilter",
       [](ToolTipFixture& f) {
         f.listed(f.window.listIn, f.modPath("Hidden"), "Hidden Mod")->setHidden(true);
         f.deleted("Hidden");
       },
       [](ToolTipFixture& f) { return heading + entry("Hidden Mod", f.modPath("Hidden")); }},
      {"pathInAnotherLetterCase",
       [](ToolTipFixture& f) {
         // Paths are compared with their letter case, so CASE does not match case, and an unlisted
         // path shows as [New mod] even for a deletion.
         f.listed(f.window.listIn, f.modPath("CASE"), "Upper");
         f.deleted("case");
       },
       [](ToolTipFixture& f) { return heading + entry("[New mod]", f.modPath("case")); }},
      {"twoRowsWithOnePathTakeTheLater",
       [](ToolTipFixture& f) {
         // The listOut row is added first and still wins, so later means the order of the lists,
         // listIn before listOut, not the order of adding.
         f.listed(f.window.listOut, f.modPath("Twice"), "Active row");
         f.listed(f.window.listIn, f.modPath("Twice"), "Inactive row");
         f.deleted("Twice");
       },
       [](ToolTipFixture& f) { return heading + entry("Active row", f.modPath("Twice")); }},
      {"markupShownAsText",
       [](ToolTipFixture& f) {
         f.listed(f.window.listIn, f.modPath("<i>x"), "<b>Bold</b> & <img src=a>");
         f.deleted("<i>x");
       },
       [](ToolTipFixture& f) {
         return heading +
                entry("&lt;b&gt;Bold&lt;/b&gt; &amp; &lt;img src=a&gt;", f.modPath("&lt;i&gt;x"));
       }},
  };
}

class KolvanixRefreshToolTip : public ::testing::TestWithParam<ToolTipCase> {};

TEST_P(KolvanixRefreshToolTip, shouldListTheChangedFolders) {
  const ToolTipCase& c = GetParam();
  ToolTipFixture f;
  c.act(f);
  EXPECT_EQ(f.toolTip(), c.expected(f));
}

INSTANTIATE_TEST_SUITE_P(Records, KolvanixRefreshToolTip, ::testing::ValuesIn(toolTipCases()),
                         [](const ::testing::TestParamInfo<ToolTipCase>& info) {
                           return info.param.name;
                         });

TEST(KolvanixRefreshToolTipOrder, twoEntriesShouldBeJoinedInAnyOrder) {
  ToolTipFixture f;
  f.created("A");
  f.created("B");
  const QString a = entry("[New mod]", f.modPath("A"));
  const QString b = entry("[New mod]", f.modPath("B"));
  const QString tip = f.toolTip();
  // The order of records is not fixed, so both are accepted. Besides the break each entry starts
  // with, a break and two spaces join them.
  EXPECT_TRUE(tip == heading + a + "<br>  " + b || tip == heading + b + "<br>  " + a)
      << tip.toStdString();
}

TEST(KolvanixRefreshToolTipWatcher, manyFilesInOneNewFolderShouldGiveOneEntryAndOneFlash) {
  WatchedWindow watched;
  RecordingWindow& window = *watched.window;
  QSignalSpy flashes(window.restartBttn, &CustomQPushButton::flash);
  QSignalSpy changes(window.restartBttn, &CustomQPushButton::dataChanged);
  watched.machine.dir.makeDir("mods/Many/Textures");
  for (int i = 0; i < 30; ++i)
    watched.machine.dir.writeFile(QString("mods/Many/Textures/t%1.png").arg(i), "x");
  ASSERT_TRUE(testsupport::waitUntil([&] { return changes.count() >= 1; }));
  // Waiting on after the first signal gives the other files time to cause a second; without it the
  // counts could be read too early.
  QTest::qWait(300);
  EXPECT_EQ(flashes.count(), 1);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(window.calls.count("restartBttnTooltip"), 1);
  window.Kolvanix::restartBttnTooltip();
  EXPECT_EQ(window.restartBttn->toolTip(),
            heading + entry("[New mod]", QDir(watched.mods).filePath("Many")));
  EXPECT_TRUE(window.restartBttn->flashing);
}

}  // namespace
