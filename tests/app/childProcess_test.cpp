/*
 * Starts real child processes, from the fixture or from a copy of the built program, and checks
 * how pooled workers and single children hand back results, failures and stops. A test names an
 * entry and passes it JSON; the timed ones use "sleep", with "ms" for the duration and "value" for
 * the result expected back. Tasks of 60 seconds set against much lower time limits show that a
 * running child was ended and not waited for.
 */
#include "app/childProcess.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPalette>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <set>
#include <thread>

#include "app/appTheme.h"
#include "child_programs.h"
#include "support/temp_dir.h"

using childmode::Json;
using childmode::TaskResult;
using childmode::WorkerPool;

namespace {

using testsupport::childFixture;

}  // namespace

TEST(ChildCommandLine, markerCountsOnlyWhenAnotherArgumentFollows) {
  struct Case {
    std::vector<const char*> argv;
    bool child;
  } cases[] = {
      {{"Kolvanix"}, false},
      {{"Kolvanix", "--kolvanix-child"}, false},
      {{"Kolvanix", "--kolvanix-child", "worker"}, true},
      {{"Kolvanix", "-style", "fusion", "--kolvanix-child", "single"}, true},
      {{"--kolvanix-child", "single"}, false},  // the program path is never the marker
  };
  for (auto& c : cases) {
    std::vector<char*> argv;
    // The cast only fits the literals to main's parameter type. Unlike main's argv, this vector
    // has no null pointer at its end, so the function must keep to the count it is given.
    for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
    EXPECT_EQ(childmode::isChildCommandLine(static_cast<int>(argv.size()), argv.data()), c.child)
        << c.argv.size();
  }
}

TEST(WorkerPool, mapGivesResultsInTaskOrderWhateverOrderTheyFinishIn) {
  WorkerPool pool(2, childFixture());
  std::vector<Json> items;
  // The sleeps go down from 180 to 30 ms. With two workers, task 1 (150 ms) is due before task 0
  // (180 ms), so results in completion order would fail the loop below.
  for (int i = 0; i < 6; ++i) items.push_back(Json{{"ms", (6 - i) * 30}, {"value", i}});
  const std::vector<TaskResult> results = pool.map("sleep", items);
  ASSERT_EQ(results.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(results[i].ok) << results[i].error.toStdString();
    EXPECT_EQ(results[i].value, Json(i));
  }
}

TEST(WorkerPool, unorderedDeliversEachTaskOnceInCompletionOrder) {
  WorkerPool pool(2, childFixture());
  // The slow first task finishes after the quick ones the other worker takes.
  const std::vector<Json> items = {Json{{"ms", 600}, {"value", "slow"}},
                                   Json{{"ms", 1}, {"value", "a"}},
                                   Json{{"ms", 1}, {"value", "b"}}};
  std::vector<size_t> order;
  pool.imapUnordered("sleep", items, [&](size_t index, const TaskResult& result) {
    EXPECT_TRUE(result.ok);
    order.push_back(index);
  });
  ASSERT_EQ(order.size(), 3u);
  // Only the slow task has a sure place, the last. Which of the two quick ones comes first is left
  // open, and the set shows that no index came twice.
  EXPECT_EQ(order.back(), 0u);
  EXPECT_EQ(std::set<size_t>(order.begin(), order.end()).size(), 3u);
}

TEST(WorkerPool, aStopEndsTheRunningTasksAtOnceAndDeliversNothingMore) {
  WorkerPool pool(2, childFixture());
  std::vector<Json> items = {Json{{"ms", 1}, {"value", "quick"}}};
  // Two workers would need three minutes for these six tasks, so returning within the limit below
  // means that they were cut short.
  for (int i = 0; i < 6; ++i) items.push_back(Json{{"ms", 60000}, {"value", i}});
  childmode::PoolStop stop;
  std::vector<size_t> delivered;
  QElapsedTimer clock;
  clock.start();
  pool.imapUnordered(
      "sleep", items,
      [&](size_t index, const TaskResult&) {
        delivered.push_back(index);
        // The quick task is the only one that can finish early, so its delivery is what triggers
        // the stop, from inside the callback.
        stop.stop();  // from the delivering thread, as a failed run does
      },
      &stop);
  EXPECT_LT(clock.elapsed(), 20000);
  EXPECT_EQ(delivered, std::vector<size_t>{0});

  // A stop before the run: nothing starts to last.
  childmode::PoolStop early;
  early.stop();
  clock.restart();
  // The same items again: now even the quick task, which was delivered above, must not reach the
  // callback.
  pool.imapUnordered(
      "sleep", items, [&](size_t, const TaskResult&) { ADD_FAILURE() << "delivered"; }, &early);
  EXPECT_LT(clock.elapsed(), 20000);
}

TEST(WorkerPool, failedTaskComesBackAsItsResultAndThePoolGoesOn) {
  WorkerPool pool(1, childFixture());
  // The single worker gets both tasks, so the second result shows that a failure does not end the
  // pool's work.
  const auto results = pool.map("fail", {Json("first broke"), Json("second broke")});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[0].ok);
  EXPECT_EQ(results[0].error, QStringLiteral("first broke"));
  EXPECT_EQ(results[1].error, QStringLiteral("second broke"));

  // The non-ASCII letter has to survive the way to the child and back.
  const auto mixed = WorkerPool(1, childFixture()).map("echo", {Json{{"k", "v"}}, Json("ü")});
  EXPECT_EQ(mixed[0].value, (Json{{"k", "v"}}));
  EXPECT_EQ(mixed[1].value, Json("ü"));
}

TEST(WorkerPool, workerThatDiesIsReplacedForTheRemainingTasks) {
  WorkerPool pool(1, childFixture());
  // With one worker, the second task needs a new process once the first has ended its own. Both
  // come back as failed results, so map() still returns one per task.
  const auto died = pool.map("exit", {Json(), Json()});
  EXPECT_FALSE(died[0].ok);
  EXPECT_FALSE(died[1].ok);
  // The same pool still answers after two deaths, and an unknown entry fails as a task with its
  // name in the error.
  const auto unknown = pool.map("no-such-entry", {Json()});
  EXPECT_FALSE(unknown[0].ok);
  EXPECT_TRUE(unknown[0].error.contains("no-such-entry"));
}

TEST(WorkerPool, childWorksInTheParentsWorkingFolder) {
  testsupport::TempDir dir;
  const QString before = QDir::currentPath();
  QDir::setCurrent(dir.path());
  const auto results = WorkerPool(1, childFixture()).map("cwd", {Json()});
  // Restored before the assertion, which would leave the test at once on failure, and before the
  // temporary folder is removed.
  QDir::setCurrent(before);
  ASSERT_TRUE(results[0].ok);
  // The temporary path may lead through a symbolic link, while a process sees its working folder
  // resolved, so the canonical form is compared.
  EXPECT_EQ(QString::fromStdString(results[0].value.get<std::string>()),
            QDir(dir.path()).canonicalPath());
}

TEST(SingleChild, exitStatusIsZeroOnSuccessAndOneWhenTheEntryFails) {
  EXPECT_EQ(childmode::runSingleChild("echo", Json(1), childFixture()), 0);
  EXPECT_EQ(childmode::runSingleChild("fail", Json("boom"), childFixture()), 1);
  EXPECT_EQ(childmode::runSingleChild("no-such-entry", Json(), childFixture()), 1);
}

TEST(SingleChild, aWaitThatKeepsPaintingRunsTimersAndAFailedStartSaysWhy) {
  bool timerRan = false;
  // The timer can fire only if the wait processes events on this thread. The child sleeps 400 ms,
  // well past the 50 ms set here.
  QTimer::singleShot(50, [&] { timerRan = true; });
  EXPECT_EQ(childmode::runSingleChild("sleep", Json{{"ms", 400}, {"value", 1}}, childFixture(),
                                      childmode::ChildWait::KeepPainting),
            0);
  EXPECT_TRUE(timerRan);
  QString error;
  // No program exists under this path, so the start itself fails. That gives a status of its own
  // and fills `error`.
  EXPECT_EQ(childmode::runSingleChild("echo", Json(1), childFixture() + "-missing",
                                      childmode::ChildWait::KeepPainting, {}, &error),
            childmode::kChildNotStarted);
  EXPECT_FALSE(error.isEmpty());
}

TEST(SingleChild, theChildShouldLearnTheLookItsWindowsFollow) {
  // The palette belongs to the whole application, so it is put back at the end for the tests that
  // follow.
  const QPalette plain = QApplication::palette();
  for (const bool dark : {true, false}) {
    // A new folder for each round, so the light round cannot read the file that the dark round
    // left.
    testsupport::TempDir dir;
    appTheme::applyPalette(qApp, dark);
    EXPECT_EQ(childmode::runSingleChild("look", Json(), childFixture(),
                                        childmode::ChildWait::Blocking, dir.path()),
              0);
    EXPECT_EQ(testsupport::readFileBytes(dir.filePath(QStringLiteral("look.txt"))),
              dark ? "dark" : "light");
  }
  QApplication::setPalette(plain);
}

TEST(SingleChild, programInChildModeNeverTouchesTheLogFolder) {
  testsupport::TempDir dir;
  const QString program = dir.filePath(QStringLiteral("Kolvanix"));
  // The program is copied into an empty folder, so a "logs" folder there could only come from this
  // run.
  ASSERT_TRUE(QFile::copy(testsupport::builtProgram(QStringLiteral("Kolvanix")), program));
  QFile(program).setPermissions(QFile(program).permissions() | QFileDevice::ExeUser);
  EXPECT_EQ(childmode::runSingleChild("no-such-entry", Json(), program), 1);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("logs"))));
}

TEST(WorkerPool, orderedResultsShouldComeAsSoonAsEveryEarlierOneIsDone) {
  WorkerPool pool(2, childFixture());
  // The first task holds the others back; the second worker does them meanwhile.
  const std::vector<Json> items = {Json{{"ms", 1500}, {"value", 0}}, Json{{"ms", 1}, {"value", 1}},
                                   Json{{"ms", 1}, {"value", 2}}, Json{{"ms", 1}, {"value", 3}}};
  QElapsedTimer clock;
  clock.start();
  std::vector<std::pair<size_t, qint64>> taken;
  pool.imap("sleep", items, [&](size_t index, const TaskResult& result) {
    EXPECT_EQ(result.value, Json(int(index)));
    taken.emplace_back(index, clock.elapsed());
    return true;
  });
  ASSERT_EQ(taken.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(taken[i].first, i);
  // The clock started before the tasks did, so the first delivery cannot come before the 1500 ms
  // sleep is over.
  EXPECT_GE(taken[0].second, 1500);
  // The later ones were done already: they follow at once.
  EXPECT_LT(taken[3].second - taken[0].second, 1000);
}

TEST(WorkerPool, orderedResultsShouldStopAtOnceWhenTheReceiverSaysSo) {
  WorkerPool pool(2, childFixture());
  const std::vector<Json> items = {Json{{"ms", 1}, {"value", 0}}, Json{{"ms", 60000}, {"value", 1}},
                                   Json{{"ms", 1}, {"value", 2}}};
  QElapsedTimer clock;
  clock.start();
  std::vector<size_t> taken;
  pool.imap("sleep", items, [&](size_t index, const TaskResult&) {
    taken.push_back(index);
    // Task 1 would hold up the order for 60 seconds. Returning false after index 0 has to end the
    // call without waiting for it.
    return false;
  });
  EXPECT_EQ(taken, std::vector<size_t>{0});
  EXPECT_LT(clock.elapsed(), 10000);
}

TEST(WorkerPool, orderedResultsShouldEndWhileWaitingWhenAborted) {
  WorkerPool pool(1, childFixture());
  // Atomic because the other thread writes it while imap() reads it; shared so that it lives as
  // long as any holder.
  auto abort = std::make_shared<std::atomic<bool>>(false);
  std::thread aborter([abort] {
    // The pause gives the worker time to start, so the abort arrives while the result is being
    // waited for.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    *abort = true;
  });
  QElapsedTimer clock;
  clock.start();
  int taken = 0;
  pool.imap(
      "sleep", {Json{{"ms", 60000}, {"value", 0}}},
      [&](size_t, const TaskResult&) { return ++taken > 0; }, abort);
  // A thread that is still joinable ends the program when it is destroyed, so it is joined before
  // the checks.
  aborter.join();
  EXPECT_EQ(taken, 0);
  EXPECT_LT(clock.elapsed(), 10000);
  // Nothing to do starts nothing and ends at once.
  pool.imap("sleep", {}, [&](size_t, const TaskResult&) { return ++taken > 0; });
  EXPECT_EQ(taken, 0);
}
