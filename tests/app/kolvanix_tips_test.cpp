/*
 * Checks what the window tells the user through button tips and its status bar. A support notice
 * follows the "Start up" message once the event loop runs, provided the [Manual] section allows
 * it, and other messages then take its place for a time. In the cases here prevStatusBarMessage
 * holds the notice exactly while the bar shows it, and the notice comes back when a later message
 * ends. Tests that act on the notice first wait until it stands, since it arrives after
 * construction.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTextDocument>
#include <functional>

#include "support/kolvanix_window.h"
#include "support/qt_wait.h"
#include "ui_design.h"
#include "widgets/customQPushButton.h"

// gtest finds this by argument type, so it has to sit in the global namespace with QString and not
// in the unnamed one below. inline lets other test files of the same program hold the same
// definition.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

using testsupport::RecordingWindow;
using testsupport::WindowMachine;

namespace {

const QString notice =
    "Kolvanix is a free program, your support keeps the development process and makes it live. "
    "Any help is appreciated - spread the word, keep db building, consider a donation (you may "
    "hide this notification, check FAQ)";

TEST(KolvanixToolTips, everyButtonShouldExplainItselfInBothTips) {
  WindowMachine machine;
  RecordingWindow window(machine);
  const std::pair<const char*, const char*> table[] = {
      {"settingsBttn", "Open folder where Kolvanix stores its config files"},
      {"gfBttn", "Open game folder"},
      {"cfBttn", "Open game configs folder"},
      {"smBttn", "Open folder where steam mods are stored"},
      {"lmBttn", "Open folder where local mods are stored (Mods folder)"},
      {"expBttn", "Open folder where game expansions stored (Core and DLCs)"},
      {"changeGF",
       "Set up game folder for Kolvanix (folder where game executable file is located)"},
      {"changeCF",
       "Set up game configs folder for Kolvanix (folder where ModsConfig.xml file is located)"},
      {"changeSM",
       "Set up steam mods folder (keep it empty if you have non steam version of the game, right "
       "click on button to clear field)"},
      {"clearBttn", "Move all active mods to inactive list, except official mods (Core and DLCs)"},
      {"restoreBttn", "Load mod list that was active on Kolvanix startup"},
      {"sortBttn", "Autosort mods according to build-in algorithm"},
      {"stripBttn",
       "Clean up mod folders and removes unneeded data, may save you up to 80% of disk space"},
      {"compressTexturesBttn",
       "Convert mods textures to DDS format, that will greatly improve textures quality, reduce "
       "loading time up to 50% and reduce VRAM usage"},
      {"packCfgBttn",
       "Create a mod pack of active mods, may include mod configs to share them with others"},
      {"integrityBttn",
       "Fix game and mod files, may help to solve issues if you have corrupted files"},
      {"logAnalyzerBttn",
       "HugsLib log or Player.log file analyzer (loads log from a file, link or clipboard)"},
      {"donateBttn", "Support Kolvanix development"},
      {"loadListBttn",
       "Import mod list from mod list (ModsConfig, Kolvanix, other mod managers', Save file or "
       "HugsLib log file)"},
      {"loadSaveBttn", "Load mod list from a save file"},
      {"saveListBttn", "Save your active mod list to a file"},
      {"clipboardBttn", "Copy your active mod list to clipboard with hyperlinks inlcuded"},
      {"shareBttn", "Upload your active mod list to Rentry site"},
      {"saveBttn",
       "Save your active mod list to ModsConfig.xml file (applies changes to your game mod "
       "list)"},
      {"runBttn", "Start game (right click on button to set up startup parameters)"}};
  int withTips = 0;
  for (const auto& [name, text] : table) {
    const auto* button = window.findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->toolTip(), QString(text)) << name;
    EXPECT_EQ(button->statusTip(), QString(text)) << name;
  }
  for (const QPushButton* button : window.findChildren<QPushButton*>())
    withTips += button->statusTip().isEmpty() ? 0 : 1;
  // The table has 25 rows, so a button that gains a status tip without a row there makes the count
  // fail.
  EXPECT_EQ(withTips, 25);
}

struct ManualCase {
  const char* name;
  QByteArray config;
  bool notice;
};

class KolvanixSupportNotice : public ::testing::TestWithParam<ManualCase> {};

TEST_P(KolvanixSupportNotice, shouldFollowStartUpOnlyWhenTheSectionAllows) {
  const ManualCase& c = GetParam();
  WindowMachine machine;
  machine.writeConfig(c.config);
  RecordingWindow window(machine);
  QStatusBar* bar = window.mainStatusBar();
  // The message right after construction already tells the cases apart: "Start up" stands only
  // where the notice will follow.
  EXPECT_EQ(bar->currentMessage(), c.notice ? "Start up" : "");
  // Runs the event loop, so that the notice can arrive, and gives it time to show up wrongly in
  // the cases that expect an empty bar.
  QTest::qWait(50);
  EXPECT_EQ(bar->currentMessage(), c.notice ? notice : QString());
  EXPECT_EQ(window.prevStatusBarMessage, c.notice ? std::optional(notice) : std::nullopt);
}

// A [Manual] section without keys counts like none at all, and one key is enough for the notice.
// Only the exact "True" switches it off: with "true" the key itself is what makes the section
// non-empty, and the notice shows.
INSTANTIATE_TEST_SUITE_P(
    Sections, KolvanixSupportNotice,
    ::testing::Values(
        ManualCase{"absent", "", false}, ManualCase{"empty", "[Manual]\n", false},
        ManualCase{"autosortCounter", "[Manual]\nAutosort = 3\n", true},
        ManualCase{"switchedOff", "[Manual]\nAutosort = 3\nDisableHelpRequestNotification = True\n",
                   false},
        ManualCase{"lowerCaseTrue", "[Manual]\nDisableHelpRequestNotification = true\n", true}),
    [](const ::testing::TestParamInfo<ManualCase>& info) { return info.param.name; });

TEST(KolvanixSupportNotice, aNoticeWiderThanTheWindowShouldShowWholeInTheBarsToolTip) {
  WindowMachine machine;
  machine.writeConfig("[Manual]\nAutosort = 3\n");
  RecordingWindow window(machine);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QStatusBar* bar = window.mainStatusBar();
  QFont large = bar->font();
  large.setPointSize(24);
  bar->setFont(large);
  ASSERT_TRUE(testsupport::waitUntil([&] { return bar->currentMessage() == notice; }));
  // The tool tip check means something only if the notice really does not fit, so this is asserted
  // first.
  ASSERT_GT(bar->fontMetrics().horizontalAdvance(notice), bar->width());
  // The tool tip may carry markup; reading it back as plain text leaves just the words to compare.
  QTextDocument tip;
  tip.setHtml(bar->toolTip());
  EXPECT_EQ(tip.toPlainText(), notice);
}

// Does what Qt does when the pointer enters or leaves a widget with a status tip; leaving sends an
// empty text. sendEvent handles the event before it returns and does not take ownership, so a
// local event will do.
void statusTip(Kolvanix& window, const QString& text) {
  QStatusTipEvent tip(text);
  QApplication::sendEvent(&window, &tip);
}

struct MessageCase {
  const char* name;
  std::function<void(RecordingWindow&)> act;
  const char* message;  // "notice" for the notice
  bool remembered;      // prevStatusBarMessage holds the notice
};

class KolvanixStatusBarMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(KolvanixStatusBarMessages, shouldBringTheNoticeBackWhenTheBarEmpties) {
  const MessageCase& c = GetParam();
  WindowMachine machine;
  // A key other than Autosort, which is enough for the notice as well.
  machine.writeConfig("[Manual]\nRuleCreation = 1\n");
  RecordingWindow window(machine);
  window.show();
  QStatusBar* bar = window.mainStatusBar();
  // The sequence may start only now: an earlier message would meet "Start up" or an empty bar and
  // not the notice.
  ASSERT_TRUE(testsupport::waitUntil([&] { return bar->currentMessage() == notice; }));
  c.act(window);
  EXPECT_EQ(bar->currentMessage(), QString(c.message) == "notice" ? notice : QString(c.message));
  EXPECT_EQ(window.prevStatusBarMessage, c.remembered ? std::optional(notice) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, KolvanixStatusBarMessages,
    ::testing::Values(MessageCase{"statusTipIn",
                                  [](RecordingWindow& w) { statusTip(w, "Open game folder"); },
                                  "Open game folder", false},
                      MessageCase{"statusTipInAndOut",
                                  [](RecordingWindow& w) {
                                    statusTip(w, "Open game folder");
                                    // The empty tip empties the bar, and the window answers with
                                    // the notice.
                                    statusTip(w, "");
                                  },
                                  "notice", true},
                      MessageCase{"timedMessageEnding",
                                  [](RecordingWindow& w) {
                                    w.mainStatusBar()->showMessage("Saved", 20);
                                    // A failed ASSERT leaves only this lambda; the expectations of
                                    // the test body still run.
                                    ASSERT_TRUE(testsupport::waitUntil([&] {
                                      return w.mainStatusBar()->currentMessage() != "Saved";
                                    }));
                                  },
                                  "notice", true},
                      MessageCase{"clearedWhileTheNoticeShows",
                                  [](RecordingWindow& w) { w.mainStatusBar()->clearMessage(); }, "",
                                  false},
                      MessageCase{"clearedThenAMessageComesAndGoes",
                                  [](RecordingWindow& w) {
                                    // Clearing the notice itself leaves the bar empty, as the row
                                    // before shows. It is not lost, though: once "Other" has come
                                    // and gone, the notice returns.
                                    w.mainStatusBar()->clearMessage();
                                    w.mainStatusBar()->showMessage("Other");
                                    w.mainStatusBar()->clearMessage();
                                  },
                                  "notice", true}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

TEST(KolvanixStatusBarMessages, oneRunShouldShowTheNoticeOnce) {
  WindowMachine machine;
  machine.writeConfig("[Manual]\nAutosort = 1\n");
  RecordingWindow window(machine);
  QStatusBar* bar = window.mainStatusBar();
  ASSERT_TRUE(testsupport::waitUntil([&] { return bar->currentMessage() == notice; }));
  int emissions = 0;
  // Connected only after the notice stands, so its first showing is not counted. Then "Other"
  // gives 1, the clearing 2, and the notice shown from inside that clearing 3; a fourth would mean
  // that the notice had set off another round.
  QObject::connect(bar, &QStatusBar::messageChanged, [&] { ++emissions; });
  bar->showMessage("Other");
  bar->clearMessage();
  // "Other", the clearing, and the notice's one nested emission.
  EXPECT_EQ(emissions, 3);
  EXPECT_EQ(bar->currentMessage(), notice);
}

}  // namespace
