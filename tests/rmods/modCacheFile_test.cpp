#include "rmods/modCacheFile.h"

#include <gtest/gtest.h>

#include <QtEndian>
#include <atomic>
#include <functional>

#include "utils/files/utils_files.h"

namespace {

using modCacheFile::Readings;

platform::EntryStamp stamp(platform::NodeKind kind, qint64 size, qint64 modifiedNs) {
  return {.kind = kind, .size = size, .modifiedNs = modifiedNs};
}

// A reading with every member set, some to what a plain text can't hold.
CachedReading fullReading(const QString& path) {
  CachedReading r;
  r.path = path;
  r.about = stamp(platform::NodeKind::Folder, 0, 1700000000123456789);
  r.files = {{"About.xml", stamp(platform::NodeKind::File, 2048, 1700000000000000001)},
             {"PublishedFileId.txt", stamp(platform::NodeKind::File, 0, -5)}};
  r.gameVersionGiven = "1.4.3901 rev567";
  r.override = true;
  r.fields.steam = true;
  r.fields.code = "2009463077";
  r.fields.image = path + "/About/Preview.png";
  r.fields.url = "https://steamcommunity.com/sharedfiles/filedetails/?id=2009463077";
  r.fields.name = QString::fromUtf8("Hüte \xf0\x9f\x8e\xa9 & <mehr>");
  r.fields.authors = "";
  r.fields.desc = "line one\r\nline two\n\x01";
  r.fields.packageId = "author.hats";
  r.fields.version = "1.3, 1.4";
  r.fields.game_version = "v1.4";
  r.fields.dependOn = QStringList{"brrainz.harmony", ""};
  r.fields.loadAfter_original = QStringList{"a", "b", "a"};
  r.fields.incompatibleWith_original = QStringList{"x"};
  r.fields.m_version = "UNKNOWN";
  return r;
}

// A local mod without About.xml: every absent member absent.
CachedReading sparseReading(const QString& path) {
  CachedReading r;
  r.path = path;
  r.about = stamp(platform::NodeKind::Folder, 0, 1);
  r.fields.local_code = "Local";
  r.fields.name = r.fields.authors = r.fields.desc = r.fields.packageId = "UNKNOWN";
  return r;
}

Readings shared(std::initializer_list<CachedReading> readings) {
  Readings out;
  for (const CachedReading& r : readings) out.push_back(std::make_shared<const CachedReading>(r));
  return out;
}

// Every reading of an accepted file, by path.
std::vector<CachedReading> decoded(const QByteArray& bytes) {
  std::vector<CachedReading> out;
  const auto spans = modCacheFile::index(bytes);
  if (!spans) return out;
  for (auto it = spans->begin(); it != spans->end(); ++it) {
    const auto reading = modCacheFile::reading(bytes, it.value());
    EXPECT_NE(reading, nullptr) << it.key().toStdString();
    if (reading) out.push_back(*reading);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return out;
}

// `bytes` with its checksum made right again, as a writer with other ideas would.
QByteArray withChecksum(QByteArray bytes) {
  const qsizetype body = bytes.size() - 4;
  const quint32 crc = qToLittleEndian(utils::crc32c(bytes.constData(), body));
  bytes.replace(int(body), 4, reinterpret_cast<const char*>(&crc), 4);
  return bytes;
}

QByteArray le32(quint32 value) {
  value = qToLittleEndian(value);
  return QByteArray(reinterpret_cast<const char*>(&value), 4);
}

// Offset of the first reading: magic, version, count.
constexpr int kFirstReading = 16;

}  // namespace

TEST(ModCacheFile, readingsShouldReadBackAsWrittenWithEveryMember) {
  const Readings readings = shared({fullReading("/mods/2009463077"), sparseReading("/mods/Local")});
  const std::vector<CachedReading> back = decoded(modCacheFile::encode(readings));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], *readings[0]);
  EXPECT_EQ(back[1], *readings[1]);
  EXPECT_FALSE(back[1].fields.game_version.has_value());
  EXPECT_FALSE(back[1].gameVersionGiven.has_value());
  EXPECT_TRUE(back[0].fields.authors.isEmpty());
}

TEST(ModCacheFile, anEmptyCacheShouldReadBackEmpty) {
  const auto spans = modCacheFile::index(modCacheFile::encode({}));
  ASSERT_TRUE(spans.has_value());
  EXPECT_TRUE(spans->isEmpty());
}

TEST(ModCacheFile, aPathWrittenTwiceShouldGiveItsFirstReading) {
  CachedReading second = fullReading("/mods/a");
  second.fields.name = "second";
  const std::vector<CachedReading> back =
      decoded(modCacheFile::encode(shared({fullReading("/mods/a"), second})));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], fullReading("/mods/a"));
}

TEST(ModCacheFile, aStopOnTheWayShouldGiveNothingToWrite) {
  const std::atomic<bool> stop = true;
  EXPECT_TRUE(modCacheFile::encode(shared({sparseReading("/m")}), &stop).isEmpty());
}

// Whatever a file holds, a cache is taken whole or not at all, and nothing read from it
// allocates more than its size.
TEST(ModCacheFile, aFileCutShortOrChangedAnywhereShouldBeRefused) {
  const QByteArray whole = modCacheFile::encode(shared({fullReading("/mods/a")}));
  for (int size = 0; size < whole.size(); ++size)
    EXPECT_FALSE(modCacheFile::index(whole.left(size))) << "cut to " << size;
  for (int at = 0; at < whole.size(); ++at) {
    QByteArray changed = whole;
    changed[at] = char(changed[at] ^ 0x20);
    EXPECT_FALSE(modCacheFile::index(changed)) << "byte " << at;
  }
}

TEST(ModCacheFile, aFileOfAnotherKindOrVersionShouldBeRefusedThoughItsChecksumHolds) {
  const QByteArray whole = modCacheFile::encode(shared({fullReading("/mods/a")}));
  ASSERT_TRUE(modCacheFile::index(withChecksum(whole)));
  QByteArray otherMagic = whole;
  otherMagic[0] = 'X';
  EXPECT_FALSE(modCacheFile::index(withChecksum(otherMagic)));
  QByteArray otherVersion = whole;
  otherVersion.replace(8, 4, le32(modCacheFile::kFormatVersion + 1));
  EXPECT_FALSE(modCacheFile::index(withChecksum(otherVersion)));
  EXPECT_FALSE(modCacheFile::index(withChecksum(whole + QByteArray(8, '\0'))))
      << "bytes after the last reading";
}

// A hostile file with a right checksum: lengths and counts far past its end.
TEST(ModCacheFile, lengthsAndCountsPastTheEndShouldBeRefusedWithoutAllocatingThem) {
  const QByteArray whole = modCacheFile::encode(shared({sparseReading("/m")}));
  struct Case {
    const char* title;
    int at;  // where the 32-bit value is put
    quint32 value;
  };
  // The sparse reading: path "/m" (4 + 2 bytes), About stamp (17), file count.
  const Case cases[] = {
      {"reading count", 12, 0xFFFFFFFFu},
      {"path length", kFirstReading, 0xFFFFFFF0u},
      {"file count", kFirstReading + 6 + 17, 0x7FFFFFFFu},
  };
  for (const Case& c : cases) {
    QByteArray hostile = whole;
    hostile.replace(c.at, 4, le32(c.value));
    EXPECT_FALSE(modCacheFile::index(withChecksum(hostile))) << c.title;
  }
  // A list count: the sparse reading's dependOn, right after its version text.
  CachedReading marked = sparseReading("/m");
  marked.fields.version = "MARK";
  QByteArray hostile = modCacheFile::encode(shared({marked}));
  const int mark = hostile.indexOf("MARK");
  ASSERT_GT(mark, 0);
  // version, then game_version's absence (one byte), then dependOn's count.
  hostile.replace(mark + 4 + 1, 4, le32(0x7FFFFFF0u));
  EXPECT_FALSE(modCacheFile::index(withChecksum(hostile))) << "list count";
  // Read on its own, the reading is checked as much.
  const modCacheFile::Span span{kFirstReading, hostile.size() - kFirstReading - 4};
  EXPECT_EQ(modCacheFile::reading(hostile, span), nullptr);
}

TEST(ModCacheFile, aFlagOrKindNoWriterWritesShouldBeRefused) {
  CachedReading marked = sparseReading("/m");
  marked.gameVersionGiven = "MARK";
  const QByteArray whole = modCacheFile::encode(shared({marked}));
  const int mark = whole.indexOf("MARK");
  ASSERT_GT(mark, 0);
  QByteArray badFlag = whole;
  badFlag[mark + 4] = 2;  // the override flag, after the game version given
  EXPECT_FALSE(modCacheFile::index(withChecksum(badFlag)));
  QByteArray badKind = whole;
  badKind[kFirstReading + 6] = 7;  // the About folder's kind
  EXPECT_FALSE(modCacheFile::index(withChecksum(badKind)));
}
