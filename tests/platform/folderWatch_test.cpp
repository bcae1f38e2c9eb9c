#include "platform/folderWatch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/temp_dir.h"

using platform::FolderChange;
using Kind = platform::FolderChange::Kind;
using namespace std::chrono_literals;

namespace {

// Collects the changes of a watch; the test waits for them with a bound.
class Changes {
 public:
  platform::FolderWatch::Handler handler() {
    return [this](const FolderChange& change) {
      std::lock_guard lock(mutex_);
      seen_.push_back(change);
      changed_.notify_all();
    };
  }

  static QString describe(const FolderChange& c) {
    const char* kind = c.kind == Kind::Created   ? "created"
                       : c.kind == Kind::Deleted ? "deleted"
                                                 : "moved";
    return QString("%1 %2%3%4")
        .arg(kind, c.path, c.destination.isEmpty() ? "" : " -> ", c.destination);
  }

  // Waits until `line` has been seen; false after the bound.
  bool waitFor(const QString& line, std::chrono::milliseconds bound = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return linesLocked().contains(line); });
  }

  QStringList lines() {
    std::lock_guard lock(mutex_);
    return linesLocked();
  }

  std::vector<FolderChange> all() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  QStringList linesLocked() const {
    QStringList result;
    for (const auto& c : seen_) result << describe(c);
    return result;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<FolderChange> seen_;
};

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace

TEST(FolderWatch, shouldReportEntriesCreatedAnywhereAndEverythingInsideANewFolder) {
  testsupport::TempDir temp;
  const QString root = temp.makeDir("mods");
  temp.makeDir("mods/Old/About");
  Changes changes;
  auto watch = platform::watchFolderTree(root, changes.handler());
  ASSERT_TRUE(watch);

  // Existing folders were watched before the call returned.
  temp.writeFile("mods/Old/About/About.xml", "<x/>");
  EXPECT_TRUE(changes.waitFor("created " + root + "/Old/About/About.xml"));

  // A tree moved in is reported whole, and its folders are watched.
  temp.writeFile("outside/New/About/About.xml", "<x/>");
  ASSERT_TRUE(QDir().rename(temp.filePath("outside/New"), root + "/New"));
  for (const char* entry : {"/New", "/New/About", "/New/About/About.xml"})
    EXPECT_TRUE(changes.waitFor("created " + root + entry)) << entry;
  temp.writeFile("mods/New/About/Preview.png", "png");
  EXPECT_TRUE(changes.waitFor("created " + root + "/New/About/Preview.png"));

  const auto all = changes.all();
  const auto folder = std::find_if(all.begin(), all.end(),
                                   [&](const auto& c) { return c.path == root + "/New/About"; });
  ASSERT_NE(folder, all.end());
  EXPECT_TRUE(folder->isFolder);
}

TEST(FolderWatch, renamesShouldBeOneMoveAndMovesOutDeletions) {
  testsupport::TempDir temp;
  const QString root = temp.makeDir("mods");
  temp.writeFile("mods/Foo/About/About.xml", "<x/>");
  temp.makeDir("elsewhere");
  Changes changes;
  auto watch = platform::watchFolderTree(root, changes.handler());
  ASSERT_TRUE(watch);

  ASSERT_TRUE(QDir().rename(root + "/Foo", root + "/Bar"));
  EXPECT_TRUE(changes.waitFor("moved " + root + "/Foo -> " + root + "/Bar"));
  // The renamed folder's watches follow it.
  temp.writeFile("mods/Bar/About/new.txt", "x");
  EXPECT_TRUE(changes.waitFor("created " + root + "/Bar/About/new.txt"));

  ASSERT_TRUE(QDir().rename(root + "/Bar", temp.filePath("elsewhere/Bar")));
  EXPECT_TRUE(changes.waitFor("deleted " + root + "/Bar"));
  // Out of the tree: no longer watched.
  temp.writeFile("elsewhere/Bar/About/late.txt", "x");
  temp.writeFile("mods/marker.txt", "x");
  ASSERT_TRUE(changes.waitFor("created " + root + "/marker.txt"));
  EXPECT_FALSE(changes.lines().join('\n').contains("late.txt"));
}

TEST(FolderWatch, deletingTheRootShouldReportItsEntriesThenTheRootAndEndTheWatch) {
  testsupport::TempDir temp;
  const QString root = temp.makeDir("mods") + "/";  // the text's own form is kept
  temp.writeFile("mods/Foo/file.txt", "x");
  Changes changes;
  auto watch = platform::watchFolderTree(root, changes.handler());
  ASSERT_TRUE(watch);

  ASSERT_TRUE(QDir(root).removeRecursively());
  EXPECT_TRUE(changes.waitFor("deleted " + root));
  const QStringList lines = changes.lines();
  EXPECT_TRUE(lines.contains("deleted " + root + "Foo/file.txt"));
  EXPECT_TRUE(lines.contains("deleted " + root + "Foo"));
  EXPECT_EQ(lines.last(), "deleted " + root);
  EXPECT_TRUE(waitUntil([&] { return !watch->isRunning(); }));
}

TEST(FolderWatch, stopShouldEndTheThreadWithoutWaitingAndReportNothingMore) {
  testsupport::TempDir temp;
  const QString root = temp.makeDir("mods");
  Changes changes;
  auto watch = platform::watchFolderTree(root, changes.handler());
  ASSERT_TRUE(watch);
  EXPECT_TRUE(watch->isRunning());
  watch->stop();
  EXPECT_TRUE(waitUntil([&] { return !watch->isRunning(); }));
  temp.writeFile("mods/after.txt", "x");
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(changes.lines().isEmpty());
}

TEST(FolderWatch, stopShouldLetOnlyTheChangeBeingHandledComplete) {
  testsupport::TempDir temp;
  const QString root = temp.makeDir("mods");
  std::atomic<int> entered{0};
  std::atomic<int> released{0};
  Changes changes;
  auto record = changes.handler();
  auto watch = platform::watchFolderTree(root, [&](const FolderChange& change) {
    // The first two changes wait until the test lets them go.
    const int number = ++entered;
    while (number <= 2 && released < number) std::this_thread::sleep_for(1ms);
    record(change);
  });
  ASSERT_TRUE(watch);
  temp.writeFile("mods/first.txt", "x");
  ASSERT_TRUE(waitUntil([&] { return entered == 1; }));
  // Made while the thread is held: the system hands them over in one read.
  for (int i = 0; i < 20; ++i) temp.writeFile(QString("mods/f%1.txt").arg(i), "x");
  released = 1;
  ASSERT_TRUE(waitUntil([&] { return entered == 2; }));
  watch->stop();
  released = 2;
  EXPECT_TRUE(waitUntil([&] { return !watch->isRunning(); }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(changes.lines().join('\n').toStdString(),
            ("created " + root + "/first.txt\ncreated " + root + "/f0.txt").toStdString());
}

TEST(FolderWatch, pathsThatCannotBeWatchedShouldGiveNoWatch) {
  testsupport::TempDir temp;
  const QString file = temp.writeFile("file.txt", "x");
  for (const QString& path : {QString(), temp.filePath("missing"), file}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(platform::watchFolderTree(path, [](const FolderChange&) {}), nullptr);
  }
}

TEST(FolderWatch, overflowShouldBeToldAndTheWatchShouldGoOn) {
  // Overflowing takes one file per queued event: a machine whose limit was raised far
  // above the usual 16384 can't be overflowed in a test's time.
  constexpr int kMostEventsToOverflow = 200000;
  QFile limitFile("/proc/sys/fs/inotify/max_queued_events");
  if (!limitFile.open(QIODevice::ReadOnly)) GTEST_SKIP() << "the system's queue limit is unknown";
  const int limit = limitFile.readAll().trimmed().toInt();
  ASSERT_GT(limit, 0);
  if (limit > kMostEventsToOverflow)
    GTEST_SKIP() << "the system queues up to " << limit << " events, more than the "
                 << kMostEventsToOverflow << " this test can overflow";
  testsupport::TempDir temp;
  const QString root = temp.makeDir("mods");
  std::atomic<bool> release{false};
  std::atomic<int> handled{0};
  QStringList problems;
  std::mutex problemsMutex;
  platform::FolderWatchOptions options;
  options.problem = [&](const QString& message) {
    std::lock_guard lock(problemsMutex);
    problems << message;
  };
  Changes changes;
  auto record = changes.handler();
  auto watch = platform::watchFolderTree(
      root,
      [&](const FolderChange& change) {
        // Hold the thread on the first change so the system's queue fills up.
        while (!release) std::this_thread::sleep_for(1ms);
        ++handled;
        record(change);
      },
      options);
  ASSERT_TRUE(watch);

  // The first read has taken up to a buffer full before the handler holds.
  for (int i = 0; i <= limit + 1000; ++i) {
    QFile file(QString("%1/f%2").arg(root).arg(i));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  release = true;
  ASSERT_TRUE(waitUntil(
      [&] {
        std::lock_guard lock(problemsMutex);
        return !problems.isEmpty();
      },
      20s));
  temp.makeDir("mods/afterwards");
  EXPECT_TRUE(changes.waitFor("created " + root + "/afterwards", 20s));
  EXPECT_LT(handled.load(), limit + 1000);
}

TEST(FolderWatch, watchingBelowOnTheThreadShouldSeeTheTopAtOnceAndTheDepthSoonAfter) {
  testsupport::TempDir temp;
  const QString root = temp.makeDir("mods");
  temp.makeDir("mods/Old/Defs/Deep");
  Changes changes;
  platform::FolderWatchOptions options;
  options.watchBelowOnThread = true;
  auto watch = platform::watchFolderTree(root, changes.handler(), options);
  ASSERT_TRUE(watch);
  EXPECT_TRUE(watch->isRunning());

  // The folder itself was watched before the call returned.
  temp.makeDir("mods/New");
  EXPECT_TRUE(changes.waitFor("created " + root + "/New"));
  // The folders below it are watched once the thread has walked them: a file
  // written again and again there is reported soon.
  int written = 0;
  EXPECT_TRUE(waitUntil([&] {
    temp.writeFile(QString("mods/Old/Defs/Deep/%1.xml").arg(written++), "<x/>");
    return !changes.lines().filter("created " + root + "/Old/Defs/Deep/").isEmpty();
  }));
}

TEST(FolderWatch, foldersBelowShouldBeWatchedFromAnotherWalksListingsAndTheRestAfterItsEnd) {
  testsupport::TempDir temp;
  const QString root = temp.makeDir("mods");
  temp.makeDir("mods/Listed/Unlisted");
  temp.makeDir("mods/Left/Deep");
  const auto listings = std::make_shared<platform::FolderListings>();
  platform::FolderWatchOptions options;
  options.watchBelowOnThread = true;
  options.listings = listings;
  Changes changes;
  auto watch = platform::watchFolderTree(root, changes.handler(), options);
  ASSERT_TRUE(watch);
  ASSERT_TRUE(waitUntil([&] { return listings->listening(); }));

  // The walk says Listed holds no folder: the watch takes its word and lists
  // nothing of it again, so what changes in Unlisted goes unseen.
  listings->listed(root + "/Listed", {});
  listings->listed(temp.filePath("elsewhere"), {"Listed"});
  listings->end();
  EXPECT_FALSE(listings->listening());

  // What the walk did not list, the watch listed itself once it had ended.
  int probes = 0;
  ASSERT_TRUE(waitUntil([&] {
    temp.writeFile(QString("mods/Left/Deep/probe%1.txt").arg(++probes), "x");
    return changes.lines().join('\n').contains(root + "/Left/Deep/probe");
  }));
  temp.writeFile("mods/Listed/Unlisted/late.txt", "x");
  temp.writeFile("mods/Listed/seen.txt", "x");
  ASSERT_TRUE(changes.waitFor("created " + root + "/Listed/seen.txt"));
  EXPECT_FALSE(changes.lines().join('\n').contains("late.txt"));
}

TEST(FolderListings, aListenerShouldBeToldOfTheEndOnceEvenWhenItComesAfterIt) {
  struct Counting : platform::FolderListings::Listener {
    QStringList heard;
    int ends = 0;
    void listed(const QString& folder, const QStringList&) override { heard << folder; }
    void ended() override { ++ends; }
  };
  auto early = std::make_shared<Counting>();
  auto late = std::make_shared<Counting>();
  {
    platform::FolderListings listings;
    listings.listen(early);
    listings.listed("a", {});
    listings.end();
    listings.listed("b", {});
    listings.listen(late);
  }  // its end is not told twice
  EXPECT_EQ(early->heard, QStringList{"a"});
  EXPECT_EQ(early->ends, 1);
  EXPECT_EQ(late->ends, 1);

  // A walk that never ends ends as its listings go.
  auto waiting = std::make_shared<Counting>();
  std::make_unique<platform::FolderListings>()->listen(waiting);
  EXPECT_EQ(waiting->ends, 1);
}
