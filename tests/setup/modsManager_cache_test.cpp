/*
 * Checks how a mod scan keeps its readings in a cache file and when a later scan may take them
 * back. A typical test builds mods in a `GameFixture`, moves their stamps into the past with
 * `age()`, scans to fill the cache, changes one thing and scans again. The outcome is seen from
 * two sides: the records of the `ModsManager`, and the readings that `cached()` decodes from the
 * file. `BadCacheTest` plants damaged files made from a good one, and the last test plants the
 * undamaged file as a control.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <functional>

#include "game_fixture.h"
#include "rmods/modCache.h"
#include "rmods/modCacheFile.h"
#include "support/file_age.h"
#include "support/log_capture.h"
#include "utils/files/utils_files.h"

namespace {

using ::PrintTo;
using Kind = GameFixture::Kind;

// A player's mods last changed an hour ago, as mods are between two starts.
class ModCacheScan : public ::testing::Test {
 protected:
  QString cacheFile() const {
    return QDir(game.settings->settingsFolder()).filePath(ModCache::fileName());
  }

  // A scan whose write of the cache file has ended.
  std::unique_ptr<ModsManager> scan() const {
    auto manager = game.start();
    // The file is written apart from the scan, so without this wait `cached()` or the next scan
    // could meet a missing or older file.
    manager->waitForCacheWrite();
    return manager;
  }

  // Call this after building the mods and before the scan: a mod with a fresh stamp is scanned but
  // not kept.
  void age() const { ASSERT_TRUE(testsupport::ageTree(game.dir.path())); }

  // The readings the cache file holds, by path; none for no file or one not taken.
  std::vector<CachedReading> cached() const {
    const QByteArray bytes = testsupport::readFileBytes(cacheFile());
    std::vector<CachedReading> out;
    const auto spans = modCacheFile::index(bytes);
    if (!spans) return out;
    for (const modCacheFile::Span& span : *spans)
      if (const auto reading = modCacheFile::reading(bytes, span)) out.push_back(*reading);
    // Sorting makes the result independent of the order in the file, so expected lists must be in
    // path order, such as `fresh` before `old`.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return out;
  }
  QStringList cachedPaths() const {
    QStringList paths;
    for (const CachedReading& reading : cached()) paths.append(reading.path);
    return paths;
  }

  // Rewrites a file in place: its folder keeps its stamp.
  static void rewrite(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
  }

  // The record belongs to the manager, so a temporary one, as in `only(*scan()).name`, lasts just
  // to the end of that expression. `EXPECT_EQ` is used because the fatal `ASSERT_` macros need a
  // function returning void.
  static const Mod& only(const ModsManager& manager) {
    EXPECT_EQ(manager.mods.size(), 1u);
    return *manager.mods.at(0);
  }

  GameFixture game;
};

}  // namespace

TEST_F(ModCacheScan, secondScanShouldRestoreTheRecordsTheFirstKeptAndLogThemAlike) {
  game.writeVersion("1.4.3704 rev724");
  const QString hats = game.mod(Kind::Workshop, "2009463077")
                           .name("Hats")
                           .packageId("Jane.Hats")
                           .dependencyForVersion("1.4", "brrainz.harmony")
                           .publishedFileId("2009463077")
                           .preview()
                           .manifestVersion("1.0")
                           .build();
  game.addMod(Kind::Local, "tools", "jane.tools");
  age();
  testsupport::LogCapture firstLog;
  const auto first = scan();
  const QStringList firstMessages = firstLog.messages();
  EXPECT_EQ(cachedPaths().size(), 2);

  testsupport::LogCapture secondLog;
  const auto second = scan();
  ASSERT_EQ(second->mods.size(), 2u);
  // A restored scan must log the same messages in the same order, so the log doesn't depend on
  // whether the cache was used.
  EXPECT_EQ(secondLog.messages(), firstMessages);
  const Mod& restored = *second->mods[0];
  EXPECT_EQ(restored.path, QDir::toNativeSeparators(hats));
  EXPECT_EQ(restored.code, "2009463077");
  EXPECT_EQ(restored.dependOn, QStringList{"brrainz.harmony"});
  EXPECT_EQ(restored.m_version, "1.0");
  EXPECT_TRUE(restored.image.endsWith("Preview.png"));
}

TEST_F(ModCacheScan, anAboutFileRewrittenWithTheSameSizeShouldBeReadAgain) {
  const QString path = game.addMod(Kind::Local, "hats", "jane.hats");
  age();
  scan();
  ASSERT_EQ(cachedPaths(), QStringList{path});
  const QString aboutFile = path + "/About/About.xml";
  QByteArray about = testsupport::readFileBytes(aboutFile);
  // "hats" and "caps" have four letters each, so the size stays, and `rewrite` leaves the folder's
  // stamp alone. What is left to tell the change is the file's own time.
  about.replace("<name>hats</name>", "<name>caps</name>");
  rewrite(aboutFile, about);
  EXPECT_EQ(only(*scan()).name, "caps");
}

TEST_F(ModCacheScan, aPreviewAddedToTheAboutFolderShouldBeSeen) {
  const QString path = game.addMod(Kind::Local, "hats", "jane.hats");
  age();
  EXPECT_EQ(only(*scan()).image, "UNKNOWN");
  // About.xml stays untouched here; the new file shows in the About folder, so a check of
  // About.xml by itself would miss it.
  game.write(QDir(game.dir.path()).relativeFilePath(path + "/About/Preview.png"), "png");
  EXPECT_EQ(only(*scan()).image, QDir::toNativeSeparators(path + "/About/Preview.png"));
}

TEST_F(ModCacheScan, aRemovedModShouldBeDroppedFromTheCache) {
  const QString hats = game.addMod(Kind::Local, "hats", "jane.hats");
  const QString tools = game.addMod(Kind::Local, "tools", "jane.tools");
  age();
  scan();
  ASSERT_EQ(cachedPaths(), (QStringList{hats, tools}));
  ASSERT_TRUE(QDir(tools).removeRecursively());
  scan();
  EXPECT_EQ(cachedPaths(), QStringList{hats});
}

TEST_F(ModCacheScan, anotherGameVersionShouldReadTheModsAgain) {
  game.writeVersion("1.4.3704 rev724");
  game.mod(Kind::Local, "hats")
      .name("hats")
      .dependencyForVersion("1.4", "old.dep")
      .dependencyForVersion("1.5", "new.dep")
      .build();
  age();
  EXPECT_EQ(only(*scan()).dependOn, QStringList{"old.dep"});
  // The mod's files and stamps stay as they are, so it is the game version kept in the reading
  // that must make it stale. Taken back unchecked, it would still give "old.dep".
  game.writeVersion("1.5.4104 rev435");
  const auto later = scan();
  EXPECT_EQ(only(*later).dependOn, QStringList{"new.dep"});
  ASSERT_EQ(cached().size(), 1u);
  EXPECT_EQ(cached()[0].gameVersionGiven, "1.5.4104 rev435");
}

// A mod changed within the last seconds may change again within its stamp's tick.
TEST_F(ModCacheScan, aReadingOfAModChangedJustNowShouldNotBeKept) {
  const QString old = game.addMod(Kind::Local, "old", "jane.old");
  age();
  const QString fresh = game.addMod(Kind::Local, "fresh", "jane.fresh");
  const auto manager = scan();
  EXPECT_EQ(manager->mods.size(), 2u);
  EXPECT_EQ(cachedPaths(), QStringList{old});
  // Once it is old enough, the next scan keeps it.
  age();
  scan();
  EXPECT_EQ(cachedPaths(), (QStringList{fresh, old}));
}

TEST_F(ModCacheScan, nothingShouldBeWrittenWhenNothingChanged) {
  game.addMod(Kind::Local, "hats", "jane.hats");
  game.addMod(Kind::Local, "tools", "jane.tools");
  age();
  scan();
  ASSERT_EQ(cachedPaths().size(), 2);
  // A time a day back marks the file: a write by the next scan would move it to the present.
  const QDateTime longAgo = QDateTime::currentDateTime().addDays(-1);
  {
    QFile file(cacheFile());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
  }
  scan();
  EXPECT_EQ(QFileInfo(cacheFile()).lastModified(), longAgo);
  EXPECT_EQ(cachedPaths().size(), 2);
}

namespace {

struct BadCacheCase {
  const char* title;
  // The bad file made from a good one whose reading of the mod names it "Stale".
  std::function<QByteArray(const QByteArray& stale)> make;
};

// The last four bytes hold a little-endian CRC-32C of the bytes before them: in a file of 100
// bytes it covers 0 to 95 and stands at 96 to 99. The version and length cases seal the file again
// with this, or the checksum would reject them before the altered field is reached.
QByteArray withChecksum(QByteArray bytes) {
  const quint32 crc = qToLittleEndian(utils::crc32c(bytes.constData(), bytes.size() - 4));
  bytes.replace(bytes.size() - 4, 4, reinterpret_cast<const char*>(&crc), 4);
  return bytes;
}

const BadCacheCase kBadCaches[] = {
    {"notACacheAtAll", [](const QByteArray&) { return QByteArray("ModsConfig.xml content"); }},
    {"empty", [](const QByteArray&) { return QByteArray(); }},
    {"truncated", [](const QByteArray& stale) { return stale.left(stale.size() - 9); }},
    {"changedUnderItsChecksum",
     [](const QByteArray& stale) {
       QByteArray changed = stale;
       changed.replace("Stale", "Stalf");
       return changed;
     }},
    {"ofAnotherVersion",
     [](const QByteArray& stale) {
       QByteArray other = stale;
       const quint32 version = qToLittleEndian(modCacheFile::kFormatVersion + 1);
       other.replace(8, 4, reinterpret_cast<const char*>(&version), 4);
       return withChecksum(other);
     }},
    {"withALengthPastItsEnd",
     [](const QByteArray& stale) {
       QByteArray hostile = stale;
       // The text's length stands in the four bytes before it. 0x7FFFFFF0 is 2147483632, still
       // positive as a signed 32-bit number, but adding an offset of 16 to it in 32 bits would
       // overflow.
       const int at = hostile.indexOf("Stale") - 4;
       const quint32 length = qToLittleEndian(0x7FFFFFF0u);
       hostile.replace(at, 4, reinterpret_cast<const char*>(&length), 4);
       return withChecksum(hostile);
     }},
};

class BadCacheTest : public ModCacheScan, public ::testing::WithParamInterface<BadCacheCase> {};

}  // namespace

TEST_P(BadCacheTest, aBadCacheShouldBeIgnoredAndWrittenAnew) {
  const QString path = game.addMod(Kind::Local, "hats", "jane.hats");
  age();
  scan();
  std::vector<CachedReading> good = cached();
  ASSERT_EQ(good.size(), 1u);
  // A reading that, were the file taken, would show in the record.
  good[0].fields.name = "Stale";
  // Path and stamps are those of the good reading; if the damage went unnoticed, the scan would
  // restore "Stale" instead of "hats".
  const QByteArray stale = modCacheFile::encode({std::make_shared<const CachedReading>(good[0])});
  game.write(QDir(game.dir.path()).relativeFilePath(cacheFile()), GetParam().make(stale));

  EXPECT_EQ(only(*scan()).name, "hats");
  const std::vector<CachedReading> rewritten = cached();
  ASSERT_EQ(rewritten.size(), 1u);
  EXPECT_EQ(rewritten[0].path, path);
  EXPECT_EQ(rewritten[0].fields.name, "hats");
}

// The titles become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(ModCacheScan, BadCacheTest, ::testing::ValuesIn(kBadCaches),
                         [](const auto& info) { return std::string(info.param.title); });

// The same file, taken: the cases above fail for what they break, not for the "Stale" file.
TEST_F(ModCacheScan, aGoodCacheWithTheSameStampsShouldBeTaken) {
  game.addMod(Kind::Local, "hats", "jane.hats");
  age();
  scan();
  std::vector<CachedReading> good = cached();
  ASSERT_EQ(good.size(), 1u);
  good[0].fields.name = "Stale";
  game.write(QDir(game.dir.path()).relativeFilePath(cacheFile()),
             modCacheFile::encode({std::make_shared<const CachedReading>(good[0])}));
  // The mod's own file still says "hats", so "Stale" can come from the cache alone.
  EXPECT_EQ(only(*scan()).name, "Stale");
}
