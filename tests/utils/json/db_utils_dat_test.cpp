/*
 * Follows the mod database through its files: save_db sorts the records and writes them, read_db
 * loads them and refuses other shapes, and convertToJson turns them into database/db.json, which
 * read_json_db reads. db_utils::main is then run over the whole chain. These paths are relative,
 * so the fixture moves the working folder of the process into a temporary one and puts there the
 * Version.txt that save_db can't do without.
 */
#include "utils/json/db_utils_dat.h"

#include <gtest/gtest.h>

#include <QDir>

#include "rmods/steamMod.h"
#include "support/temp_dir.h"

using db_utils::Json;
using testsupport::readFileBytes;

namespace {

const char* const kPage = "https://steamcommunity.com/sharedfiles/filedetails/?id=";

// Builds a complete record. The code isn't set here: SteamMod takes it from the id at the end of
// the URL, and codes() reads it from there.
std::shared_ptr<SteamMod> record(const QString& code, const QString& name = "Mod") {
  SteamMod::Values values;
  values.url = kPage + code;
  values.steam_name = name + " on the Workshop";
  values.versions = QStringList{"1.4", "1.5"};
  // Id, name and link of each dependency. The larger id stands first, so the JSON test would
  // notice if they were sorted.
  values.dependOn =
      WorkshopDependencies{{"2009463077", "Harmony", QString(kPage) + "2009463077"},
                           {"1149640", "Royalty", "https://store.steampowered.com/app/1149640"}};
  auto mod = std::make_shared<SteamMod>(values);
  mod->packageId = "author." + code;
  mod->name = name;
  // Letters beyond ASCII show that the files hold them as they are, not as escapes.
  mod->authors = "Someone, Кто-то";
  return mod;
}

QStringList codes(const db_utils::SteamModList& list) {
  QStringList out;
  for (const auto& mod : list) out.append(mod->code);
  return out;
}

// Works in a program folder of its own: database/ under the working folder.
class DatabaseUpkeepTest : public ::testing::Test {
 protected:
  DatabaseUpkeepTest() : previous_(QDir::currentPath()) {
    QDir::setCurrent(dir.path());
    // Only the first line counts, without the blanks and the line end around it: the version reads
    // back as "2.3.1".
    dir.writeFile("database/Version.txt", "  2.3.1 \r\nignored line\n");
  }
  // The body of a destructor runs before the members are destroyed, so the process has left the
  // temporary folder by the time `dir` goes. Windows can't remove a folder that is still a working
  // folder.
  ~DatabaseUpkeepTest() override { QDir::setCurrent(previous_); }

  testsupport::TempDir dir;

 private:
  QString previous_;
};

TEST_F(DatabaseUpkeepTest, savedFileShouldReadBackSortedByWorkshopIdValue) {
  // Sorted as text, "10" and "100" would come before "9". By value, "9" and "0009" are equal and
  // must keep the order they have here.
  db_utils::SteamModList data{record("10"), record("9"), record("100"),
                              record("0009", "Second nine")};
  // Versions may be numbers or texts, and reading must give back the same kind.
  data[1]->versions = QList<double>{1.4, 1.5};
  data[2]->steam_name.reset();
  data[2]->dependOn.reset();
  // Copies the pointers, not the records, so the check below can tell that save_db reordered the
  // caller's own list and kept the same objects.
  const std::vector<std::shared_ptr<SteamMod>> before = data;

  testing::internal::CaptureStdout();
  db_utils::save_db(data, "database/db.dat", false);
  // The last argument turns the closing message off; the next test covers the default, which
  // prints it.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(codes(data), (QStringList{"9", "0009", "10", "100"}));
  EXPECT_EQ(data[0], before[1]);

  const db_utils::DatContent read = db_utils::read_db("database/db.dat");
  EXPECT_EQ(read.version, "2.3.1");
  EXPECT_EQ(read.empty1, Json::array());
  EXPECT_EQ(read.empty2, Json::array());
  ASSERT_EQ(read.entries.size(), 4u);
  for (size_t i = 0; i < data.size(); ++i) {
    const SteamMod& a = *data[i];
    const SteamMod& b = *read.entries[i];
    EXPECT_EQ(b.code, a.code);
    EXPECT_EQ(b.url, a.url);
    EXPECT_EQ(b.packageId, a.packageId);
    EXPECT_EQ(b.versions, a.versions);
    EXPECT_EQ(b.steam_name, a.steam_name);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.authors, a.authors);
    EXPECT_EQ(b.dependOn, a.dependOn);
  }
}

TEST_F(DatabaseUpkeepTest, saveShouldSayDoneOnlyWhenAsked) {
  db_utils::SteamModList data{record("1")};
  testing::internal::CaptureStdout();
  db_utils::save_db(data, "database/db.dat");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nБаза данных сохранена!\n");
}

TEST_F(DatabaseUpkeepTest, saveShouldFailBeforeWritingWithoutVersionOrWithAnIdThatIsNoNumber) {
  dir.writeFile("database/db.dat", "old");
  // "1x" is no number, so the sort can't be done. The error must come before the file is opened
  // for writing and before the list is reordered.
  db_utils::SteamModList data{record("1"), record("1x")};
  EXPECT_THROW(db_utils::save_db(data, "database/db.dat", false), std::runtime_error);
  EXPECT_EQ(readFileBytes("database/db.dat"), "old");
  EXPECT_EQ(codes(data), (QStringList{"1", "1x"}));

  QFile::remove("database/Version.txt");
  // Takes out the bad id, so the missing Version.txt is the only reason left to fail.
  data.pop_back();
  EXPECT_THROW(db_utils::save_db(data, "database/db.dat", false), std::runtime_error);
  EXPECT_EQ(readFileBytes("database/db.dat"), "old");
}

TEST_F(DatabaseUpkeepTest, readShouldRejectWhatIsNotADatabase) {
  // A database is a list of exactly four values, the last being the list of entries. Each case
  // breaks one rule: the number of values, the kind of the last, a field that is missing, a code
  // that isn't text, or a dependency with two parts where three are needed.
  const std::pair<const char*, QByteArray> cases[] = {
      {"not JSON", "\x80\x81 pickle"},
      {"three values", R"(["1", [], []])"},
      {"five values", R"(["1", [], [], [], []])"},
      {"entries no list", R"(["1", [], [], {}])"},
      {"entry without a field", R"(["1", [], [], [{"code": "1"}]])"},
      {"field of the wrong kind",
       R"(["1", [], [], [{"code": 1, "url": "", "packageId": "", "versions": [], "steam_name": null,
           "name": "", "authors": "", "dependOn": null}]])"},
      {"dependency without link",
       R"(["1", [], [], [{"code": "1", "url": "", "packageId": "", "versions": [], "steam_name": null,
           "name": "", "authors": "", "dependOn": [["2", "Two"]]}]])"},
  };
  for (const auto& [title, content] : cases) {
    dir.writeFile("bad.dat", content);
    EXPECT_THROW(db_utils::read_db("bad.dat"), std::runtime_error) << title;
  }
  EXPECT_THROW(db_utils::read_db("missing.dat"), std::runtime_error);
}

// Lines joined with CR LF, no line end after the last.
QByteArray lines(std::initializer_list<const char*> parts) {
  QByteArray out;
  // The line end goes before each part but the first. An empty `out` marks the first, so the first
  // part must not be empty.
  for (const char* part : parts) out += QByteArray(out.isEmpty() ? "" : "\r\n") + part;
  return out;
}

TEST_F(DatabaseUpkeepTest, convertShouldWriteOneEntryPerIdInTheFilesOrder) {
  // Two records share the id 7. After the stable sort "Later seven" still follows "First seven",
  // and the JSON keeps the later one under the single key.
  db_utils::SteamModList data{record("7", "First seven"), record("3"), record("7", "Later seven")};
  // Numbers are written without quotes, as 1.4, while the text versions of record 7 keep theirs.
  data[1]->versions = QList<double>{1.4};
  // An empty set of dependencies isn't a missing one: it is written as {}.
  data[1]->dependOn = WorkshopDependencies{};
  db_utils::save_db(data, "database/db.dat", false);
  // Written elsewhere, converted into database/ all the same.
  QDir().mkpath("elsewhere");
  QFile::rename("database/db.dat", "elsewhere/db.dat");

  // The second argument becomes the version and keeps its kind: a number here, the quoted text
  // "stamp" in the next test.
  db_utils::convertToJson("elsewhere/db.dat", 1700000000);
  EXPECT_EQ(
      readFileBytes("database/db.json"),
      lines({"{",
             "\t\"version\": 1700000000,",
             "\t\"database\": {",
             "\t\t\"3\": {",
             "\t\t\t\"url\": \"https://steamcommunity.com/sharedfiles/filedetails/?id=3\",",
             "\t\t\t\"packageId\": \"author.3\",",
             "\t\t\t\"gameVersions\": [",
             "\t\t\t\t1.4",
             "\t\t\t],",
             "\t\t\t\"steamName\": \"Mod on the Workshop\",",
             "\t\t\t\"name\": \"Mod\",",
             "\t\t\t\"authors\": \"Someone, Кто-то\",",
             "\t\t\t\"dependencies\": {}",
             "\t\t},",
             "\t\t\"7\": {",
             "\t\t\t\"url\": \"https://steamcommunity.com/sharedfiles/filedetails/?id=7\",",
             "\t\t\t\"packageId\": \"author.7\",",
             "\t\t\t\"gameVersions\": [",
             "\t\t\t\t\"1.4\",",
             "\t\t\t\t\"1.5\"",
             "\t\t\t],",
             "\t\t\t\"steamName\": \"Later seven on the Workshop\",",
             "\t\t\t\"name\": \"Later seven\",",
             "\t\t\t\"authors\": \"Someone, Кто-то\",",
             "\t\t\t\"dependencies\": {",
             "\t\t\t\t\"2009463077\": [",
             "\t\t\t\t\t\"Harmony\",",
             "\t\t\t\t\t\"https://steamcommunity.com/sharedfiles/filedetails/?id=2009463077\"",
             "\t\t\t\t],",
             "\t\t\t\t\"1149640\": [",
             "\t\t\t\t\t\"Royalty\",",
             "\t\t\t\t\t\"https://store.steampowered.com/app/1149640\"",
             "\t\t\t\t]",
             "\t\t\t}",
             "\t\t}",
             "\t}",
             "}"}));
  const auto [version, database] = db_utils::read_json_db("database/db.json");
  EXPECT_EQ(version, 1700000000);
  EXPECT_EQ(database.size(), 2u);
}

TEST_F(DatabaseUpkeepTest, convertShouldWriteAnEmptyDatabaseAndKeepTheFileWhenARecordWasNeverRead) {
  db_utils::SteamModList data;
  db_utils::save_db(data, "database/db.dat", false);
  db_utils::convertToJson("database/db.dat", "stamp");
  EXPECT_EQ(readFileBytes("database/db.json"),
            lines({"{", "\t\"version\": \"stamp\",", "\t\"database\": {}", "}"}));

  data = {record("1"), record("2")};
  // Without a Workshop name the record counts as never read. save_db still accepts it; only the
  // conversion refuses.
  data[1]->steam_name.reset();
  db_utils::save_db(data, "database/db.dat", false);
  EXPECT_THROW(db_utils::convertToJson("database/db.dat", 5), std::runtime_error);
  // The JSON from the first conversion is still whole, so the records are checked before the file
  // is replaced.
  EXPECT_EQ(readFileBytes("database/db.json"),
            lines({"{", "\t\"version\": \"stamp\",", "\t\"database\": {}", "}"}));
}

TEST_F(DatabaseUpkeepTest, mainShouldTellTheDatabaseAndConvertWithTheNextVersion) {
  db_utils::SteamModList data{record("5")};
  db_utils::save_db(data, "database/db.dat", false);
  // The version is text here, and "x" is a key that the reader has to tolerate.
  dir.writeFile("database/db.json", R"({"version": "41", "database": {"1": {}, "2": {}}, "x": 0})");
  testing::internal::CaptureStdout();
  db_utils::main();
  // What is told is the state before the conversion: version 41 and the two mods of the old JSON.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Версия базы: 41\nМодов в базе: 2\n");
  const auto [version, database] = db_utils::read_json_db("database/db.json");
  // The text "41" was read as a number and raised by one. The old entries are gone, as the new
  // file is made from db.dat alone, which holds just record 5.
  EXPECT_EQ(version, 42);
  EXPECT_EQ(database.size(), 1u);
  EXPECT_TRUE(database.contains("5"));
}

TEST_F(DatabaseUpkeepTest, mainShouldStopBeforePrintingWhenTheDatabaseCantBeRead) {
  db_utils::SteamModList data{record("5")};
  db_utils::save_db(data, "database/db.dat", false);
  // The JSON would be valid but for the UTF-8 byte order mark in front, which makes the reading
  // fail.
  dir.writeFile("database/db.json", "\xEF\xBB\xBF{\"version\": 1, \"database\": {}}");
  testing::internal::CaptureStdout();
  EXPECT_THROW(db_utils::main(), std::runtime_error);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The mark is still there, so the conversion never got to replace the file.
  EXPECT_TRUE(readFileBytes("database/db.json").startsWith("\xEF\xBB\xBF"));
}

}  // namespace
