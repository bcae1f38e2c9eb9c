/*
 * Drives the watch on mods folders with real changes on disk and checks what it records and which
 * signals reach the button. A watcher passes event paths to its handler, which cuts them down to
 * the entry directly below the watched folder and keeps that path among the installed or the
 * deleted, in the kind that came first. A new record brings a dataChanged signal, and a flash
 * where the button is not flashing yet. Changes arrive later than the calls that cause them, so
 * the tests wait before they read the sets; what exists before watch() is not reported.
 */
#include "utils/files/fileSystemWatcher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <algorithm>

#include "platform/folderWatch.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"
#include "widgets/customQPushButton.h"

using testsupport::waitUntil;

namespace {

// A QSet has no fixed order, so both sides of a comparison pass through here; std::string also
// prints readably when a check fails.
std::vector<std::string> sorted(const QSet<QString>& paths) {
  std::vector<std::string> names;
  for (const QString& path : paths) names.push_back(path.toStdString());
  std::sort(names.begin(), names.end());
  return names;
}

// Files of a small mod, written below `folder`.
void writeMod(const testsupport::TempDir& temp, const QString& folder) {
  temp.writeFile(folder + "/About/About.xml", "<ModMetaData/>");
  temp.writeFile(folder + "/About/Preview.png", "png");
  // With the two files above this makes 22, enough events to show whether they are merged into one
  // record.
  for (int i = 0; i < 20; ++i)
    temp.writeFile(QString("%1/Defs/Def%2.xml").arg(folder).arg(i), "<Defs/>");
}

// One watched mods folder with the restart button, as the main window has them.
struct WatchedFolder {
  // Members are destroyed in reverse order: the watchers are released first, then the spies and
  // the button, and the folder on disk goes last. Keep temp first and watchers last.
  testsupport::TempDir temp;
  QString root = temp.makeDir("mods");
  CustomQPushButton bttn;
  QSignalSpy flashes{&bttn, &CustomQPushButton::flash};
  QSignalSpy changes{&bttn, &CustomQPushButton::dataChanged};
  QList<std::shared_ptr<fileSystemWatcher::MyFileSystemObserver>> watchers;

  void watch(const QString& text) { watchers = fileSystemWatcher::main(nullptr, &bttn, {text}); }
  void watch() { watch(root); }
  // Needs an earlier watch() on a folder that exists, since the list is empty otherwise and
  // first() has nothing to give.
  fileSystemWatcher::MyFileSystemEventHandler& handler() { return *watchers.first()->handler; }
  QString mod(const QString& name) const { return root + QDir::separator() + name; }

  // Waits for `count` dataChanged signals, then lets late changes arrive.
  bool settle(int count) {
    // The spy counts from the start of the fixture, so the count is a running total: a test that
    // waited for 2 signals asks for 3 to see one more.
    const bool reached = waitUntil([&] { return changes.count() >= count; });
    QTest::qWait(150);
    return reached;
  }
};

}  // namespace

TEST(FileSystemWatcher, modFolderCopiedInShouldGiveOneRecordOneFlashAndOneNotice) {
  WatchedFolder folder;
  folder.watch();
  // Stays null if the flash is not delivered, which then fails the thread check below.
  QThread* flashThread = nullptr;
  QObject::connect(&folder.bttn, &CustomQPushButton::flash, &folder.bttn,
                   [&] { flashThread = QThread::currentThread(); });

  writeMod(folder.temp, "mods/Foo");

  ASSERT_TRUE(folder.settle(1));
  EXPECT_EQ(sorted(folder.handler().was_installed()), sorted({folder.mod("Foo")}));
  EXPECT_TRUE(folder.handler().was_deleted().isEmpty());
  EXPECT_EQ(folder.flashes.count(), 1);
  EXPECT_EQ(folder.changes.count(), 1);
  EXPECT_TRUE(folder.bttn.flashing);
  EXPECT_EQ(flashThread, folder.bttn.thread());  // delivered on the window thread
}

TEST(FileSystemWatcher, deepChangesShouldRecordTheirModFolderOnceInTheFirstKind) {
  WatchedFolder folder;
  writeMod(folder.temp, "mods/Foo");
  folder.watch();

  folder.temp.writeFile("mods/Foo/Textures/Things/Item/a.png", "png");
  ASSERT_TRUE(folder.settle(1));
  // An update: files deleted and written again.
  ASSERT_TRUE(QFile::remove(folder.temp.filePath("mods/Foo/Defs/Def3.xml")));
  folder.temp.writeFile("mods/Foo/Defs/Def3.xml", "<Defs/>");
  QTest::qWait(150);

  EXPECT_EQ(sorted(folder.handler().was_installed()), sorted({folder.mod("Foo")}));
  // Foo already stands among the installed, so removing Def3.xml neither adds it to the deleted
  // nor sends a second signal.
  EXPECT_TRUE(folder.handler().was_deleted().isEmpty());
  EXPECT_EQ(folder.changes.count(), 1);
}

TEST(FileSystemWatcher, modDeletedThenCreatedAgainShouldStayDeletedOnly) {
  WatchedFolder folder;
  writeMod(folder.temp, "mods/Foo");
  folder.watch();

  ASSERT_TRUE(QDir(folder.mod("Foo")).removeRecursively());
  ASSERT_TRUE(folder.settle(1));
  writeMod(folder.temp, "mods/Foo");
  QTest::qWait(150);

  EXPECT_EQ(sorted(folder.handler().was_deleted()), sorted({folder.mod("Foo")}));
  // The files written again fall under Foo, which is already recorded as deleted, and the first
  // kind stays.
  EXPECT_TRUE(folder.handler().was_installed().isEmpty());
  EXPECT_EQ(folder.changes.count(), 1);
  EXPECT_EQ(folder.flashes.count(), 1);
}

TEST(FileSystemWatcher, onlyTheEntrysOwnDotNameShouldBeSkipped) {
  WatchedFolder folder;
  folder.temp.makeDir("mods/Foo");
  folder.watch();

  folder.temp.makeDir("mods/.hidden");
  folder.temp.makeDir("mods/Foo/.git");
  QTest::qWait(150);
  EXPECT_EQ(folder.changes.count(), 0);

  // config has no leading dot itself, so it counts as a change of Foo even though .git above it
  // would be skipped.
  folder.temp.writeFile("mods/Foo/.git/config", "x");
  ASSERT_TRUE(folder.settle(1));
  EXPECT_EQ(sorted(folder.handler().was_installed()), sorted({folder.mod("Foo")}));
}

TEST(FileSystemWatcher, looseFilesMovesAndRenamesShouldBeRecordedAsTheyAffectModFolders) {
  WatchedFolder folder;
  writeMod(folder.temp, "mods/Stays");
  writeMod(folder.temp, "mods/Leaves");
  writeMod(folder.temp, "outside/Arrives");
  folder.watch();

  ASSERT_TRUE(QDir().rename(folder.mod("Stays"), folder.mod("Renamed")));
  QTest::qWait(150);
  EXPECT_EQ(folder.changes.count(), 0);  // a rename is not handled

  folder.temp.writeFile("mods/loose.txt", "x");
  ASSERT_TRUE(QDir().rename(folder.temp.filePath("outside/Arrives"), folder.mod("Arrives")));
  ASSERT_TRUE(QDir().rename(folder.mod("Leaves"), folder.temp.filePath("outside/Leaves")));
  // The three records are loose.txt, Arrives and Leaves: a move into the folder counts as
  // installed, a move out of it as deleted.
  ASSERT_TRUE(folder.settle(3));

  EXPECT_EQ(sorted(folder.handler().was_installed()),
            sorted({folder.mod("loose.txt"), folder.mod("Arrives")}));
  EXPECT_EQ(sorted(folder.handler().was_deleted()), sorted({folder.mod("Leaves")}));
  EXPECT_EQ(folder.changes.count(), 3);
  // Changes that come before the first flash is delivered may each ask for one.
  EXPECT_GE(folder.flashes.count(), 1);
  EXPECT_TRUE(folder.bttn.flashing);
}

TEST(FileSystemWatcher, removedRootShouldRecordItsModsButNotItselfAndNothingAfterwards) {
  WatchedFolder folder;
  writeMod(folder.temp, "mods/Foo");
  folder.watch();
  auto& watcher = *folder.watchers.first();

  ASSERT_TRUE(QDir(folder.root).removeRecursively());
  ASSERT_TRUE(waitUntil([&] { return !watcher.isWatching(); }));
  QTest::qWait(50);
  // Removing the folder also removes what is in it, but the watched folder is no mod, so Foo is
  // the one record.
  EXPECT_EQ(sorted(folder.handler().was_deleted()), sorted({folder.mod("Foo")}));
  EXPECT_EQ(folder.changes.count(), 1);

  folder.temp.makeDir("mods/Bar");
  watcher.stopWatching();  // the folder text exists again: the stop goes through
  QTest::qWait(150);
  // The new folder has the old name, yet the ended watch does not take it up.
  EXPECT_EQ(folder.handler().was_installed().size(), 0);
}

TEST(FileSystemWatcher, recordedPathsShouldKeepTheWatchedTextsOwnForm) {
  const QString sep = QDir::separator();
  const struct {
    const char* name;
    QString suffix;
  } cases[] = {{"trailing separator", sep}, {"dot piece", sep + "."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedFolder folder;
    const QString text = folder.root + c.suffix;
    folder.watch(text);
    ASSERT_EQ(folder.watchers.size(), 1);
    folder.temp.writeFile("mods/Foo/About/About.xml", "x");
    ASSERT_TRUE(folder.settle(1));
    // A text ending in the separator gives .../mods/Foo, one ending in a dot piece gives
    // .../mods/./Foo: the recorded path is the text as given plus the name.
    const QString expected = text.endsWith(sep) ? text + "Foo" : text + sep + "Foo";
    EXPECT_EQ(sorted(folder.handler().was_installed()), sorted({expected}));
  }
}

TEST(FileSystemWatcher, mainShouldGiveOneWatcherPerDistinctExistingText) {
  WatchedFolder folder;
  CustomQPushButton& bttn = folder.bttn;
  const QString missing = folder.temp.filePath("missing");
  EXPECT_EQ(fileSystemWatcher::main(nullptr, &bttn, {folder.root, folder.root}).size(), 1);
  // An empty text and a missing folder are passed over without an error.
  EXPECT_TRUE(fileSystemWatcher::main(nullptr, &bttn, {QString(), missing}).isEmpty());
  const QString other = folder.temp.makeDir("local");
  const auto both = fileSystemWatcher::main(nullptr, &bttn, {folder.root, other});
  ASSERT_EQ(both.size(), 2);
  EXPECT_NE(both[0]->handler, both[1]->handler);
  for (const auto& watcher : both) EXPECT_TRUE(watcher->isWatching());
}

TEST(FileSystemWatcher, renewShouldKeepRunningWatchesOfTheSameTextClearedAndStopTheRest) {
  WatchedFolder folder;
  const QString other = folder.temp.makeDir("local");
  const QString gone = folder.temp.makeDir("gone");
  // The watchers come back in the order of the texts: 0 is mods, 1 is local, 2 is gone.
  const auto running = fileSystemWatcher::main(nullptr, &folder.bttn, {folder.root, other, gone});
  ASSERT_EQ(running.size(), 3);
  folder.temp.makeDir("mods/Foo");
  ASSERT_TRUE(waitUntil([&] { return !running[0]->getChanges().isEmpty(); }));
  ASSERT_TRUE(QDir(other).removeRecursively());  // its watch ends with the folder
  folder.temp.makeDir("local");
  ASSERT_TRUE(waitUntil([&] { return !running[1]->isWatching(); }));

  const auto renewed =
      fileSystemWatcher::renew(running, nullptr, &folder.bttn, {folder.root, other});
  ASSERT_EQ(renewed.size(), 2);
  // Compares pointers: the running watch is kept, not replaced by a new one.
  EXPECT_EQ(renewed[0], running[0]);
  EXPECT_TRUE(renewed[0]->getChanges().isEmpty());
  EXPECT_NE(renewed[1], running[1]);  // a watch of the folder now there
  EXPECT_TRUE(renewed[1]->isWatching());
  // running still holds this watcher, so it must be renew that stops it, not the release of the
  // last pointer.
  EXPECT_TRUE(waitUntil([&] { return !running[2]->isWatching(); }));

  // The kept watch goes on reporting, the new one too.
  folder.temp.makeDir("mods/Bar");
  folder.temp.makeDir("local/Baz");
  ASSERT_TRUE(waitUntil([&] { return renewed[1]->getChanges().size() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return renewed[0]->getChanges().size() == 1; }));
  EXPECT_EQ(sorted(renewed[0]->getChanges()), sorted({folder.mod("Bar")}));
}

TEST(FileSystemWatcher, clearedChangesShouldBeRecordedAndReportedAgain) {
  WatchedFolder folder;
  folder.temp.makeDir("mods/Foo");
  folder.watch();
  auto& watcher = *folder.watchers.first();
  EXPECT_TRUE(watcher.getChanges().isEmpty());

  folder.temp.writeFile("mods/Foo/a.txt", "x");
  folder.temp.makeDir("mods/Bar");
  ASSERT_TRUE(folder.settle(2));
  ASSERT_TRUE(QFile::remove(folder.temp.filePath("mods/Foo/a.txt")));
  QTest::qWait(100);
  EXPECT_EQ(sorted(watcher.getChanges()), sorted({folder.mod("Foo"), folder.mod("Bar")}));

  // Clearing also forgets that Foo was recorded, so the next change in it is recorded and
  // signalled as the third.
  watcher.clearChanges();
  EXPECT_TRUE(watcher.getChanges().isEmpty());
  const int flashesBefore = folder.flashes.count();
  folder.temp.writeFile("mods/Foo/b.txt", "x");
  ASSERT_TRUE(folder.settle(3));
  EXPECT_EQ(sorted(watcher.getChanges()), sorted({folder.mod("Foo")}));
  // The button still flashes from the first changes: no further flash.
  EXPECT_EQ(folder.flashes.count(), flashesBefore);
}

TEST(FileSystemWatcher, flashingButtonShouldOnlyBeToldOfTheChange) {
  WatchedFolder folder;
  folder.watch();
  folder.bttn.flashingOn();
  folder.temp.makeDir("mods/Foo");
  ASSERT_TRUE(folder.settle(1));
  EXPECT_EQ(folder.flashes.count(), 0);
}

TEST(FileSystemWatcher, changesAfterTheButtonIsGoneShouldStillBeRecordedSafely) {
  WatchedFolder folder;
  auto bttn = std::make_unique<CustomQPushButton>();
  const auto watchers = fileSystemWatcher::main(nullptr, bttn.get(), {folder.root});
  // The watch outlives the button here, so recording must not depend on a receiver for the
  // signals.
  bttn.reset();
  folder.temp.makeDir("mods/Foo");
  EXPECT_TRUE(waitUntil([&] { return !watchers.first()->getChanges().isEmpty(); }));
}

TEST(FileSystemWatcher, getModPathShouldGiveTheFirstPieceBelowTheWatchedText) {
  CustomQPushButton bttn;
  const QString sep = QDir::separator();
  const QString root = sep + "games" + sep + "mods";
  const fileSystemWatcher::MyFileSystemEventHandler handler(nullptr, &bttn, root);
  // The paths are taken as text and nothing needs to exist on disk:
  // /games/mods/Foo/About/About.xml gives /games/mods/Foo, a loose file gives itself, and the
  // watched folder gives no value, with or without a closing separator.
  const struct {
    QString event;
    std::optional<QString> mod;
  } cases[] = {
      {root + sep + "Foo" + sep + "About" + sep + "About.xml", root + sep + "Foo"},
      {root + sep + "Foo", root + sep + "Foo"},
      {root + sep + "loose.txt", root + sep + "loose.txt"},
      {root, std::nullopt},
      {root + sep, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event.toStdString());
    EXPECT_EQ(handler.getModPath(c.event), c.mod);
  }
}
