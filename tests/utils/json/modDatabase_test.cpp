/*
 * Checks the ways into a mod database: parseModDatabase and readModDatabase, which give the
 * version and the records in file order, and scanModDatabaseVersion, which gives the version
 * alone. Results are held against read_json_db or Json::parse as the reference. The table of bad
 * texts is fed to parser and scanner alike, so that both refuse the same ones.
 */
#include "utils/json/modDatabase.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

using db_utils::Json;
using db_utils::ModDatabase;

namespace {

// A db.json with what real files and odd ones hold: members around "database",
// "version" after it, nested records, escapes and non-ASCII text, an id that
// stands twice and ids out of numeric order.
const QByteArray kSample = R"json({
  "extra": {"deep": [1, {"database": {"9": {}}}], "version": 0},
  "database": {
    "30": {"url": "https://steamcommunity.com/sharedfiles/filedetails/?id=30",
           "packageId": "Author.Thirty", "gameVersions": ["1.4", "1.5"],
           "steamName": "Thirty \"quoted\" \u00e9", "name": "Дрейф", "authors": "a, b",
           "dependencies": {"1149640": ["Royalty", "https://x"], "20": ["Twenty", "y"]}},
    "20": {"packageId": "author.twenty", "dependencies": ["30", 20, null],
           "zeta": 1.5, "alpha": -3, "big": 18446744073709551615, "flag": false},
    "5": "not a record",
    "30": {"packageId": "author.thirty.v2", "nested": [[[]], {}]},
    "7": {}
  },
  "version": "12",
  "version": 13
})json";

}  // namespace

TEST(ModDatabase, keepsEveryRecordAsTheOrderedReaderDoesInFileOrder) {
  testsupport::TempDir dir;
  const QString path = dir.writeFile("db.json", kSample);
  const auto [version, ordered] = db_utils::read_json_db(path);
  const db_utils::ModDatabaseCopy copy = db_utils::readModDatabase(path);

  // Three members named version matter in the sample: the nested 0 must be ignored, and of the two
  // at the top level, the text 12 and the number 13, the last one wins.
  EXPECT_EQ(copy.version, Json(13));
  EXPECT_EQ(copy.version, version);
  // The loop below moves expected along in step with the entries, so unequal sizes must stop the
  // test here before the iterator runs past the end.
  ASSERT_EQ(copy.database->size(), ordered.size());
  auto expected = ordered.items().begin();
  for (const ModDatabase::Entry& entry : *copy.database) {
    EXPECT_EQ(entry.id, expected.key());
    // Dumps are compared since they also show member order and the kind of a number.
    EXPECT_EQ(entry.record.dump(), expected.value().dump()) << entry.id;
    ++expected;
  }
  // The repeated id keeps its first place and its last record.
  EXPECT_EQ(copy.database->begin()->id, "30");
  EXPECT_EQ(copy.database->find("30")->at("packageId"), "author.thirty.v2");

  EXPECT_EQ(copy.database->find(QStringLiteral("20"))->at("zeta"), 1.5);
  EXPECT_EQ(*copy.database->find("5"), "not a record");
  EXPECT_EQ(copy.database->find("9"), nullptr);  // only "database" gives records
  EXPECT_EQ(copy.database->find(""), nullptr);
  EXPECT_FALSE(copy.database->contains("3"));
  EXPECT_EQ(db_utils::scanModDatabaseVersion(kSample, path), Json(13));
}

TEST(ModDatabase, versionIsKeptAsReadWhateverItsType) {
  for (const char* version :
       {"5", R"("12")", "2.9", "null", "true", R"([1, "a"])", R"({"a": {"b": 1}})", "-4"}) {
    // The version comes after the database here, so the scanner has to get past the records to
    // reach it.
    const QByteArray text = QByteArray(R"({"database": {"1": {}}, "version": )") + version + "}";
    const Json expected = Json::parse(version);
    EXPECT_EQ(db_utils::parseModDatabase(text, "db.json").version, expected) << version;
    EXPECT_EQ(db_utils::scanModDatabaseVersion(text, "db.json"), expected) << version;
  }
}

TEST(ModDatabase, rejectsFilesThatAreNotADatabase) {
  const std::pair<const char*, QByteArray> cases[] = {
      {"empty", ""},
      {"not json", "version: 1"},
      {"cut short", R"({"version": 1, "database": {"1": {)"},
      {"text after the value", R"({"version": 1, "database": {}} x)"},
      {"bytes that are not UTF-8", "{\"version\": \"\xE9\", \"database\": {}}"},
      {"top level is a list", R"([{"version": 1, "database": {}}])"},
      {"top level is a number", "7"},
      {"no version", R"({"database": {}})"},
      {"version only nested", R"({"x": {"version": 1}, "database": {}})"},
      {"no database", R"({"version": 1})"},
      {"database is a list", R"({"version": 1, "database": [{"1": {}}]})"},
      {"database is null", R"({"version": 1, "database": null})"},
      {"database is text", R"({"version": 1, "database": "{}"})"},
      {"the last database is not an object",
       R"({"version": 1, "database": {"1": {}}, "database": []})"},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_THROW(db_utils::parseModDatabase(text, "db.json"), std::runtime_error) << name;
    // The scanner returns just the version, yet it must also refuse a text whose database is
    // missing or of the wrong type.
    EXPECT_THROW(db_utils::scanModDatabaseVersion(text, "db.json"), std::runtime_error) << name;
  }
  // A record nested far deeper than any real one is refused before any value is built.
  const QByteArray deep = R"({"version": 1, "database": {"1": )" + QByteArray(60000, '[') +
                          QByteArray(60000, ']') + "}}";
  EXPECT_THROW(db_utils::parseModDatabase(deep, "db.json"), std::runtime_error);
  EXPECT_THROW(db_utils::scanModDatabaseVersion(deep, "db.json"), std::runtime_error);
  // The last "database" member counts, as for any repeated member.
  const auto copy =
      db_utils::parseModDatabase(R"({"version": 1, "database": [], "database": {"2": {}}})", "x");
  // ASSERT, because begin() is read next and an empty database has no first entry.
  ASSERT_EQ(copy.database->size(), 1u);
  EXPECT_EQ(copy.database->begin()->id, "2");

  testsupport::TempDir dir;
  const QString bom = dir.writeFile("bom.json", "\xEF\xBB\xBF{\"version\": 1, \"database\": {}}");
  EXPECT_THROW(db_utils::readModDatabase(bom), std::runtime_error);
  EXPECT_THROW(db_utils::readModDatabase(dir.filePath("missing.json")), std::runtime_error);
  // A directory exists but cannot be read as a file, which must be an error and not an empty
  // database.
  EXPECT_THROW(db_utils::readModDatabase(dir.path()), std::runtime_error);
}

TEST(ModDatabase, emptyDatabaseIsOneSharedInstance) {
  EXPECT_TRUE(db_utils::emptyModDatabase()->empty());
  // Compares the two returned handles, not their content, so a fresh empty database on each call
  // would fail.
  EXPECT_EQ(db_utils::emptyModDatabase(), db_utils::emptyModDatabase());
}
