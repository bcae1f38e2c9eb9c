/*
 * Checks that closing the window, changing a folder, autodetecting and refreshing ask about a
 * reordered mod list before they act, and what follows from each reply. SetUp builds a game on
 * disk and a window whose rows differ in order from currentModList, then empties the recordings. A
 * test queues its reply with answer(), triggers the action and reads the outcome from the
 * prompter's messages, the window's recorded calls and the game's list on disk. The reply has to
 * be queued before the action, since answer() also wipes what the previous action recorded.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "support/mod_records.h"
#include "ui_design.h"
// After the form header.
#include "support/kolvanix_window.h"
#include "utils/qt_utils.h"
#include "widgets/customQPushButton.h"

using testsupport::RecordingWindow;
using testsupport::WindowMachine;

// gtest finds this overload by argument-dependent lookup, so it has to stay in the global
// namespace, where QString lives.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

// The folder change and the autodetection run for real; the fills they end with
// are only recorded.
class FolderWindow : public RecordingWindow {
 public:
  using RecordingWindow::RecordingWindow;
  // Naming Kolvanix in the call bypasses virtual dispatch, so the window's own code runs whatever
  // RecordingWindow does with the same method.
  void changeFolder(const QString& bttn, bool skip) override { Kolvanix::changeFolder(bttn, skip); }
  void autoDetectPaths() override { Kolvanix::autoDetectPaths(); }
};

// A game whose folders pass the folder check, two active mods as the game's list
// has them, and the player's move of the second above the first, not yet saved.
class UnsavedChangesOnClose : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<FolderWindow>(machine);
    const QString game = machine.dir.makeDir("RimWorld");
    machine.dir.writeFile("RimWorld/RimWorldLinux", "");
    // The test of a failing save deletes this folder to make the save stop with a message.
    machine.dir.makeDir("RimWorld/Mods/Core");
    config = machine.dir.makeDir("Config");
    // Text that no save would produce, so finding it unchanged later shows that nothing was
    // written.
    machine.dir.writeFile("Config/ModsConfig.xml", "the game's list");
    // The folders go into the settings and into the line edits, because the folder test compares
    // both after a cancel.
    window->settings->saveSettings("Folders", "Game folder", game);
    window->settings->saveSettings("Folders", "Config folder", config);
    window->gf->setText(game);
    window->cf->setText(config);
    window->lm->setText(machine.dir.filePath("RimWorld/Mods"));
    window->rimworld->config_name = "ModsConfig.xml";
    window->rimworld->version = "1.5.4409 rev1";
    for (const char* id : {"a.mod", "b.mod"}) {
      auto* row = new QTreeWidgetItem({id});
      row->setData(0, Qt::UserRole, rowRecordVariant(testsupport::localMod(id)));
      window->listOut->addTopLevelItem(row);
    }
    // The same order as the rows have at this point; the difference starts with the move below.
    window->currentModList = QStringList{"/mods/a.mod", "/mods/b.mod"};
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The argument runs first: taking row 1 (b.mod) leaves a.mod alone, and inserting at 0 gives
    // b.mod, a.mod.
    window->listOut->insertTopLevelItem(0, window->listOut->takeTopLevelItem(1));
    machine.prompter->messages.clear();
    window->calls.clear();
  }

  QStringList active() const {
    QStringList ids;
    for (QTreeWidgetItem* row : getQTreeItems({window->listOut})) ids << row->text(0);
    return ids;
  }
  // Read from disk on each call, so it shows what a save really wrote.
  QString gameList() const {
    return QString::fromUtf8(testsupport::readFileBytes(config + "/ModsConfig.xml"));
  }
  // The one question asked, checked for the words of the Run! question.
  void expectAsked(const QString& action, const QString& verb) const {
    // A wrong count leaves this helper before messages[0] is read, but the calling test goes on.
    ASSERT_EQ(machine.prompter->messages.size(), 1u);
    const Prompter::Message& asked = machine.prompter->messages[0];
    EXPECT_EQ(asked.icon, "warning");
    EXPECT_EQ(asked.title, "Warning");
    EXPECT_EQ(asked.text,
              "There are unsaved changes in your active mod list. Probably, you forgot to save "
              "your mod list.\nShould Kolvanix save that changes and " +
                  action + "?");
    EXPECT_TRUE(asked.question);
    EXPECT_EQ(asked.ok, "Save and " + verb);
    EXPECT_EQ(asked.cancel, "Ignore and " + verb);
    EXPECT_EQ(asked.dismiss, "Cancel");
  }
  // Replaces the queued replies with a single one and forgets earlier messages and calls, so that
  // one window can go through several rounds.
  void answer(int choice) {
    machine.prompter->messages.clear();
    machine.prompter->answers = {choice};
    window->calls.clear();
  }

  // Declared before the window, which is built from it, so the window is destroyed first.
  WindowMachine machine;
  std::unique_ptr<FolderWindow> window;
  QString config;
};

// The numbers follow the buttons of the question: ok is 0, cancel ("Ignore and ...") is 1, dismiss
// ("Cancel") is 2.
constexpr int kSave = 0, kIgnore = 1, kCancel = 2;

TEST_F(UnsavedChangesOnClose, cancelShouldKeepTheWindowAndTheListAndIgnoreCloseWithoutSaving) {
  answer(kCancel);
  EXPECT_FALSE(window->close());
  expectAsked("close", "close");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(active(), (QStringList{"b.mod", "a.mod"}));

  // The cancelled close left the change unsaved, so the second close on the same window needs a
  // reply again.
  answer(kIgnore);
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(gameList(), "the game's list");
}

TEST_F(UnsavedChangesOnClose, saveShouldWriteTheGameListBeforeTheWindowCloses) {
  answer(kSave);
  EXPECT_TRUE(window->close());
  expectAsked("close", "close");
  EXPECT_FALSE(window->isVisible());
  // Both rows in one string with the line break between them, so the order is checked too, not
  // just that the mods are there.
  EXPECT_TRUE(gameList().contains("<li>b.mod</li>\n        <li>a.mod</li>"))
      << gameList().toStdString();
}

TEST_F(UnsavedChangesOnClose, aSaveThatFailsShouldKeepTheWindow) {
  QDir(machine.dir.filePath("RimWorld/Mods/Core")).removeRecursively();
  answer(kSave);
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  // The first message is the question, the second the report of the failed save.
  ASSERT_EQ(machine.prompter->messages.size(), 2u);
  EXPECT_EQ(machine.prompter->messages[1].title, "Wrong pathes");
  EXPECT_EQ(gameList(), "the game's list");
}

TEST_F(UnsavedChangesOnClose, aFolderChangeAutodetectionAndRefreshShouldAskFirst) {
  const QString other = machine.dir.makeDir("Other config");
  const struct {
    const char* action;
    const char* verb;
    std::function<void()> act;
  } steps[] = {
      {"change the folder", "change",
       [&] {
         // Assigned rather than appended, so each run starts with exactly one folder to pick.
         machine.prompter->folders = {other};
         QTest::mouseClick(window->changeCF, Qt::LeftButton);
       }},
      {"autodetect paths", "autodetect",
       [&] {
         // Its own question first ("Continue"), then the one about the changes.
         machine.prompter->answers.push_front(0);
         QTest::mouseClick(window->autoPathsBttn, Qt::LeftButton);
         // Drops the autodetection's own question, as expectAsked wants exactly one message.
         machine.prompter->messages.erase(machine.prompter->messages.begin());
       }},
      {"refresh the mod lists", "refresh",
       [&] { QTest::mouseClick(window->restartBttn, Qt::LeftButton); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.action);
    answer(kCancel);
    step.act();
    expectAsked(step.action, step.verb);
    EXPECT_TRUE(window->calls.filter("populate").isEmpty());
    EXPECT_EQ(window->cf->text(), config);
    EXPECT_EQ(window->settings->readSettingsSection("Folders").get("Config folder"), config);
    EXPECT_EQ(active(), (QStringList{"b.mod", "a.mod"}));

    // The fills are only recorded, so the rows keep the order b.mod, a.mod and the next step still
    // has a change to ask about.
    answer(kIgnore);
    step.act();
    EXPECT_EQ(window->calls.filter("populate").size(), 1);
    EXPECT_EQ(gameList(), "the game's list");
    // Back to where the step started.
    window->cf->setText(config);
    window->settings->saveSettings("Folders", "Config folder", config);
  }
}

TEST_F(UnsavedChangesOnClose, nothingShouldBeAskedWithoutUnsavedChanges) {
  // Taking a.mod from row 1 and putting it on top restores the order of currentModList, so nothing
  // counts as unsaved.
  window->listOut->insertTopLevelItem(0, window->listOut->takeTopLevelItem(1));
  QTest::mouseClick(window->restartBttn, Qt::LeftButton);
  EXPECT_EQ(window->calls.filter("populate").size(), 1);
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(machine.prompter->messages.empty());
}

}  // namespace
