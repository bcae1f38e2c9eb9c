/*
 * Checks how a mod folder is dated by the newest file that counts in it, and how these dates are
 * kept in a stored log from scan to scan. The first half calls getLatestDate and updateLogRow on
 * temporary folders with set file times; the second covers merge, reading and writing the store,
 * and scan run over a store on disk. ScanHooks puts fixed values in place of creation time and
 * clock, and lets a test record or interfere just before a folder is listed. File times are
 * offsets from kCreated, so the resulting date tells which file won.
 */
#include "utils/mods/updateLog.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <atomic>
#include <thread>

#include "support/log_capture.h"
#include "support/temp_dir.h"

using namespace updateLog;
using testsupport::TempDir;

namespace {

// Seconds since the epoch, as are the other times here; fileAt multiplies by 1000 for Qt's
// milliseconds.
constexpr double kCreated = 1500000000;

// Writes `relative` below `root` with the modification time `time`.
QString fileAt(const TempDir& dir, const QString& relative, double time) {
  const QString path = dir.writeFile(relative, "x");
  // The time is set after the content is written, since writing would change it again, and QFile
  // needs the file open for setFileTime. EXPECT is used because the ASSERT macros cannot return
  // from a function with a result.
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadWrite));
  EXPECT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(qint64(time * 1000)),
                               QFileDevice::FileModificationTime));
  return path;
}

ScanHooks fixedCreation(double created = kCreated) {
  ScanHooks hooks;
  // The lambda holds its own copy of the value, so the hooks stay usable after this function has
  // returned.
  hooks.creationTime = [created](const QString&) { return std::optional<double>(created); };
  return hooks;
}

}  // namespace

// With counts false the newest file must be ignored, and the date falls back to Things.xml at
// kCreated + 20.
struct LatestDateCase {
  const char* what;
  const char* newestFile;  // written 1000 s after the rest
  bool counts;
};

class ModDateScanEdges : public ::testing::TestWithParam<LatestDateCase> {};

TEST_P(ModDateScanEdges, latestDateCountsOnlyListedFilesOutsideTextures) {
  const TempDir dir;
  fileAt(dir, "mod/About/About.xml", kCreated + 10);
  fileAt(dir, "mod/Defs/Things.xml", kCreated + 20);
  fileAt(dir, QString("mod/") + GetParam().newestFile, kCreated + 1000);
  const double latest = getLatestDate(dir.filePath("mod"), true, fixedCreation());
  EXPECT_EQ(latest, GetParam().counts ? kCreated + 1000 : kCreated + 20) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ModDateScanEdges,
    ::testing::Values(LatestDateCase{"About.XML in capitals", "About/About.XML", true},
                      LatestDateCase{"dll", "Assemblies/Mod.DLL", true},
                      LatestDateCase{"jpeg", "a/b/c/d.jpeg", true},
                      LatestDateCase{"psd in the mod folder", "Preview.psd", true},
                      LatestDateCase{"Textures.png is a file", "Textures.png", true},
                      LatestDateCase{"Textures folder", "Textures/Things/a.png", false},
                      LatestDateCase{"deep lower-case textures", "1.4/textures/Things/a.png",
                                     false},
                      LatestDateCase{"TEXTURES", "1.5/TEXTURES/a.xml", false},
                      LatestDateCase{"a file named .xml", ".xml", false},
                      LatestDateCase{"other extension", "Sounds/a.ogg", false},
                      LatestDateCase{"no extension", "Defs/xml", false}));

TEST(ModDateScan, folderWithoutCountedFilesIsDatedByItsCreation) {
  const TempDir dir;
  fileAt(dir, "mod/Textures/a.png", kCreated + 100);
  fileAt(dir, "mod/readme.md", kCreated + 100);
  EXPECT_EQ(getLatestDate(dir.filePath("mod"), true, fixedCreation()), kCreated);
  // The second argument decides what a folder with no counted file gives: its creation time if
  // true, 0 if false.
  EXPECT_EQ(getLatestDate(dir.filePath("mod"), false, fixedCreation()), 0);
}

TEST(ModDateScan, fileLinksCountAsTheirFileAndFolderLinksAreNotEntered) {
  const TempDir dir;
  const QString outsideFile = fileAt(dir, "outside/late.xml", kCreated + 500);
  fileAt(dir, "shared/Defs/later.xml", kCreated + 700);
  fileAt(dir, "mod/About/About.xml", kCreated + 10);
  // Each link would show in its own way if handled wrongly. The file link must raise the date to +
  // 500, entering Shared would raise it to + 700, entering loop would lead back into the mod, and
  // the dangling link must neither count nor end the walk.
  ASSERT_TRUE(QFile::link(outsideFile, dir.filePath("mod/linked.xml")));
  ASSERT_TRUE(QFile::link(dir.filePath("shared"), dir.filePath("mod/Shared")));
  ASSERT_TRUE(QFile::link(dir.filePath("mod"), dir.filePath("mod/About/loop")));
  ASSERT_TRUE(QFile::link(dir.filePath("nothing"), dir.filePath("mod/dangling.xml")));
  QStringList listed;
  ScanHooks hooks = fixedCreation();
  hooks.beforeListing = [&listed](const QString& folder) { listed.append(folder); };
  const testsupport::LogCapture log;
  EXPECT_EQ(getLatestDate(dir.filePath("mod"), true, hooks), kCreated + 500);
  // The exact list shows that neither folder link was listed; the log must still name both of
  // them.
  EXPECT_EQ(listed, QStringList({dir.filePath("mod"), dir.filePath("mod/About")}));
  const QString logged = log.messages().join("\n");
  EXPECT_TRUE(logged.contains(dir.filePath("mod/Shared"))) << logged.toStdString();
  EXPECT_TRUE(logged.contains(dir.filePath("mod/About/loop"))) << logged.toStdString();
}

// What the walk hands on of each folder it lists, for the folder watches: every
// folder once, before it is entered, with its subfolders ("textures" ones too,
// which the walk itself skips; links not).
TEST(ModDateScan, eachListedFolderIsHandedOnOnceWithItsSubfolders) {
  const TempDir dir;
  fileAt(dir, "mod/About/About.xml", kCreated + 10);
  fileAt(dir, "mod/1.5/Textures/Things/a.png", kCreated + 900);
  fileAt(dir, "mod/Defs/a.xml", kCreated + 20);
  ASSERT_TRUE(QFile::link(dir.filePath("mod/Defs"), dir.filePath("mod/DefsLink")));
  // Both hooks write to one list, so that the order between listing a folder and handing it on can
  // be compared at the end.
  QStringList order;
  QMap<QString, QStringList> subfolders;
  ScanHooks hooks = fixedCreation();
  hooks.beforeListing = [&order](const QString& folder) { order << "list " + folder; };
  hooks.listed = [&](const QString& folder, const QStringList& names) {
    order << "listed " + folder;
    // The names are sorted because the test makes no demand on the order in which subfolders are
    // reported.
    QStringList sorted = names;
    sorted.sort();
    EXPECT_FALSE(subfolders.contains(folder)) << folder.toStdString();
    subfolders.insert(folder, sorted);
  };
  EXPECT_EQ(getLatestDate(dir.filePath("mod"), true, hooks), kCreated + 20);
  EXPECT_EQ(subfolders.value(dir.filePath("mod")), QStringList({"1.5", "About", "Defs"}));
  EXPECT_EQ(subfolders.value(dir.filePath("mod/1.5")), QStringList{"Textures"});
  // value() returns an empty list for an absent key too, so this line alone would not notice a
  // missing About. The count of four below covers that: mod, 1.5, About and Defs.
  EXPECT_EQ(subfolders.value(dir.filePath("mod/About")), QStringList());
  EXPECT_FALSE(subfolders.contains(dir.filePath("mod/1.5/Textures")));
  EXPECT_FALSE(subfolders.contains(dir.filePath("mod/DefsLink")));
  EXPECT_EQ(subfolders.size(), 4);
  // A folder is handed on before anything below it is listed.
  EXPECT_LT(order.indexOf("listed " + dir.filePath("mod")),
            order.indexOf("list " + dir.filePath("mod/Defs")));
}

// A mod's link to a large folder (up to the whole disk) must not be walked: neither its
// folders listed nor its files dated.
TEST(DateScanSkipsLinks, aLinkedFolderOfTenThousandEntriesIsNeitherListedNorDated) {
  const TempDir dir;
  const QString outside = dir.makeDir("outside");
  for (int i = 0; i < 10000; ++i) {
    const QString name = QStringLiteral("%1/%2").arg(outside).arg(i);
    // Even numbers become folders and odd ones .xml files, 5000 of each. The files keep the
    // current time, far later than kCreated + 10, so dating even one of them would show in the
    // row, just as entering a folder would show in the listings.
    if (i % 2 == 0) {
      ASSERT_TRUE(QDir().mkdir(name));
    } else {
      QFile file(name + ".xml");
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
  }
  fileAt(dir, "mod/About/About.xml", kCreated + 10);
  ASSERT_TRUE(QFile::link(outside, dir.filePath("mod/Stuff")));
  int listings = 0;
  ScanHooks hooks = fixedCreation();
  hooks.beforeListing = [&](const QString& folder) {
    ++listings;
    EXPECT_FALSE(folder.startsWith(dir.filePath("mod/Stuff"))) << folder.toStdString();
  };
  const std::optional<std::pair<QString, Row>> row =
      updateLogRow({dir.filePath("mod"), "Mod", false, "", "mod"}, hooks);
  // The row must exist before it is dereferenced, as updateLogRow returns an empty optional when
  // it has none to give.
  ASSERT_TRUE(row);
  EXPECT_EQ(row->second.time, kCreated + 10);
  EXPECT_EQ(listings, 2);  // the mod and its About folder
}

TEST(ModDateScan, folderVanishingMidWalkIsPassedOverAndLogged) {
  const TempDir dir;
  fileAt(dir, "mod/About/About.xml", kCreated + 10);
  fileAt(dir, "mod/Gone/late.xml", kCreated + 900);
  ScanHooks hooks = fixedCreation();
  // The folder is removed after the walk has found it but before it is listed. Its file at + 900
  // is lost with it, so the date comes from About.xml, and the failed listing must not end the
  // walk.
  hooks.beforeListing = [](const QString& folder) {
    if (folder.endsWith("Gone")) QDir(folder).removeRecursively();
  };
  const testsupport::LogCapture log;
  EXPECT_EQ(getLatestDate(dir.filePath("mod"), true, hooks), kCreated + 10);
  EXPECT_TRUE(log.messages().join("\n").contains("cannot list"));
}

TEST(ModDateScan, modFolderVanishingBeforeListingGivesNoRow) {
  const TempDir dir;
  fileAt(dir, "mod/About/About.xml", kCreated + 10);
  ScanHooks hooks = fixedCreation();
  // Here the first folder to be listed is the mod itself. In contrast to a lost subfolder, this
  // leaves nothing to date, and the creation time must not stand in for it.
  hooks.beforeListing = [](const QString& folder) { QDir(folder).removeRecursively(); };
  EXPECT_FALSE(updateLogRow({dir.filePath("mod"), "Mod", false, "", "mod"}, hooks));
}

TEST(ModDateScan, defaultCreationTimeIsRecent) {
  const TempDir dir;
  dir.makeDir("mod");
  const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
  // No hooks are passed, so the real creation time of the empty folder is read; the tolerance of
  // 60 seconds allows for a slow run.
  EXPECT_NEAR(getLatestDate(dir.filePath("mod"), true), now, 60);
}

TEST(ModDateScan, rowHoldsTheSevenValues) {
  const TempDir dir;
  // The fraction .75 has an exact double and fits whole milliseconds, so the time can be compared
  // with == after its way through the file system. The creation time of 100 must not appear, since
  // a file counts.
  fileAt(dir, "mod/About/About.xml", 1600000000.75);
  const auto row =
      updateLogRow({dir.filePath("mod"), "Name", true, "https://u", "123"}, fixedCreation(100));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->first, dir.filePath("mod"));
  EXPECT_EQ(row->second.toList(), (QVariantList{1600000000.75, "Name", "Steam", dir.filePath("mod"),
                                                true, "https://u", "123"}));
  EXPECT_EQ(Row::fromList(row->second.toList()), row->second);
  // The fifth value is the text "true" where a bool belongs, while the others have the right
  // types; fromList must refuse the list and not convert it.
  EXPECT_FALSE(Row::fromList({1.0, "a", "b", "c", "true", "d", "e"}));
}

// --- store and merge ---

namespace {

// The path also serves as the last value and as part of the name, so rows with different paths
// differ in these fields too.
Row row(const QString& path, double time, bool exists = true) {
  return {time, path + " name", "Local", path, exists, "", path};
}

Mapping mapping(std::initializer_list<Row> rows) {
  Mapping result;
  for (const Row& r : rows) result.put(r);
  return result;
}

// Reduces a row to path, whole seconds and a sign for whether the mod exists, so a mod marked as
// removed at 999 reads "a 999 -".
QStringList describe(const Mapping& m) {
  QStringList out;
  for (const Row& r : m.rows())
    out.append(QString("%1 %2 %3").arg(r.path).arg(qint64(r.time)).arg(r.exists ? "+" : "-"));
  return out;
}

}  // namespace

// 999 is the time of the scan, which no input row has, so it shows which rows this merge has
// marked. A row marked earlier keeps its 500: the time tells when the mod was first found missing,
// not when it was last looked for.
TEST(ModDateScan, mergeTable) {
  struct Case {
    const char* what;
    Mapping stored;
    Mapping fresh;
    QStringList expected;
  };
  const Case cases[] = {
      {"removed mod is marked with the scan's time",
       mapping({row("a", 10), row("b", 20)}),
       mapping({row("b", 21)}),
       {"a 999 -", "b 21 +"}},
      {"a marked mod stays as it is",
       mapping({row("a", 500, false), row("b", 20)}),
       mapping({row("b", 21)}),
       {"a 500 -", "b 21 +"}},
      {"reinstalled mod gets a fresh row in its old place",
       mapping({row("a", 500, false), row("b", 20)}),
       mapping({row("b", 21), row("a", 30)}),
       {"a 30 +", "b 21 +"}},
      {"renamed: old path missing, new path appended",
       mapping({row("a", 10), row("b", 20)}),
       mapping({row("b", 20), row("c", 10)}),
       {"a 999 -", "b 20 +", "c 10 +"}},
      {"both lists empty: every row marked",
       mapping({row("a", 10), row("b", 20, false), row("c", 30)}),
       mapping({}),
       {"a 999 -", "b 20 -", "c 999 -"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(merge(c.stored, c.fresh, 999)), c.expected) << c.what;
}

TEST(ModDateScan, storeKeepsOrderAndTypes) {
  const TempDir dir;
  const QString path = dir.filePath("modsUpdateLog.dat");
  // The paths are not in alphabetical order, so a store that sorted them would fail. The rows also
  // carry a fractional time, a false flag and letters outside ASCII through the file.
  const Mapping written =
      mapping({row("zeta", 1600000000.75), row("alpha", 5, false), row("Ünïcode", 7)});
  writeStore(path, written);
  const auto read = readStore(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->rows(), written.rows());
}

namespace {

// The clock hook captures this, so a change to now reaches later scans through the same hooks. For
// the same reason a fixture must stay where it was built: a copy's clock would read the original's
// now. The store path is built from dir, which must be declared first.
struct ScanFixture {
  TempDir dir;
  QString store = dir.filePath("settings/modsUpdateLog.dat");
  qint64 now = 2000000000;
  ScanHooks hooks;
  ScanFixture() {
    dir.makeDir("settings");
    hooks = fixedCreation();
    hooks.clock = [this] { return now; };
  }
  // Creates the mod on disk as well as describing it, so calling it again after the folder was
  // removed reinstalls the mod.
  ModValues mod(const QString& name) {
    fileAt(dir, "mods/" + name + "/About/About.xml", kCreated + 5);
    return {dir.filePath("mods/" + name), name, false, "", name};
  }
};

}  // namespace

TEST(ModDateScan, scansAcrossRemovalAndReinstall) {
  ScanFixture f;
  ModValues a = f.mod("A"), b = f.mod("B");
  ScanResult first = scan({a, b}, f.store, f.hooks);
  EXPECT_EQ(first.rows.size(), 2);
  EXPECT_EQ(first.dates,
            (std::vector<std::optional<qint64>>{qint64(kCreated + 5), qint64(kCreated + 5)}));

  // A is gone from disk but still passed in. Its date must be empty, and its stored row gets the
  // clock's time and exists set to false; in the list form, 0 is the time, 3 the path and 4 the
  // exists flag.
  QDir(a.path).removeRecursively();
  ScanResult second = scan({a, b}, f.store, f.hooks);
  EXPECT_FALSE(second.dates[0]);
  EXPECT_EQ(second.rows[0].toList()[0].toDouble(), double(f.now));
  EXPECT_FALSE(second.rows[0].toList()[4].toBool());

  // The clock moves on and A is no longer passed at all. Equal rows mean that A keeps the time of
  // the scan that first missed it.
  f.now += 100;
  ScanResult third = scan({b}, f.store, f.hooks);
  EXPECT_EQ(third.rows, second.rows);

  a = f.mod("A");
  // The mods come in the order B, A, yet A must take its old first place again, without a second
  // row for it.
  ScanResult back = scan({b, a}, f.store, f.hooks);
  EXPECT_EQ(back.rows[0].toList()[3].toString(), a.path);
  EXPECT_TRUE(back.rows[0].toList()[4].toBool());
  EXPECT_EQ(readStore(f.store)->rows().size(), 2u);
}

TEST(ModDateScan, damagedStoreIsMovedAsideAndFreshRowsWritten) {
  ScanFixture f;
  // The text breaks off inside a string, so it cannot be parsed. The same bytes must turn up in
  // the .bak file, while the store is rebuilt from the fresh scan.
  f.dir.writeFile("settings/modsUpdateLog.dat", "[[1, \"half");
  const testsupport::LogCapture log;
  const ScanResult result = scan({f.mod("A")}, f.store, f.hooks);
  EXPECT_EQ(result.rows.size(), 1);
  EXPECT_EQ(testsupport::readFileBytes(f.store + ".bak"), QByteArray("[[1, \"half"));
  EXPECT_EQ(readStore(f.store)->rows().size(), 1u);
  EXPECT_TRUE(log.messages().join("\n").contains("moved aside"));
}

TEST(ModDateScan, unwritableStoreIsLoggedAndRowsHandedOver) {
  ScanFixture f;
  const QString store = f.dir.filePath("settings/missing folder/modsUpdateLog.dat");
  // A plain file in the folder's place blocks the path whatever the user's permissions are, and
  // the folder cannot be created either. The rows must still be returned.
  QFile blocker(f.dir.filePath("settings/missing folder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  const testsupport::LogCapture log;
  const ScanResult result = scan({f.mod("A")}, store, f.hooks);
  EXPECT_EQ(result.rows.size(), 1);
  EXPECT_TRUE(log.messages().join("\n").contains("cannot be written"));
}

TEST(ModDateScan, overlappingScansAlwaysLeaveWholeMapping) {
  ScanFixture f;
  std::vector<ModValues> mods;
  for (int i = 0; i < 30; ++i) mods.push_back(f.mod(QString("M%1").arg(i)));
  // Atomic because both threads may set it. The fixture and the list of mods are shared too, but
  // they are not changed while the threads run.
  std::atomic<bool> broken{false};
  auto run = [&] {
    for (int i = 0; i < 10; ++i) {
      scan(mods, f.store, f.hooks);
      if (!readStore(f.store)) broken = true;
    }
  };
  std::thread one(run), two(run);
  one.join();
  two.join();
  EXPECT_FALSE(broken);
  EXPECT_EQ(readStore(f.store)->rows().size(), 30u);
  // A .bak file would mean that one scan had found the store damaged and moved it aside, perhaps
  // by reading a half-written one.
  EXPECT_FALSE(QFileInfo::exists(f.store + ".bak"));
}

// A stop ends the scan at its next folder, whether it comes before the first mod
// or in the middle of one, and leaves the store as it was.
TEST(ModDateScan, stopEndsTheWalkAndLeavesTheStore) {
  struct Case {
    const char* what;
    int stopAtListing;  // 0: before the scan starts
  };
  // Each mod has three folders: itself, About and Defs. Listings 1 to 3 belong to A and 4 to 6 to
  // B, so the fifth falls inside B.
  const Case cases[] = {{"before the scan", 0}, {"inside the second mod", 5}};
  for (const Case& c : cases) {
    ScanFixture f;
    std::vector<ModValues> mods;
    for (const char* name : {"A", "B", "C"}) {
      mods.push_back(f.mod(name));
      fileAt(f.dir, QString("mods/%1/Defs/Things.xml").arg(name), kCreated + 9);
    }
    f.dir.writeFile("settings/modsUpdateLog.dat", "[]");
    const auto stop = std::make_shared<std::atomic<bool>>(c.stopAtListing == 0);
    int listings = 0, afterStop = 0;
    f.hooks.stop = stop;
    f.hooks.beforeListing = [&](const QString&) {
      // Tested before the flag is set below, so the listing that triggers the stop is not counted,
      // but a later one would be. With stopAtListing 0 the flag is set from the start and the
      // comparison never matches, as listings is at least 1 there.
      if (*stop) ++afterStop;
      if (++listings == c.stopAtListing) *stop = true;
    };
    const ScanResult result = scan(mods, f.store, f.hooks);
    EXPECT_TRUE(result.stopped) << c.what;
    EXPECT_TRUE(result.rows.isEmpty()) << c.what;
    EXPECT_TRUE(result.dates.empty()) << c.what;
    EXPECT_EQ(afterStop, 0) << c.what;
    // A finished scan would have written rows for the three mods, so the untouched "[]" shows that
    // nothing was saved.
    EXPECT_EQ(testsupport::readFileBytes(f.store), QByteArray("[]")) << c.what;
  }
}
