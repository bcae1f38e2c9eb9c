/*
 * Builds the program's main window on a temporary machine and checks its button wiring, its state
 * after construction and a few widget rules. The window used here records the handlers it is asked
 * to run in a list of calls, so a test performs a user action and compares that list. Calls made
 * while the window starts are cleared first where they would mix with the action. Where a
 * handler's real effect is wanted, the test names the base class in the call and so passes by the
 * recording. The wiring, versions, icons and sizes are tables, with a new machine and window for
 * each row.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <atomic>
#include <functional>
#include <stdexcept>

#include "app/itemHelpers.h"
#include "app/webAddresses.h"
#include "program_pictures.h"
#include "settings/settings.h"
#include "support/kolvanix_window.h"
#include "support/log_capture.h"
#include "support/qt_wait.h"
#include "ui_design.h"
#include "utils/runtime/worker.h"
#include "widgets/customQPushButton.h"

// Readable failures for the call lists compared below.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

using testsupport::RecordingWindow;
using testsupport::sameImage;
using testsupport::WindowMachine;

namespace {

// The calls a user's action led to. The start page's finished load (which calls
// addButton) arrives whenever the loopback port answers, so it is left out here;
// the browser tests watch it.
QStringList actionCalls(const RecordingWindow& window) {
  // A copy, so that the window's own list keeps its addButton entries.
  QStringList calls = window.calls;
  calls.removeAll(QStringLiteral("addButton"));
  return calls;
}

// A drag of the splitter handle by `dy` pixels, with the left button held.
void dragSplitter(QSplitter* splitter, int dy) {
  // Handle 0 of a QSplitter is never shown; handle 1 lies between the first and the second widget.
  QWidget* handle = splitter->handle(1);
  const QPoint start = handle->rect().center();
  const QPoint end = start + QPoint(0, dy);
  QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // For a move Qt reports no changing button, just the one still held. The release below is the
  // reverse: it names the left button and holds none. sendEvent delivers the three at once and in
  // order.
  QMouseEvent move(QEvent::MouseMove, end, handle->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(end), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &press);
  QApplication::sendEvent(handle, &move);
  QApplication::sendEvent(handle, &release);
}

// On the File Search tab, made current so that the rows have their places.
void doubleClickRow(RecordingWindow& window, QTreeWidgetItem* item) {
  QTreeWidget* tree = window.fileSearchTree;
  window.tabWidget->setCurrentWidget(window.tab_5);
  // The switch itself reaches the tab handler; only the double click counts here.
  window.calls.clear();
  // A row has no valid rectangle until the tree has laid it out, so a click before that would miss
  // it.
  ASSERT_TRUE(testsupport::waitUntil([&] { return tree->visualItemRect(item).isValid(); }));
  const QPoint at = tree->visualItemRect(item).center();
  // Item views take mouse events in their viewport, and the row's rectangle is given in the
  // viewport's coordinates as well.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void pressReturnIn(RecordingWindow& window, QTreeWidget* list) {
  // A widget gets the keyboard focus only in the active window, so the window is activated before
  // the list is focused.
  QApplication::setActiveWindow(&window);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Return);
}

void clickAction(QLineEdit* field, QAction* action) {
  // A QLineEdit shows an action as a tool button of its own, reachable as a child whose default
  // action is that action. Clicking it tests the same way a user takes, unlike triggering the
  // action.
  for (QToolButton* button : field->findChildren<QToolButton*>()) {
    if (button->defaultAction() == action) {
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  }
  // Without this a missing button would look like a click that led to no calls.
  ADD_FAILURE() << "no button shows the action";
}

QString sep() {
  return QString(QDir::separator());
}

// One connection of the button wiring: what the user does and the calls that
// must follow, exactly and in order.
struct WiringCase {
  // Becomes the name of the test, so it must be unique and hold just letters, digits and
  // underscores. The text is not owned and has to outlive the case.
  const char* name;
  std::function<void(RecordingWindow&)> act;
  // A function and not a plain list, because some expected values, such as the settings folder,
  // are known only once the window exists.
  std::function<QStringList(RecordingWindow&)> expected;
};

QStringList just(const QString& call) {
  return {call};
}

// The table is built before there is a window, so a button is named by a pointer to member and
// looked up in the window of the running test.
std::function<void(RecordingWindow&)> clickOn(QPushButton* Ui_MainWindow::*button) {
  return [button](RecordingWindow& w) { QTest::mouseClick(w.*button, Qt::LeftButton); };
}

// For calls whose text does not depend on the window.
std::function<QStringList(RecordingWindow&)> gives(const QString& call) {
  return [call](RecordingWindow&) { return just(call); };
}

// A folder button and its twin both open the folder its field shows at the click.
std::vector<WiringCase> folderCases() {
  std::vector<WiringCase> cases;
  struct Folder {
    const char* name;
    QPushButton* Ui_MainWindow::*main;
    QPushButton* Ui_MainWindow::*twin;
    CustomQLineEdit* Ui_MainWindow::*field;
  };
  const Folder folders[] = {
      {"gameFolder", &Ui_MainWindow::gfBttn, &Ui_MainWindow::gfBttn2, &Ui_MainWindow::gf},
      {"configFolder", &Ui_MainWindow::cfBttn, &Ui_MainWindow::cfBttn2, &Ui_MainWindow::cf},
      {"steamMods", &Ui_MainWindow::smBttn, &Ui_MainWindow::smBttn2, &Ui_MainWindow::sm},
      {"localMods", &Ui_MainWindow::lmBttn, &Ui_MainWindow::lmBttn2, &Ui_MainWindow::lm}};
  // The cases keep pointers into these strings, so the vector is static and gets its room before
  // the first name is added. Growing it would move the strings, and short ones hold their
  // characters inside the moved object. Four folders with two buttons give 8 names, well within
  // 32.
  static std::vector<std::string> names;
  names.reserve(32);
  for (const Folder& f : folders) {
    for (const bool twin : {false, true}) {
      // Gives, for example, "gameFolder" for the main button and "gameFolderTwin" for its twin.
      names.push_back(std::string(f.name) + (twin ? "Twin" : ""));
      // The folder is captured by value because the array it comes from ends with this function.
      // Its field is filled after construction, so a handler that had remembered the earlier text
      // would fail.
      cases.push_back({names.back().c_str(),
                       [f, twin](RecordingWindow& w) {
                         (w.*f.field)->setText(QStringLiteral("/set/after/start ü"));
                         QTest::mouseClick(w.*(twin ? f.twin : f.main), Qt::LeftButton);
                       },
                       gives(QStringLiteral("openFolder [/set/after/start ü]"))});
    }
  }
  return cases;
}

std::vector<WiringCase> wiringCases() {
  std::vector<WiringCase> cases = folderCases();
  // A web address is opened through the same call as a file; "[defaults]" is how the recording
  // shows the arguments left out.
  const QString faq = QStringLiteral("tryToOpen [%1] [defaults]").arg(webAddresses::wikiFaq);
  const QString refresh = QStringLiteral("populate [] [] [] [refresh button]");
  const std::vector<WiringCase> rest = {
      {"autodetect", clickOn(&Ui_MainWindow::autoPathsBttn), gives("autoDetectPaths")},
      {"expansions",
       [](RecordingWindow& w) {
         // Expansions have no field in the window: the button reads the saved setting at the
         // click. The twin's case saves nothing and expects an empty path.
         w.settings->saveSettings("Folders", "Expansions", "/saved/expansions");
         QTest::mouseClick(w.expBttn, Qt::LeftButton);
       },
       gives("openFolder [/saved/expansions]")},
      {"expansionsTwinWithoutSetting", clickOn(&Ui_MainWindow::expBttn2), gives("openFolder []")},
      {"settingsFolder", clickOn(&Ui_MainWindow::settingsBttn),
       [](RecordingWindow& w) {
         return just("openFolder [" + w.settings->settingsFolder() + "]");
       }},
      {"settingsFolderTwin", clickOn(&Ui_MainWindow::settingsBttn2),
       [](RecordingWindow& w) {
         return just("openFolder [" + w.settings->settingsFolder() + "]");
       }},
      {"wiki", clickOn(&Ui_MainWindow::wikiBttn), gives(faq)},
      {"wikiTwin", clickOn(&Ui_MainWindow::wikiBttn2), gives(faq)},
      {"refresh", [](RecordingWindow& w) { QTest::mouseClick(w.restartBttn, Qt::LeftButton); },
       gives(refresh)},
      {"splitterDrag", [](RecordingWindow& w) { dragSplitter(w.splitter, 30); },
       gives("toggleTopHiddenButtons")},
      {"importList", clickOn(&Ui_MainWindow::loadListBttn),
       gives("openMismatchDialog [list file]")},
      {"importSave", clickOn(&Ui_MainWindow::loadSaveBttn), gives("openMismatchDialog [save]")},
      {"clipboard", clickOn(&Ui_MainWindow::clipboardBttn), gives("toClipboard")},
      {"logAnalyzer", clickOn(&Ui_MainWindow::logAnalyzerBttn), gives("logAnalyzer")},
      {"rentry", clickOn(&Ui_MainWindow::shareBttn), gives("share_with_rentry")},
      {"exportList", clickOn(&Ui_MainWindow::saveListBttn), gives("saveList")},
      {"stripTwice",
       [](RecordingWindow& w) {
         // Two clicks must give two dialogs, each with a window of its own, rather than the first
         // one shown again.
         QTest::mouseClick(w.stripBttn, Qt::LeftButton);
         QTest::mouseClick(w.stripBttn, Qt::LeftButton);
       },
       [](RecordingWindow&) {
         return QStringList{"execDialog ModsStrippingDialog fresh window",
                            "execDialog ModsStrippingDialog fresh window"};
       }},
      {"compressTextures", clickOn(&Ui_MainWindow::compressTexturesBttn),
       gives("execDialog CompressTexturesDialog fresh window")},
      {"createPack", clickOn(&Ui_MainWindow::packCfgBttn), gives("packMode")},
      {"fixIntegrity", clickOn(&Ui_MainWindow::integrityBttn), gives("fixIntegrity")},
      {"donate", clickOn(&Ui_MainWindow::donateBttn), gives("donate")},
      // The pack tab is out of the tab bar: its buttons are reached by their slot.
      {"installPack", [](RecordingWindow& w) { w.installPackBttn->click(); }, gives("installPack")},
      {"uninstallPack", [](RecordingWindow& w) { w.uninstallPackBttn->click(); },
       gives("uninstallPack")},
      {"runPack", [](RecordingWindow& w) { w.runPackBttn->click(); }, gives("runPack")},
      {"download", clickOn(&Ui_MainWindow::downloadBttn), gives("steamDownload")},
      {"searchKeepsTheTextAsTyped",
       [](RecordingWindow& w) {
         // The spaces around the word must reach the search, as trimming would change what is
         // looked for.
         w.fileSearchLine->setText("  Needle ");
         QTest::mouseClick(w.fileSearchStartBttn, Qt::LeftButton);
       },
       gives("runFileSearch [  Needle ]")},
      {"searchWithEmptyText", clickOn(&Ui_MainWindow::fileSearchStartBttn),
       gives("runFileSearch []")},
      {"openFileHit",
       [](RecordingWindow& w) {
         auto* mod = new QTreeWidgetItem(w.fileSearchTree, {"Mod", "", "/mods/Mod"});
         // The second column holds the file name and the third its folder. The path to open joins
         // them: "/mods/Mod/About", the separator and "About.xml".
         auto* file = new QTreeWidgetItem(mod, {"", "About.xml", "/mods/Mod/About"});
         // The child row has no place on the screen while its parent is collapsed.
         mod->setExpanded(true);
         doubleClickRow(w, file);
       },
       gives("tryToOpen [/mods/Mod/About" + sep() + "About.xml] [defaults]")},
      {"openModHit",
       [](RecordingWindow& w) {
         // A mod row has an empty file name, so the same joining gives its folder with a separator
         // at the end.
         auto* mod = new QTreeWidgetItem(w.fileSearchTree, {"Mod", "", "/mods/Mod"});
         doubleClickRow(w, mod);
       },
       gives("tryToOpen [/mods/Mod" + sep() + "] [defaults]")},
      {"addToDownloadList",
       [](RecordingWindow& w) {
         // Enabled by hand, because a mouse click on a disabled button does nothing.
         w.addToDownloadListBttn->setEnabled(true);
         QTest::mouseClick(w.addToDownloadListBttn, Qt::LeftButton);
       },
       gives("addModToDownloadList")},
      {"setupSteamCmd", clickOn(&Ui_MainWindow::setupSteamCmd), gives("setupSteamCmdFolder")},
      {"checkModsUpdates", clickOn(&Ui_MainWindow::checkModsUpdates), gives("checkForModsUpdates")},
      {"urlButtonTogglesItself",
       [](RecordingWindow& w) {
         // The button is checkable and changes its own state; the handler is called for both
         // directions.
         QTest::mouseClick(w.urlBttn, Qt::LeftButton);
         EXPECT_TRUE(w.urlBttn->isChecked());
         QTest::mouseClick(w.urlBttn, Qt::LeftButton);
         EXPECT_FALSE(w.urlBttn->isChecked());
       },
       [](RecordingWindow&) {
         return QStringList{"changeUrlVisibility", "changeUrlVisibility"};
       }},
      {"returnInAddressLine",
       [](RecordingWindow& w) {
         // The address line is hidden at the start, so it is shown before it gets the key.
         w.urlBar->show();
         QTest::keyClick(w.urlBar, Qt::Key_Return);
       },
       gives("openUrlInWeb")},
      {"inactiveSearchAction",
       [](RecordingWindow& w) {
         // The icon must have changed already when the click returns, and the expected list puts
         // the icon change before the filtering.
         clickAction(w.searchIn, w.searchInAction);
         EXPECT_TRUE(sameImage(w.searchInAction->icon(), "images/Show_w.png"));
       },
       [](RecordingWindow&) {
         return QStringList{"changeSearchIcon searchIn checked", "scrollToCurrentAndFilterListIn"};
       }},
      {"activeSearchAction",
       [](RecordingWindow& w) {
         clickAction(w.searchOut, w.searchOutAction);
         EXPECT_TRUE(sameImage(w.searchOutAction->icon(), "images/Show_w.png"));
       },
       [](RecordingWindow&) {
         return QStringList{"changeSearchIcon searchOut checked",
                            "scrollToCurrentAndFilterListOut"};
       }},
      {"merge", [](RecordingWindow& w) { w.mergeModsBttn->click(); },
       gives("execDialog MergeModsDialog fresh window")},
      {"updates", [](RecordingWindow& w) { QTest::mouseClick(w.updatesBttn, Qt::LeftButton); },
       gives("execDialog UpdatesDialog fresh window checker")},
      {"returnInInactiveList", [](RecordingWindow& w) { pressReturnIn(w, w.listIn); },
       gives("moveItems [listIn]")},
      {"returnInActiveList", [](RecordingWindow& w) { pressReturnIn(w, w.listOut); },
       gives("moveItems [listOut]")},
  };
  // The folder cases come first, followed by the rest in the order written above.
  cases.insert(cases.end(), rest.begin(), rest.end());
  return cases;
}

// The cases share no window, so an action cannot leave state behind for the next one.
class KolvanixWiring : public ::testing::TestWithParam<WiringCase> {};

TEST_P(KolvanixWiring, userActionShouldReachItsHandlerWithItsArguments) {
  const WiringCase& c = GetParam();
  WindowMachine machine;
  RecordingWindow window(machine);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The first fill's date scan reports now, not inside an action that runs events.
  if (window.thread2) window.thread2->wait();
  // Delivers what the finished thread has posted to the window. Waiting for the thread alone would
  // leave those calls to arrive after the list is cleared.
  QCoreApplication::sendPostedEvents(&window);
  window.calls.clear();
  c.act(window);
  // The expected list is worked out after the action, from the same window.
  EXPECT_EQ(actionCalls(window), c.expected(window));
}

INSTANTIATE_TEST_SUITE_P(Connections, KolvanixWiring, ::testing::ValuesIn(wiringCases()),
                         [](const ::testing::TestParamInfo<WiringCase>& info) {
                           return info.param.name;
                         });

TEST(KolvanixFrame, ownPagesShouldOpenInTheDefaultBrowserAndHomeOnTheCommunitySite) {
  // "https:" is what sends an address to the default browser instead of starting it.
  for (const QString& page : {webAddresses::wikiFaq, webAddresses::wiki, webAddresses::donation})
    EXPECT_TRUE(page.contains("https:")) << page.toStdString();
  // The path is appended without a slash, so the service's base address has to end with one.
  EXPECT_EQ(webAddresses::workshopHome().toString(),
            http::Endpoints::base(http::Service::SteamCommunity) + "app/294100/workshop/");
}

TEST(KolvanixFrame, stopShouldRequestOnlyWhileASearchRuns) {
  WindowMachine machine;
  RecordingWindow window(machine);
  window.show();

  // With no search running, the click must leave no request behind, which could otherwise stop the
  // next search, and the button stays enabled.
  QTest::mouseClick(window.fileSearchStopBttn, Qt::LeftButton);
  EXPECT_FALSE(window.fileSearchStopRequest);
  EXPECT_TRUE(window.fileSearchStopBttn->isEnabled());

  // Keeps the thread below running until the checks are done.
  std::atomic<bool> release{false};
  window.searchThread = worker::start(QStringLiteral("search"), [&] {
    while (!release) QThread::msleep(5);
  });
  // The click must not come before the thread runs, or it would be handled like the one above.
  ASSERT_TRUE(testsupport::waitUntil([&] { return window.searchThread->isRunning(); }));
  // A search keeps Search disabled until it has seen the request or ended.
  window.fileSearchStartBttn->setEnabled(false);
  QTest::mouseClick(window.fileSearchStopBttn, Qt::LeftButton);
  EXPECT_TRUE(window.fileSearchStopRequest);
  EXPECT_FALSE(window.fileSearchStopBttn->isEnabled());
  // The search's own share sees the same request.
  const auto shared = window.fileSearchStopRequest.share();
  // The share taken after the request already reads true, so a worker that holds it sees the stop
  // without touching the window.
  EXPECT_TRUE(shared->load());
  // Ends the thread's loop, which would otherwise run on for good.
  release = true;
}

// --- construction ---

TEST(KolvanixConstruction, shouldLogItsStepsInOrderAndOpenOnTheFirstTab) {
  // The capture has to exist before the window, because the messages come from the window's
  // construction.
  testsupport::LogCapture log;
  WindowMachine machine;
  RecordingWindow window(machine);
  // These four steps are expected first and in this order.
  const QStringList ours{"Building GUI", "GUI generated", "Rimworld object instantiation",
                         "Rimworld object instantiation completed"};
  const QStringList fill{"Populating mods", "Mods added to QTreeWidgets"};
  QStringList seen;
  // Messages outside the two lists and two prefixes are skipped, so a new log line elsewhere does
  // not break the test, while a repeated or misplaced one of these does.
  for (const QString& message : log.messages()) {
    if (ours.contains(message) || fill.contains(message) ||
        message.startsWith("Kolvanix Mod Manager v.") || message.startsWith("Game version: "))
      seen << message;
  }
  // info, then the version, then the theme with its first fill of the lists,
  // which calls info again.
  EXPECT_EQ(seen, ours + QStringList({"Game version: 1.2", "Kolvanix Mod Manager v. 1.9.2",
                                      "Populating mods", "Game version: 1.2",
                                      "Mods added to QTreeWidgets"}));
  // The window opens on its first tab, whatever tab the form left current.
  EXPECT_EQ(window.tabWidget->currentIndex(), 0);
}

struct VersionCase {
  const char* name;
  // Raw bytes, since the cases differ in line ends and encoding.
  QByteArray file;
  const char* version;
};

class KolvanixVersionTitle : public ::testing::TestWithParam<VersionCase> {};

TEST_P(KolvanixVersionTitle, shouldShowTheFirstLineStrippedInTheTitle) {
  const VersionCase& c = GetParam();
  testsupport::LogCapture log;
  WindowMachine machine;
  // Written before the window is built, which reads it during construction.
  machine.setVersionFile(c.file);
  RecordingWindow window(machine);
  const QString version = QString::fromUtf8(c.version);
  EXPECT_EQ(window.kolvanixVersion, version);
  // The title has no space after "v.", while the log line below has one.
  EXPECT_EQ(window.windowTitle(), "Kolvanix Mod Manager v." + version + " by Tovrel");
  EXPECT_TRUE(log.messages().contains("Kolvanix Mod Manager v. " + version));
}

// In the first case the first line is "  1.9.2 ", which is stripped to "1.9.2"; the later lines
// are ignored. A blank first line gives an empty version and does not fall through to the second.
// A lone CR ends a line just as LF does.
INSTANTIATE_TEST_SUITE_P(
    Files, KolvanixVersionTitle,
    ::testing::Values(VersionCase{"paddedCrLfAndMoreLines", "  1.9.2 \r\n2.0\nmore\n", "1.9.2"},
                      VersionCase{"empty", "", ""},
                      VersionCase{"blankFirstLine", " \t\n1.9.2\n", ""},
                      VersionCase{"crAloneEndsTheLine", "1.9.3\r1.9.4", "1.9.3"},
                      VersionCase{"noLineEnd", "1.10", "1.10"},
                      // Only CR and LF end the line; a line separator is stripped as
                      // white space at the end only.
                      VersionCase{"otherSeparatorsStayInside", "1.2\xe2\x80\xa8x \xe2\x80\xa8",
                                  "1.2\xe2\x80\xa8x"},
                      VersionCase{"utf8", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

TEST(KolvanixConstruction, shouldEndWithoutItsVersionFile) {
  WindowMachine machine;
  // The ASSERT also proves that the file was there, so that the exception below comes from its
  // removal.
  ASSERT_TRUE(QFile::remove(machine.dir.filePath("work/database/Version.txt")));
  // The exception has to leave the constructor itself, so no window comes into being.
  EXPECT_THROW(RecordingWindow window(machine), std::runtime_error);
}

TEST(KolvanixConstruction, hideStatusShouldSetTheCompactMarginsOnlyWhenAsked) {
  // An untouched copy of the form supplies the usual margins, so a change in the form needs no
  // change here.
  QMainWindow plain;
  Ui_MainWindow layout;
  layout.setupUi(&plain);
  for (const bool hide : {false, true}) {
    WindowMachine machine;
    RecordingWindow window(machine, hide);
    window.show();
    // A widget counts as visible only when its window is shown, hence the show() above.
    EXPECT_EQ(window.mainStatusBar()->isVisible(), !hide);
    // With the status bar hidden, this outer layout loses its top and bottom margins, and the
    // inner one below keeps 3 pixels there.
    EXPECT_EQ(window.gridLayout->contentsMargins(),
              hide ? QMargins(9, 0, 9, 0) : layout.gridLayout->contentsMargins());
    EXPECT_EQ(window.gridLayout_14->contentsMargins(),
              hide ? QMargins(9, 3, 9, 3) : layout.gridLayout_14->contentsMargins());
  }
}

TEST(KolvanixConstruction, shouldLeaveTheWindowInItsStartState) {
  WindowMachine machine;
  RecordingWindow window(machine);
  window.show();
  QStringList tabs;
  for (int i = 0; i < window.tabWidget->count(); ++i) tabs << window.tabWidget->tabText(i);
  // The pack page is missing from this list on purpose, although the window still owns it.
  EXPECT_EQ(tabs,
            (QStringList{"Mods", "Local copies (WIP)", "Downloader", "Update log", "File Search"}));
  EXPECT_EQ(window.tabWidget->currentIndex(), 0);
  // A hidden button cannot be reached with the mouse, which is why the wiring case for merging
  // calls click().
  EXPECT_TRUE(window.mergeModsBttn->isHidden());
  // The pack page is out of the tab bar but still the window's, lists and all.
  EXPECT_TRUE(window.isAncestorOf(window.tab_2));
  EXPECT_TRUE(window.isAncestorOf(window.modPackList));
  EXPECT_TRUE(window.isAncestorOf(window.modPackContent));
  EXPECT_TRUE(window.urlBar->isHidden());
  EXPECT_TRUE(window.urlBttn->isCheckable());
  EXPECT_FALSE(window.urlBttn->isChecked());
  EXPECT_TRUE(window.fileSearchStopBttn->isEnabled());
  // The two filter fields have to match in every point checked in this loop.
  for (auto [field, action] : {std::pair{window.searchIn, window.searchInAction},
                               std::pair{window.searchOut, window.searchOutAction}}) {
    ASSERT_NE(action, nullptr);
    // The field owns its action, so the two are destroyed together.
    EXPECT_EQ(action->parent(), field);
    EXPECT_EQ(action->text(), "Show/hide mismatched mods");
    EXPECT_TRUE(field->actions().contains(action));
    EXPECT_TRUE(action->isCheckable());
    EXPECT_FALSE(action->isChecked());
    // A new installation starts in the dark theme.
    EXPECT_TRUE(sameImage(action->icon(), "images/Hide_w.png"));
  }
  // The refresh button sits in the corner of the tab bar, so it stays in view whichever tab is
  // current.
  EXPECT_EQ(window.tabWidget->cornerWidget(Qt::TopRightCorner), window.restartBttn);
  EXPECT_EQ(window.restartBttn->objectName(), "restartBttn");
  EXPECT_TRUE(window.restartBttn->text().isEmpty());
  EXPECT_TRUE(sameImage(window.restartBttn->icon(), "images/update.png"));
  EXPECT_TRUE(window.restartBttn->isVisible());
  for (QPushButton* button : {window.prevPageBttn, window.forwPageBttn, window.homePageBttn,
                              window.urlBttn, window.addToDownloadListBttn}) {
    EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    EXPECT_EQ(button->iconSize(), QSize(32, 32));
  }
  EXPECT_FALSE(window.rentryTime.has_value());
}

// The web engine is loaded, and starts its processes, when the Downloader tab is
// first shown: not while the window is built, nor while it shows another tab.
struct BrowserStartCase {
  const char* name;
  bool downloaderFirst;  // the window opens on the Downloader tab
};

class KolvanixBrowserStart : public ::testing::TestWithParam<BrowserStartCase> {};

TEST_P(KolvanixBrowserStart, browserShouldBeMadeWhenItsTabIsFirstShown) {
  WindowMachine machine;
  RecordingWindow window(machine);
  // Checks the window's two accessors and also searches the holder, so a view created without
  // being stored would be noticed.
  const auto noBrowser = [&] {
    return window.channel() == nullptr && window.web() == nullptr &&
           window.webHolder->findChild<QWebEngineView*>() == nullptr;
  };
  EXPECT_TRUE(noBrowser());
  // Making the tab current in a window that is not shown yet must not start the browser.
  if (GetParam().downloaderFirst) window.tabWidget->setCurrentWidget(window.tab_4);
  // Gives a deferred start its chance to run, so that the check below means something.
  QCoreApplication::processEvents();
  EXPECT_TRUE(noBrowser());

  window.show();
  if (!GetParam().downloaderFirst) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Other start-up events get a moment to run, as a browser made late by one of them would
    // escape an immediate check.
    QTest::qWait(100);
    EXPECT_TRUE(noBrowser());
    window.tabWidget->setCurrentWidget(window.tab_4);
  }
  // Waits instead of checking at once, so the test does not depend on the browser being made
  // inside the tab switch.
  ASSERT_TRUE(testsupport::waitUntil([&] { return window.channel() != nullptr; }));
  EXPECT_EQ(window.web()->parentWidget(), window.webHolder);
  EXPECT_EQ(window.web()->page()->webChannel(), window.channel());
  // Exactly one copy of the script may be in the profile; a second would run twice in each page.
  EXPECT_EQ(window.web()->page()->profile()->scripts()->findScripts("kolvanix backend").size(), 1);
  // The tab shown again changes nothing.
  const QWebChannel* made = window.channel();
  window.tabWidget->setCurrentWidget(window.tab);
  window.tabWidget->setCurrentWidget(window.tab_4);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.channel(), made);
  // A second view in the holder would mean that showing the tab again had built another browser.
  EXPECT_EQ(window.webHolder->findChildren<QWebEngineView*>().size(), 1);
}

// The two cases differ in whether the tab switch comes before or after the window is shown.
INSTANTIATE_TEST_SUITE_P(KolvanixConstruction, KolvanixBrowserStart,
                         ::testing::Values(BrowserStartCase{"whenTheDownloaderTabIsOpened", false},
                                           BrowserStartCase{"whenTheDownloaderTabOpensFirst",
                                                            true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KolvanixConstruction, folderWatcherChangesShouldReachTheRefreshButtonsTooltip) {
  WindowMachine machine;
  RecordingWindow window(machine);
  // The button's signal is emitted directly, so no folder on disk has to change. The list was not
  // cleared before, so the check also covers construction, which may have recorded nothing but
  // addButton.
  emit window.restartBttn->dataChanged();
  EXPECT_EQ(actionCalls(window), QStringList{"restartBttnTooltip"});
}

// --- widget adjustments ---

struct SearchIconCase {
  // The theme box has three states: unchecked takes the plain icons, while partially checked and
  // checked both take the "_w" ones.
  Qt::CheckState theme;
  bool checked;
  const char* file;
};

class KolvanixSearchIcon : public ::testing::TestWithParam<SearchIconCase> {};

TEST_P(KolvanixSearchIcon, shouldFollowTheStateAndTheTheme) {
  const SearchIconCase& c = GetParam();
  WindowMachine machine;
  RecordingWindow window(machine);
  window.changeThemeBox->setTristate(true);
  window.changeThemeBox->setCheckState(c.theme);
  for (QAction* action : {window.searchInAction, window.searchOutAction}) {
    // setChecked does not count as a user's trigger, so the handler is called by hand below, with
    // the base class named to run its real code.
    action->setChecked(c.checked);
    window.Kolvanix::changeSearchIcon(action);
    EXPECT_TRUE(sameImage(action->icon(), c.file)) << c.file;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Themes, KolvanixSearchIcon,
    ::testing::Values(SearchIconCase{Qt::Unchecked, false, "images/Hide.png"},
                      SearchIconCase{Qt::Unchecked, true, "images/Show.png"},
                      SearchIconCase{Qt::PartiallyChecked, false, "images/Hide_w.png"},
                      SearchIconCase{Qt::PartiallyChecked, true, "images/Show_w.png"},
                      SearchIconCase{Qt::Checked, false, "images/Hide_w.png"},
                      SearchIconCase{Qt::Checked, true, "images/Show_w.png"}));

// The icon tests compare pictures, so two equal files would let a wrong icon pass. Each file is
// therefore compared with the other three.
TEST(KolvanixWidgets, theFourSearchIconsShouldDiffer) {
  const QStringList files{"images/Hide.png", "images/Show.png", "images/Hide_w.png",
                          "images/Show_w.png"};
  for (const QString& a : files) {
    for (const QString& b : files) {
      if (a != b) {
        EXPECT_FALSE(sameImage(QIcon(resource_path(a)), b)) << a.toStdString();
      }
    }
  }
}

struct TopBlockCase {
  // Height in pixels of the top part of the splitter; 0 means collapsed.
  int height;
  bool rowShown;
  // The setting tells whether the compact row is hidden, so it is the opposite of rowShown: a
  // shown row is stored as "False".
  const char* stored;
};

class KolvanixTopBlock : public ::testing::TestWithParam<TopBlockCase> {};

TEST_P(KolvanixTopBlock, shouldShowTheCompactRowOnlyForACollapsedBlockAndStoreEveryTime) {
  const TopBlockCase& c = GetParam();
  WindowMachine machine;
  RecordingWindow window(machine);
  // A top block squeezed to one pixel, which its buttons would not allow.
  window.frame->setMinimumHeight(1);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QString config = window.settings->configFile();
  // The row starts shown, hidden and shown again, so the result must follow from the height and
  // not from the earlier state.
  for (const bool rowShownBefore : {true, false, true}) {
    window.hiddenButtonsFrame->setVisible(rowShownBefore);
    window.splitter->setSizes({c.height, 500});
    // A splitter may adjust the sizes it is given, and with another height the checks below would
    // test the wrong case.
    ASSERT_EQ(window.splitter->sizes().value(0), c.height);
    // Each call writes the file, also when nothing changed.
    ASSERT_TRUE(QFile::remove(config));
    window.Kolvanix::toggleTopHiddenButtons();
    EXPECT_EQ(!window.hiddenButtonsFrame->isHidden(), c.rowShown);
    EXPECT_TRUE(QFile::exists(config));
    // Read back through the settings and then from the file's text, so a value that was changed
    // only in memory would not pass.
    EXPECT_EQ(window.settings->readSettingsSection("TopButtonsBlock").value("Hidden"), c.stored);
    EXPECT_TRUE(QString::fromUtf8(testsupport::readFileBytes(config))
                    .contains(QStringLiteral("Hidden = ") + c.stored));
  }
}

// The two heights on either side of the limit: at 0 the block is collapsed, and one pixel already
// counts as open.
INSTANTIATE_TEST_SUITE_P(Heights, KolvanixTopBlock,
                         ::testing::Values(TopBlockCase{0, true, "False"},
                                           TopBlockCase{1, false, "True"}));

TEST(KolvanixWidgets, widthLimitsShouldHoldWhateverTheContent) {
  WindowMachine machine;
  RecordingWindow window(machine);
  // The list filters are as wide as their own choices need, at least 90 pixels.
  const int filterWidth = window.listInCombo->maximumWidth();
  EXPECT_GE(filterWidth, 90);
  EXPECT_EQ(window.listOutCombo->maximumWidth(), filterWidth);
  // Wide enough to push a box past its limit if its width followed its content.
  const QString longText(200, QChar('W'));
  window.listInCombo->addItem(longText);
  window.listOutCombo->addItem(longText);
  window.filterInModsBox->setText(longText);
  window.filterOutModsBox->setText(longText);
  // The opposite test for this box: with a single letter as its content it must still keep its
  // minimum width of 150.
  window.lcFilterCombo->clear();
  window.lcFilterCombo->addItem("N");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_LE(window.listInCombo->width(), filterWidth);
  EXPECT_LE(window.listOutCombo->width(), filterWidth);
  EXPECT_LE(window.filterInModsBox->width(), 20);
  EXPECT_LE(window.filterOutModsBox->width(), 20);
  EXPECT_EQ(window.lcFilterCombo->minimumWidth(), 150);
  // Zero means that no minimum height was set along with the width.
  EXPECT_EQ(window.lcFilterCombo->minimumHeight(), 0);
  // The dark style sheet needs one styled delegate on all six boxes.
  QAbstractItemDelegate* delegate = window.listInCombo->itemDelegate();
  // The cast gives null for a delegate of another class as well as for none.
  EXPECT_NE(qobject_cast<QStyledItemDelegate*>(delegate), nullptr);
  // The cast gives the list one element type, which the loop needs. With listInCombo, whose
  // delegate the five are compared with, these make up the six boxes.
  for (QComboBox* box : {static_cast<QComboBox*>(window.listOutCombo), window.packSettingsCombo,
                         window.fileSearchSettings, window.fontSizeComboBox, window.lcFilterCombo})
    EXPECT_EQ(box->itemDelegate(), delegate);
}

}  // namespace
