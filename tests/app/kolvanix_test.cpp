/*
 * Builds whole windows on a WindowMachine and checks how they start, count, signal, ask and close.
 * RecordingWindow notes the calls made on it, and the machine's prompter keeps messages and hands
 * out preset answers. The machine is created before its window, so the window goes first at the
 * end of a test. Construction can leave background threads running, so the tests that send worker
 * signals or put in their own thread wait for those first. What worker threads emit reaches the
 * widgets only when the window's event loop runs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QTreeWidgetItem>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <atomic>
#include <functional>
#include <thread>

#include "app/startScan.h"
#include "dialogs/callHandler.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "settings/settings_error.h"
#include "setup/modsManager.h"
#include "support/kolvanix_window.h"
#include "support/mod_folder.h"
#include "support/qt_wait.h"
#include "ui_design.h"
#include "utils/runtime/worker.h"
#include "utils/text/utils_text.h"

using testsupport::RecordingWindow;
using testsupport::WindowMachine;

namespace {

TEST(KolvanixWindow, constructionShouldKeepSettingsInsideTheGivenHome) {
  WindowMachine machine;
  RecordingWindow window(machine);
  const QString home = QDir(machine.dir.path()).filePath(QStringLiteral("home"));
  ASSERT_NE(window.settings, nullptr);
  // Made absolute first, so a relative settings folder is resolved before its beginning is
  // compared with the home folder.
  EXPECT_TRUE(QFileInfo(window.settings->settingsFolder()).absoluteFilePath().startsWith(home))
      << window.settings->settingsFolder().toStdString();
  EXPECT_TRUE(QFileInfo::exists(window.settings->configFile()));
  // The constructor's first fill of the lists has ended.
  EXPECT_FALSE(window.firstStart);
  EXPECT_FALSE(window.gameNeedsUpdate);
  EXPECT_EQ(window.app, qApp);
}

// The window scans the mods itself, or takes the scan the program began before it.
class KolvanixScan : public ::testing::TestWithParam<bool> {};

// Runs once per parameter: with false the window scans, with true it receives a scan that is
// already under way. Mod B is active in ModsConfig.xml and A is not, so B must land in config and
// A in mods, whichever side did the scan.
TEST_P(KolvanixScan, constructionShouldReadTheModsThroughItsSettings) {
  WindowMachine machine;
  const QString mods = machine.dir.makeDir(QStringLiteral("mods"));
  const QString config = machine.dir.makeDir(QStringLiteral("config"));
  testsupport::ModFolderBuilder(mods, QStringLiteral("A")).name("A").packageId("a.mod").build();
  testsupport::ModFolderBuilder(mods, QStringLiteral("B")).name("B").packageId("b.mod").build();
  machine.dir.writeFile(QStringLiteral("config/ModsConfig.xml"),
                        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModsConfigData>"
                        "<version>1.5</version><activeMods><li>b.mod</li></activeMods>"
                        "</ModsConfigData>");
  {
    // The block ends this manager's life before the scan or the window opens the same settings.
    SettingsManager seed(machine.services().environment);
    seed.saveSettings(QStringLiteral("Folders"), QStringLiteral("Local mods"), mods);
    seed.saveSettings(QStringLiteral("Folders"), QStringLiteral("Config folder"), config);
  }
  KolvanixServices services = machine.services();
  // Has to come after the folders are saved, because the scan takes them from the settings.
  if (GetParam()) services.startScan = std::make_shared<StartScan>(services.environment);
  RecordingWindow window(machine, services);
  ASSERT_NE(window.rimworld, nullptr);
  // Compares addresses: the manager must refer to the window's own settings object, even when the
  // scan was begun before the window existed.
  EXPECT_EQ(&window.rimworld->settings, window.settings.get());
  // Holds for both parameters: once constructed, the window no longer keeps a scan.
  EXPECT_EQ(window.startScan_, nullptr);
  ASSERT_EQ(window.rimworld->config.size(), 1u);
  EXPECT_EQ(window.rimworld->config[0]->packageId, QStringLiteral("b.mod"));
  ASSERT_EQ(window.rimworld->mods.size(), 1u);
  EXPECT_EQ(window.rimworld->mods[0]->packageId, QStringLiteral("a.mod"));
  // Undo keeps the start-up list even when a rescan gives the manager new lists.
  window.rimworld->populate();
  EXPECT_EQ(window.configOnStart.size(), 1u);
  // The rescan made a new object for the same mod, so the two differ as objects while the package
  // id stays b.mod.
  EXPECT_NE(window.configOnStart[0], window.rimworld->config.at(0));
  EXPECT_EQ(window.configOnStart[0]->packageId, QStringLiteral("b.mod"));
}

// A scan begun by the program that fails ends the window's construction as the
// window's own scan would, once the scan no longer reads the settings.
TEST(KolvanixWindow, failedScanBegunByTheProgramShouldEndTheConstruction) {
  WindowMachine machine;
  {
    SettingsManager seed(machine.services().environment);
    // The path given as the mods folder is a plain file, which makes the scan fail.
    seed.saveSettings(QStringLiteral("Folders"), QStringLiteral("Local mods"),
                      machine.dir.writeFile(QStringLiteral("not a folder"), "x"));
  }
  KolvanixServices services = machine.services();
  services.startScan = std::make_shared<StartScan>(services.environment);
  // The failure happens in the scan, yet it has to come out of the window's constructor as a
  // SettingsError.
  EXPECT_THROW(RecordingWindow(machine, std::move(services)), SettingsError);
}

// GoogleTest puts the returned text into the test name, so it may hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(KolvanixWindow, KolvanixScan, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "begunByTheProgram" : "byTheWindow");
});

// QMainWindow::statusBar() creates an empty bar when none is installed. If the window's own bar
// were not the installed one, the two pointers would differ.
TEST(KolvanixWindow, statusBarMemberAndAccessorShouldBeOneWidget) {
  WindowMachine machine;
  RecordingWindow window(machine);
  EXPECT_EQ(window.mainStatusBar(), window.QMainWindow::statusBar());
  EXPECT_EQ(window.mainStatusBar()->objectName(), QStringLiteral("statusBar"));
}

// One signal gives six entries: the issue check, a count, then each filter followed by its own
// count. The active list, listOut, is filtered before listIn.
TEST(KolvanixWindow, listOutChangedShouldRunChecksCountersThenActiveThenInactiveFilter) {
  WindowMachine machine;
  RecordingWindow window(machine);
  emit window.listOutChanged();
  emit window.listOutChanged();
  // Each filter run recounts both lists once more.
  const QStringList once{QStringLiteral("checkForIssues"),     QStringLiteral("changeModsCount"),
                         QStringLiteral("filterList listOut"), QStringLiteral("changeModsCount"),
                         QStringLiteral("filterList listIn"),  QStringLiteral("changeModsCount")};
  // The calls were not cleared after construction, so this also requires that the first fill left
  // no entries. The second signal must repeat the full sequence, not be merged with the first.
  EXPECT_EQ(window.calls, once + once);
}

// Signals that worker threads emit must run their receivers on the window thread,
// after the worker has gone, through the window's event loop.
struct CrossThreadCase {
  // Becomes part of the test name, so it has to be a plain identifier.
  const char* name;
  // Runs on the worker thread and should do no more than emit; arrived reads the widgets and is
  // called on the window's thread.
  std::function<void(Kolvanix&)> emitFromWorker;
  std::function<bool(Kolvanix&)> arrived;
};

class KolvanixWorkerSignals : public ::testing::TestWithParam<CrossThreadCase> {};

TEST_P(KolvanixWorkerSignals, shouldLandOnTheWindowThread) {
  const CrossThreadCase& c = GetParam();
  WindowMachine machine;
  RecordingWindow window(machine);
  // The first fill's own version check answers first.
  if (window.gameVersionThread) window.gameVersionThread->wait();
  // Delivers what the version thread queued for the window before it ended. Left in the queue, it
  // could change the version field during the test.
  QCoreApplication::sendPostedEvents(&window);
  QThread* seenOn = nullptr;
  // A lambda connected without a context object runs on whichever thread emits. It therefore
  // records the thread that really changed the widget, and the same goes for the progress bar
  // below.
  QObject::connect(window.gv, &QLineEdit::textChanged, [&] { seenOn = QThread::currentThread(); });
  QObject::connect(window.fileSearchProgressBar, &QProgressBar::valueChanged,
                   [&] { seenOn = QThread::currentThread(); });

  std::thread worker([&] { c.emitFromWorker(window); });
  // After the join the worker is gone and the event loop has not yet run. A queued call is still
  // pending at this point, while a direct one would already have changed the widget.
  worker.join();
  EXPECT_FALSE(c.arrived(window)) << "ran on the worker instead of being queued";
  ASSERT_TRUE(testsupport::waitUntil([&] { return c.arrived(window); }));
  EXPECT_EQ(seenOn, window.thread());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, KolvanixWorkerSignals,
    ::testing::Values(CrossThreadCase{
                          "gameUpdate",
                          [](Kolvanix& w) { emit w.gameUpdate(QStringLiteral("1.5.4104 rev435")); },
                          [](Kolvanix& w) { return w.gv->text() == "1.5.4104 rev435"; }},
                      CrossThreadCase{"updateProgress",
                                      [](Kolvanix& w) {
                                        // The second number ends up as the bar's maximum and the
                                        // third as its value, here 40 and 17.
                                        emit w.updateProgress({0, 40, 17});
                                      },
                                      [](Kolvanix& w) {
                                        return w.fileSearchProgressBar->maximum() == 40 &&
                                               w.fileSearchProgressBar->value() == 17;
                                      }}),
    [](const ::testing::TestParamInfo<CrossThreadCase>& info) { return info.param.name; });

// Counter labels: the total alone, or the shown rows in bold before the total.
struct CounterCase {
  const char* name;
  // The hidden rows are part of the rows, not added to them: 152 rows with 140 hidden leave 12
  // shown.
  int inRows, inHidden, outRows, outHidden;
  const char* inText;
  const char* outText;
};

class KolvanixCounters : public ::testing::TestWithParam<CounterCase> {};

// Hides the first rows of the list; rows 3 and hidden 1 hide only row 0. Constructing an item with
// the list as its parent appends it and hands over ownership.
void fill(QTreeWidget* list, int rows, int hidden) {
  for (int row = 0; row < rows; ++row) {
    auto* item = new QTreeWidgetItem(list, {QStringLiteral("Mod %1").arg(row)});
    // Hiding works only for an item that is already in a tree, which the constructor above has
    // seen to.
    item->setHidden(row < hidden);
  }
}

// The bold form must not disturb reading the label back: "Inactive [ <b>12</b> / 152 ]" has to
// give "Inactive list [152]", with the total and not the shown rows.
TEST_P(KolvanixCounters, changeModsCountShouldWriteBothLabels) {
  const CounterCase& c = GetParam();
  WindowMachine machine;
  RecordingWindow window(machine);
  fill(window.listIn, c.inRows, c.inHidden);
  fill(window.listOut, c.outRows, c.outHidden);
  window.changeModsCount();
  EXPECT_EQ(window.countInLbl->text(), QString::fromUtf8(c.inText));
  EXPECT_EQ(window.countOutLbl->text(), QString::fromUtf8(c.outText));
  // The list's context menu reads the name and the total back from the label.
  EXPECT_EQ(utils::labelToModsCount(window.countInLbl->text()),
            QStringLiteral("Inactive list [%1]").arg(c.inRows));
}

// The short form depends on no row being hidden, not on how many are shown. With all 152 rows
// hidden the label still takes the long form with a bold 0, and 3 rows with 1 hidden give 2 / 3.
INSTANTIATE_TEST_SUITE_P(
    Labels, KolvanixCounters,
    ::testing::Values(CounterCase{"empty", 0, 0, 0, 0, "Inactive [0]", "Active [0]"},
                      CounterCase{"nothingHidden", 152, 0, 34, 0, "Inactive [152]", "Active [34]"},
                      CounterCase{"someHidden", 152, 140, 34, 0, "Inactive [ <b>12</b> / 152 ]",
                                  "Active [34]"},
                      CounterCase{"allHidden", 152, 152, 3, 1, "Inactive [ <b>0</b> / 152 ]",
                                  "Active [ <b>2</b> / 3 ]"}),
    [](const ::testing::TestParamInfo<CounterCase>& info) { return info.param.name; });

TEST(KolvanixWindow, warningShouldPassEveryFieldToThePrompterAndGiveItsAnswer) {
  WindowMachine machine;
  RecordingWindow window(machine);
  // Holds a single answer, which the first message uses up; the second call then gets the default
  // 0.
  machine.prompter->answers = {1};
  Prompter::Message question;
  question.icon = QStringLiteral("question");
  question.title = QStringLiteral("Run");
  question.text = QStringLiteral("Save first?");
  question.question = true;
  question.ok = QStringLiteral("Save and run");
  question.cancel = QStringLiteral("Ignore and run");
  EXPECT_EQ(window.warning(question), 1);

  // The overload with separate arguments builds a plain message, not a question. Its last argument
  // must arrive as richText.
  EXPECT_EQ(window.warning(QStringLiteral("warning"), QStringLiteral("T"),
                           QStringLiteral("<b>x</b>"), QStringLiteral("trace"), true),
            0);
  // Fatal, because both messages are read by index below.
  ASSERT_EQ(machine.prompter->messages.size(), 2u);
  const Prompter::Message& asked = machine.prompter->messages[0];
  EXPECT_EQ(asked.ok, QStringLiteral("Save and run"));
  EXPECT_EQ(asked.cancel, QStringLiteral("Ignore and run"));
  EXPECT_TRUE(asked.question);
  const Prompter::Message& told = machine.prompter->messages[1];
  EXPECT_EQ(told.icon, QStringLiteral("warning"));
  EXPECT_EQ(told.text, QStringLiteral("<b>x</b>"));
  EXPECT_EQ(told.details, QStringLiteral("trace"));
  EXPECT_TRUE(told.richText);
  EXPECT_FALSE(told.question);
}

TEST(KolvanixWindow, closingShouldWaitForARunningWorker) {
  // Declared outside the block because the worker writes to it and it is read after the window is
  // gone. It is atomic since two threads use it.
  std::atomic<bool> finished{false};
  {
    WindowMachine machine;
    RecordingWindow window(machine);
    // The first fill's own scan ends first: a running thread is never replaced.
    if (window.thread2) window.thread2->wait();
    // The worker sleeps before setting the flag, so a window that closed without waiting would
    // leave it false at the check after the block.
    window.thread2 = worker::start(QStringLiteral("date scan"), [&] {
      QThread::msleep(200);
      finished = true;
    });
  }
  EXPECT_TRUE(finished);
}

TEST(KolvanixWindow, backendShouldBePublishedOnTheWindowsChannel) {
  WindowMachine machine;
  RecordingWindow window(machine);
  // The browser is made when its tab is first shown.
  window.tabWidget->setCurrentWidget(window.tab_4);
  // Choosing the tab is not enough while the window is hidden, since its pages count as shown only
  // once the window is.
  window.show();
  ASSERT_TRUE(testsupport::waitUntil([&] { return window.channel() != nullptr; }));
  // The handler is registered under the name "backend", and the entry must be the window's own
  // handler object. The cast brings both sides to the same pointer type.
  EXPECT_EQ(window.channel()->registeredObjects().value(QStringLiteral("backend")),
            static_cast<QObject*>(window.handler.get()));
  // The page must use this very channel, or scripts in it would not find the registered object.
  EXPECT_EQ(window.web()->page()->webChannel(), window.channel());
}

}  // namespace
