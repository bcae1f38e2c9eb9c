/*
 * Checks the progress dialog, then runs the built program as a child that unsubscribes, deletes or
 * subscribes mods through a fake Steam library. A test writes the fake's script into the child's
 * working folder, creates mod folders, runs one task and waits for its exit status. What happened
 * is then read from three places: the folders still on disk, the fake library's log, and the
 * records of the dialogs and boxes the child showed.
 */
#include "app/steamTasks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "app/childProcess.h"
#include "child_programs.h"
#include "steam_child.h"
#include "support/fake_steam.h"
#include "support/temp_dir.h"

namespace {

using childmode::Json;
using testsupport::ChildShown;
using testsupport::fakeSteamLog;
using testsupport::TempDir;

// Opens the text of both failure boxes, "issue occured" and "crashed"; the error's own text is
// appended to it.
const QString kFailureLead = QStringLiteral(
    "Issue occured while connecting to Steam API. Make sure you are running Steam and it is "
    "online.\n\nException: ");

TEST(Progress, stepsUpToItsMaximumAndThenHidesItself) {
  Progress bar(3);
  QProgressDialog& dialog = *bar.progress;
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.windowTitle(), "Please wait");
  EXPECT_EQ(dialog.labelText(), "Updating mod status...\n");
  EXPECT_EQ(dialog.minimum(), 0);
  EXPECT_EQ(dialog.maximum(), 3);
  EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
  EXPECT_EQ(bar.app, qApp);
  // Each finished job adds one: two of three leave the dialog open at 2, and the third reaches the
  // maximum and closes it.
  bar.jobDone();
  bar.jobDone();
  EXPECT_EQ(dialog.value(), 2);
  EXPECT_TRUE(dialog.isVisible());
  bar.jobDone();
  EXPECT_FALSE(dialog.isVisible());
}

// The real program in child mode with the fake Steam library in its working folder.
class SteamChild : public ::testing::Test {
 protected:
  void SetUp() override { work = dir.makeDir("work"); }

  // Creates the file that makes the folder a mod and returns the folder's path, since whole
  // folders are what the tasks delete.
  QString workshopMod(const QString& code) {
    dir.writeFile("steamapps/workshop/content/294100/" + code + "/About/About.xml", "<x/>");
    return dir.filePath("steamapps/workshop/content/294100/" + code);
  }
  QString localMod(const QString& name) {
    dir.writeFile("mods/" + name + "/About/About.xml", "<x/>");
    return dir.filePath("mods/" + name);
  }
  // Codes are Json values so that a test can pass "11" as a string or 22 as a number. Starting
  // from Json::array() keeps an empty list "[]" instead of null.
  static Json records(const std::vector<std::pair<Json, QString>>& mods) {
    Json list = Json::array();
    for (const auto& [code, path] : mods)
      list.push_back({{"code", code}, {"path", path.toStdString()}});
    return list;
  }
  // The call blocks until the child has ended, so its files and logs are complete when the caller
  // reads them.
  int run(const std::string& task, const Json& arguments) {
    return childmode::runSingleChild(task, arguments,
                                     testsupport::builtProgram(QStringLiteral("Kolvanix")),
                                     childmode::ChildWait::Blocking, work);
  }

  TempDir dir;
  QString work;
  // Must be declared after dir, whose path it takes. It sets environment variables that the child
  // inherits and removes them again after each test.
  ChildShown shown{dir};
};

TEST_F(SteamChild, onlyLocalModsAreDeletedWithoutSteamOrAWindow) {
  testsupport::installFakeSteam(work, "");
  const QString a = localMod("a"), b = localMod("b");
  // A link inside a local mod goes; what it points to stays.
  const QString outside = dir.writeFile("outside.txt", "keep");
  ASSERT_TRUE(QFile::link(outside, b + "/link.txt"));
  // With nothing to unsubscribe the task does not connect to Steam: the fake's log stays empty and
  // no progress dialog opens.
  EXPECT_EQ(run("unSubAndDelete",
                {{"toUnsub", Json::array()}, {"toDelete", records({{"1", a}, {"2", b}})}}),
            0);
  EXPECT_FALSE(QFileInfo::exists(a));
  EXPECT_FALSE(QFileInfo::exists(b));
  EXPECT_TRUE(QFileInfo::exists(outside));
  EXPECT_TRUE(shown.records().empty());
  EXPECT_TRUE(fakeSteamLog(work).isEmpty());
}

TEST_F(SteamChild, everyAnsweredWorkshopItemLosesItsFolderThenTheLocalModsGo) {
  testsupport::installFakeSteam(work, "item 11 1 200\n");
  const QString w1 = workshopMod("11"), w2 = workshopMod("22"), local = localMod("l");
  EXPECT_EQ(run("unSubAndDelete", {{"toUnsub", records({{"11", w1}, {22, w2}})},
                                   {"toDelete", records({{"x", local}})}}),
            0);
  for (const QString& path : {w1, w2, local}) EXPECT_FALSE(QFileInfo::exists(path));
  // The progress counts the two workshop items only; the local mod adds no step.
  EXPECT_EQ(shown.summary(), (QStringList{"progress 2", "step 1 shown", "step 2 hidden"}));
  EXPECT_EQ(shown.records().front().at("title"), "Please wait");
  // Item 22 is requested only after 11 was answered, so requests go out one at a time. The number
  // 22 and the string "11" work alike.
  EXPECT_EQ(fakeSteamLog(work), (QStringList{"init", "request unsubscribe 11", "answer 11 1",
                                             "request unsubscribe 22", "answer 22 1", "shutdown"}));
}

TEST_F(SteamChild, aClientThatIsNotRunningKeepsTheWorkshopFoldersAndFailsTheChild) {
  testsupport::installFakeSteam(work, "running 0\n");
  const QString w1 = workshopMod("11"), local = localMod("l");
  // The two halves of the task are independent: the local mod is deleted although Steam fails, but
  // the exit status still reports the failure.
  EXPECT_EQ(run("unSubAndDelete",
                {{"toUnsub", records({{"11", w1}})}, {"toDelete", records({{"x", local}})}}),
            1);
  EXPECT_TRUE(QFileInfo::exists(w1));
  EXPECT_FALSE(QFileInfo::exists(local));
  EXPECT_EQ(shown.summary(), QStringList{"box SteamAPI issue occured"});
  EXPECT_EQ(shown.boxText(), kFailureLead + "SteamApiError('Steam is not running')");
  // No connection was made, so none is shut down.
  EXPECT_TRUE(fakeSteamLog(work).isEmpty());
}

// The fake answers item 11 with result code 15. The run goes on to 22, whose folder is deleted,
// and both items move the progress on; the refusal is told at the end and makes the status 1.
TEST_F(SteamChild, aRefusedUnsubscriptionKeepsItsFolderAndIsNamedInTheBox) {
  testsupport::installFakeSteam(work, "item 11 15 0\n");
  const QString w1 = workshopMod("11"), w2 = workshopMod("22");
  EXPECT_EQ(run("unSubAndDelete",
                {{"toUnsub", records({{"11", w1}, {"22", w2}})}, {"toDelete", Json::array()}}),
            1);
  EXPECT_TRUE(QFileInfo::exists(w1));
  EXPECT_FALSE(QFileInfo::exists(w2));
  EXPECT_EQ(shown.summary(), (QStringList{"progress 2", "step 1 shown", "step 2 hidden",
                                          "box SteamAPI issue occured"}));
  EXPECT_EQ(
      shown.boxText(),
      kFailureLead + "SteamRequestError('Steam did not do the request for: 11 (result code 15)')");
  EXPECT_EQ(fakeSteamLog(work).last(), "shutdown");
}

TEST_F(SteamChild, subscribingNothingEndsAtOnce) {
  testsupport::installFakeSteam(work, "");
  EXPECT_EQ(run("subscribe", {{"toSub", Json::array()}}), 0);
  EXPECT_TRUE(shown.records().empty());
  EXPECT_TRUE(fakeSteamLog(work).isEmpty());
}

TEST_F(SteamChild, subscribingAnIdThatIsNoNumberShowsTheCrashAndShutsDown) {
  testsupport::installFakeSteam(work, "");
  EXPECT_EQ(run("subscribe",
                {{"toSub", records({{"5", dir.filePath("5")}, {"5x", dir.filePath("5x")}})}}),
            1);
  EXPECT_EQ(shown.summary(), QStringList{"box SteamAPI crashed"});
  EXPECT_EQ(shown.boxText(),
            kFailureLead + "SteamItemError('invalid literal for int() with base 10: '5x'')");
  // No request appears, not even for the valid "5": the ids are all converted before the first one
  // is sent. The connection was already open, so it is still shut down.
  EXPECT_EQ(fakeSteamLog(work), (QStringList{"init", "shutdown"}));
}

TEST_F(SteamChild, subscribingRequestsEachItem) {
  testsupport::installFakeSteam(work, "");
  // The folder for item 5 is not created beforehand; subscribing works without it.
  EXPECT_EQ(run("subscribe", {{"toSub", records({{"5", dir.filePath("5")}})}}), 0);
  EXPECT_EQ(shown.summary(), (QStringList{"progress 1", "step 1 hidden"}));
  EXPECT_EQ(fakeSteamLog(work),
            (QStringList{"init", "request subscribe 5", "answer 5 1", "shutdown"}));
}

}  // namespace
