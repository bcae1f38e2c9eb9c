/*
 * Checks SteamAPI, which connects to the Steam client through its library and sends subscribe and
 * unsubscribe requests for a list of items. A fake library driven by a short script takes the
 * client's place and logs its start, requests, answers and shutdown; the tests compare that log
 * with the expected order. Other checks time the waits for an answer and the stopping of the
 * polling thread. Tests that expect the shutdown line call terminate_thread before they read the
 * log.
 */
#include "utils/steam/steamAPI.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <thread>

#include "support/fake_steam.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testsupport::fakeSteamLog;
using testsupport::installFakeSteam;
using testsupport::TempDir;

// The threads of this process, where the system tells; -1 elsewhere.
int threadCount() {
#ifdef __linux__
  // Linux shows one folder per thread here, so the number of folders is the number of threads, the
  // calling one included.
  return static_cast<int>(
      QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
#else
  return -1;
#endif
}

// Takes the place of the progress window and counts finished items. Only a pointer to the counter
// is kept, so the test's variable has to outlive this object.
struct CountingProgress : SteamProgress {
  explicit CountingProgress(int* steps) : steps(steps) {}
  void jobDone() override { ++*steps; }
  int* steps;
};

// Creates a mod folder with an About.xml for each code, so that a test can see whether the folder
// was deleted. The progress is created here as well, because unSubscribe throws std::logic_error
// for items without one.
SteamItems itemsIn(const TempDir& dir, const std::vector<const char*>& codes, int* steps) {
  std::vector<SteamItemRecord> records;
  for (const char* code : codes) {
    dir.writeFile(QStringLiteral("mods/%1/About/About.xml").arg(code), "<x/>");
    records.push_back({QString::fromLatin1(code), dir.filePath(QStringLiteral("mods/") + code)});
  }
  SteamItems items(records);
  items.createProgressBar([steps](int) { return std::make_unique<CountingProgress>(steps); });
  return items;
}

struct FailureCase {
  const char* name;
  QByteArray play;   // null: no library at all; "garbage": a file that is no library
  QByteArray appId;  // null: no steam_appid.txt
  QString expected;  // the failure's text; "%1" stands for the folder
};

class SteamApiFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SteamApiFailures, constructionFailsWithTheFirstConditionsTextAndLeavesNoThread) {
  const FailureCase& c = GetParam();
  TempDir dir;
  const QString folder = dir.makeDir("work");
  // Tested first because this value is no script for the fake: it asks for a plain file under the
  // library's name, with a valid app id beside it, so that loading is what fails.
  if (c.play == "garbage") {
    dir.writeFile("work/" + platform::steamApiLibraryName(), "not a library");
    dir.writeFile("work/steam_appid.txt", c.appId);
  } else if (!c.play.isNull()) {
    installFakeSteam(folder, c.play, c.appId);
  } else if (!c.appId.isNull()) {
    dir.writeFile("work/steam_appid.txt", c.appId);
  }
  // Counted after the setup and right before construction, so a thread left over from a failed
  // constructor shows as a difference. Where threadCount gives -1, both readings are equal and the
  // check says nothing.
  const int threadsBefore = threadCount();
  try {
    SteamAPI api(folder);
    FAIL() << "connected";
  } catch (const SteamApiError& e) {
    const QString text = QString::fromStdString(e.what());
    // The system's loader words this failure in its own way, so an empty expectation asks only
    // that there is some text.
    if (c.expected.isEmpty())
      EXPECT_FALSE(text.isEmpty());
    else if (c.expected.contains("%1"))
      EXPECT_EQ(text, c.expected.arg(QDir::toNativeSeparators(folder)));
    else
      EXPECT_EQ(text, c.expected);
  }
  EXPECT_EQ(threadCount(), threadsBefore);
}

// Several cases meet more than one condition, which fixes the order of the checks. missingAppId
// and appIdNoNumber also script a client that is not running, yet expect the app id's text, so the
// id is looked at before the client. clientNotRunning is not logged on either and still reports
// the first of the two.
INSTANTIATE_TEST_SUITE_P(
    InOrder, SteamApiFailures,
    ::testing::Values(
        FailureCase{"missingLibrary", QByteArray(), "294100",
                    "Missing library at %1/" + platform::steamApiLibraryName()},
        FailureCase{"missingAppId", "running 0\n", QByteArray(), "steam_appid.txt missing from %1"},
        FailureCase{"appIdNoNumber", "running 0\n", "29x",
                    "invalid literal for int() with base 10: '29x'"},
        FailureCase{"libraryDoesNotLoad", "garbage", "294100", ""},
        FailureCase{"clientNotRunning", "running 0\nloggedon 0\n", "294100",
                    "Steam is not running"},
        FailureCase{"notLoggedOn", "loggedon 0\n", "294100",
                    "Not logged on or connection to Steam client could not be established"},
        FailureCase{"noConnection", "init noclient\n", "294100",
                    "Not logged on or connection to Steam client could not be established"},
        FailureCase{"otherFailure", "init fail\n", "294100",
                    "Failed to initialize STEAMWORKS API"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SteamApi, sendsOneRequestAtATimeAndDeletesEachAnsweredFolder) {
  TempDir dir;
  const QString folder = dir.makeDir("work");
  installFakeSteam(folder, "item 11 1 300\nitem 22 1 0\nitem 33 1 150\n");
  int steps = 0;
  SteamItems items = itemsIn(dir, {"11", "22", "33"}, &steps);
  SteamAPI api(folder);
  api.unSubscribe(items);
  EXPECT_EQ(steps, 3);
  for (const SteamItem& item : items.items) EXPECT_FALSE(QFileInfo::exists(item.path));
  api.terminate_thread();
  // Each request stands after the answer to the one before it, which shows that requests do not
  // overlap: 22 is asked for only once 11 is answered.
  EXPECT_EQ(fakeSteamLog(folder),
            (QStringList{"init", "request unsubscribe 11", "answer 11 1", "request unsubscribe 22",
                         "answer 22 1", "request unsubscribe 33", "answer 33 1", "shutdown"}));
  EXPECT_TRUE(items.failureReport().isEmpty());
}

TEST(SteamApi, subscribesAndAnEmptyListSendsNothing) {
  TempDir dir;
  const QString folder = dir.makeDir("work");
  installFakeSteam(folder, "");
  int steps = 0;
  SteamItems empty = itemsIn(dir, {}, &steps);
  SteamItems two = itemsIn(dir, {"5", "6"}, &steps);
  SteamAPI api(folder);
  QElapsedTimer clock;
  clock.start();
  api.subscribe(empty);
  // With no item there is no answer to wait for, so the call has to return at once and leave the
  // counter at 0.
  EXPECT_LT(clock.elapsed(), 100);
  EXPECT_EQ(steps, 0);
  api.subscribe(two);
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(two.items[0].subscribed() == SteamItem::State::Subscribed);
  // Subscribing leaves the mod's folder alone, while unSubscribe deletes it once the answer is in.
  EXPECT_TRUE(QFileInfo::exists(two.items[1].path));
  api.terminate_thread();
  EXPECT_EQ(fakeSteamLog(folder), (QStringList{"init", "request subscribe 5", "answer 5 1",
                                               "request subscribe 6", "answer 6 1", "shutdown"}));
}

TEST(SteamApi, anAnswerRecordedBeforeItsWaitEndsTheWaitAtOnce) {
  TempDir dir;
  const QString folder = dir.makeDir("work");
  installFakeSteam(folder, "item 9 silent\n");
  int steps = 0;
  SteamItems items = itemsIn(dir, {"9"}, &steps);
  // The fake stays silent on item 9, so the state set here by hand is what can end the wait early.
  // With a limit of 5 s, returning within 1 s shows that the recorded answer was noticed and the
  // limit not used up.
  items.items[0].subscribe();
  SteamAPI api(folder, 5s);
  QElapsedTimer clock;
  clock.start();
  api.subscribe(items);
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_EQ(steps, 1);
}

TEST(SteamApi, anAnswerForAnotherIdLeavesTheWaitGoingOn) {
  TempDir dir;
  const QString folder = dir.makeDir("work");
  // The second line makes the fake answer for id 999, which is not in the list. The log shows that
  // answer before the one for item 1, so a wait that took any answer as its own would end too
  // early.
  installFakeSteam(folder, "item 1 1 400\nextra 1 999 1\n");
  int steps = 0;
  SteamItems items = itemsIn(dir, {"1"}, &steps);
  SteamAPI api(folder);
  api.unSubscribe(items);
  api.terminate_thread();
  EXPECT_EQ(fakeSteamLog(folder), (QStringList{"init", "request unsubscribe 1", "answer 999 1",
                                               "answer 1 1", "shutdown"}));
  EXPECT_EQ(items.items[0].subscribed(), SteamItem::State::Unsubscribed);
}

TEST(SteamApi, anUnansweredItemCountsAsFailedAfterItsWaitAndTheNextGoesOn) {
  TempDir dir;
  const QString folder = dir.makeDir("work");
  installFakeSteam(folder, "item 1 silent\nitem 2 1 0\n");
  int steps = 0;
  SteamItems items = itemsIn(dir, {"1", "2"}, &steps);
  testsupport::LogCapture log;
  SteamAPI api(folder, 300ms);
  QElapsedTimer clock;
  clock.start();
  api.unSubscribe(items);
  // Item 1 has to use up its whole wait of 300 ms, which gives the lower bound; the upper one is
  // loose to leave room for item 2 and a slow machine.
  EXPECT_GE(clock.elapsed(), 300);
  EXPECT_LT(clock.elapsed(), 2000);
  // An item that timed out moves the progress on too, so the counter reaches the length of the
  // list.
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(QFileInfo::exists(items.items[0].path));
  EXPECT_FALSE(QFileInfo::exists(items.items[1].path));
  EXPECT_EQ(items.failureReport(), "Steam did not do the request for: 1 (no answer)");
  EXPECT_TRUE(log.messages().contains("No answer from Steam for item 1"));
}

TEST(SteamApi, thePollerStopsWithinAnIntervalAndRunsNoCallbacksAfterTheShutdown) {
  TempDir dir;
  const QString folder = dir.makeDir("work");
  installFakeSteam(folder, "");
  const int threadsBefore = threadCount();
  SteamAPI api(folder);
  // Without a thread count both readings are -1, and the comparison with threadsBefore + 1 could
  // not hold.
  if (threadsBefore >= 0) {
    EXPECT_EQ(threadCount(), threadsBefore + 1);
  }
  std::this_thread::sleep_for(250ms);
  QElapsedTimer clock;
  clock.start();
  api.terminate_thread();
  EXPECT_LT(clock.elapsed(), 150);
  EXPECT_EQ(threadCount(), threadsBefore);
  // Gives a late callback time to appear in the log, which must still end with shutdown.
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(fakeSteamLog(folder), (QStringList{"init", "shutdown"}));
}

TEST(SteamApi, itemsWithoutTheirProgressWindowAreRefused) {
  TempDir dir;
  const QString folder = dir.makeDir("work");
  installFakeSteam(folder, "");
  // Built directly and not through itemsIn, so that no progress exists.
  SteamItems items(std::vector<SteamItemRecord>{{"1", dir.filePath("x")}});
  SteamAPI api(folder);
  EXPECT_THROW(api.unSubscribe(items), std::logic_error);
  api.terminate_thread();
  // Nothing stands between init and shutdown, so the refusal came before a request was sent.
  EXPECT_EQ(fakeSteamLog(folder), (QStringList{"init", "shutdown"}));
}

}  // namespace
