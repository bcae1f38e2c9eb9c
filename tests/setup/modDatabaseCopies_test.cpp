/*
 * Checks which of three database copies is used and how the Steam ids a mod requires become
 * package identifiers. The copy tests write db.json files into a temporary folder, make a folder
 * in it the working one, and learn the winner from a marker in the copy's single record. The
 * dependency tests parse a database from text, then ask steamDependencies about one key or let
 * injectSteamDependencies change a whole list of records in place.
 */
#include <gtest/gtest.h>

#include <QDir>

#include <optional>
#include <vector>

#include "rmods/mod.h"
#include "setup/populationEngine.h"
#include "support/temp_dir.h"

using db_utils::Json;

namespace {

// The folder of `copy` (0: Steam mods, 1: local mods, 2: the program's own).
QString copyFolder(int copy) {
  // The program's own copy is looked up as "database/db.json" relative to the working folder. The
  // table test makes "work" current, hence the "work/" in front here.
  const QString db = QStringLiteral("4061529837/db");
  return copy == 0 ? "steam/" + db : copy == 1 ? "local/" + db : QStringLiteral("work/database");
}

// A copy whose one record says which copy it is.
QByteArray copyText(int copy, const char* version) {
  // The version goes in as raw JSON, so the caller chooses its type: 5 gives a number, "5" with
  // its quotes a text.
  return QByteArray(R"({"version": )") + version + R"(, "database": {"1": {"packageId": "copy)" +
         QByteArray::number(copy) + R"("}}})";
}

// Which copy the database came from, or -1 for none.
int copyOf(const db_utils::ModDatabasePtr& database) {
  if (!database) return -1;
  // Relies on a record under "1" whose identifier ends in the copy's digit: "copy2" gives '2' -
  // '0', which is 2.
  const auto packageId = database->find("1")->at("packageId").get<std::string>();
  return packageId.back() - '0';
}

// The working folder moved to `folder` for a scope.
class ScopedCurrentFolder {
 public:
  // The old folder is read in the initialiser, before the body changes it. The current folder
  // belongs to the whole process, so leaving it changed would affect later tests that use relative
  // paths.
  explicit ScopedCurrentFolder(const QString& folder) : previous_(QDir::currentPath()) {
    QDir::setCurrent(folder);
  }
  ~ScopedCurrentFolder() { QDir::setCurrent(previous_); }

 private:
  QString previous_;
};

}  // namespace

TEST(ChooseDatabaseCopy, takesTheGreatestIntegerVersionTheEarlierAmongEquals) {
  struct Case {
    const char* title;
    // Version member per copy; null: no file; a text starting with '!': that whole file.
    std::vector<const char*> versions;
    // The version after conversion, so "2.9" is expected as 2. One that doesn't convert is
    // expected unchanged, such as "beta", and null stands for a null version as well as for no
    // copy at all.
    Json version;
    int copy;
  };
  // Copies are weighed in order, and a later one must be strictly greater to win. Take null,
  // "abc", 2: the null version is taken first but counts as nothing chosen, so "abc" replaces it,
  // and 2 replaces "abc" because only 2 converts. With "v1", "w", [3] nothing later converts, so
  // "v1" stays.
  const Case cases[] = {
      {"5, 7, 7: the local mods copy", {"5", "7", "7"}, 7, 1},
      {"equal versions: the Steam mods copy", {"4", "4", "4"}, 4, 0},
      {"only the program copy, whatever its version", {nullptr, nullptr, R"("beta")"}, "beta", 2},
      {"a text holding 12 beats the number 11", {R"("12")", "11", nullptr}, 12, 0},
      {"blanks and a sign around the number", {"7", R"(" +8 ")", nullptr}, 8, 1},
      {"2.9 counts as 2 and ties with a later 2", {"2.9", "2", nullptr}, 2, 0},
      {"true counts as 1", {"0", "true", "false"}, 1, 1},
      {"a version that does not convert is taken first, then replaced",
       {R"("v1")", "4", R"("w")"},
       4,
       1},
      {"a later version that does not convert is ignored", {R"("v1")", R"("w")", "[3]"}, "v1", 0},
      {"a null version lets the next copy in as if none was taken",
       {"null", R"("abc")", "2"},
       2,
       2},
      {"a null version alone: its records, no version", {"null", nullptr, nullptr}, nullptr, 0},
      {"a copy that is not JSON is skipped", {"!{\"version\": 9,", "1", nullptr}, 1, 1},
      {"a database that is not an object is skipped",
       {R"!({"version": 99, "database": []})!", nullptr, "3"},
       3,
       2},
      {"a byte-order mark makes a copy unreadable",
       {"!\xEF\xBB\xBF{\"version\": 9, \"database\": {\"1\": {\"packageId\": \"copy0\"}}}", "1",
        nullptr},
       1,
       1},
      {"a number beyond 64 bits does not convert", {"5", "18446744073709551616", "1e300"}, 5, 0},
      {"no copy at all", {nullptr, nullptr, nullptr}, nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A new folder for each case, so that files of an earlier case can't take part.
    testsupport::TempDir dir;
    for (int copy = 0; copy < 3; ++copy) {
      const char* version = c.versions[size_t(copy)];
      // A null entry means the copy has no file. This has to come before the next line reads the
      // first character.
      if (!version) continue;
      const QByteArray text = version[0] == '!' ? QByteArray(version + 1) : copyText(copy, version);
      dir.writeFile(copyFolder(copy) + "/db.json", text);
    }
    // Declared after dir and so destroyed before it: the working folder is moved back before the
    // temporary folder goes away, which matters on Windows, where a current folder can't be
    // deleted.
    ScopedCurrentFolder work(dir.makeDir("work"));
    const auto choice = population::chooseDatabaseCopy(
        population::databaseCopyPaths(dir.filePath("steam"), dir.filePath("local")));
    EXPECT_EQ(choice.version, c.version);
    // The version alone wouldn't tell equal copies apart: with 4, 4, 4 only the marker shows that
    // the first one won.
    EXPECT_EQ(copyOf(choice.database), c.copy);
  }
}

TEST(ChooseDatabaseCopy, emptyFieldsLeavePathsInTheWorkingFolder) {
  EXPECT_EQ(population::databaseCopyPaths("steam", "local"),
            (QStringList{QDir::toNativeSeparators("steam/4061529837/db/db.json"),
                         QDir::toNativeSeparators("local/4061529837/db/db.json"),
                         QDir::toNativeSeparators("database/db.json")}));
  testsupport::TempDir dir;
  dir.writeFile("4061529837/db/db.json", copyText(0, "3"));
  dir.writeFile("database/db.json", copyText(2, "3"));
  ScopedCurrentFolder work(dir.path());
  const auto choice = population::chooseDatabaseCopy(population::databaseCopyPaths("", ""));
  // Both files hold version 3, so the tie goes to the earlier path. Copy 0 can win only if an
  // empty field leads to a path in the working folder and not to one at the root of the drive.
  EXPECT_EQ(choice.version, 3);
  EXPECT_EQ(copyOf(choice.database), 0);
}

TEST(VersionAsInteger, convertsNumbersBooleansAndWholeNumberTexts) {
  // Numbers are cut towards zero, so -2.9 gives -2, but a text must hold a whole number: "1.5"
  // gives nothing. The last two rows mark the upper limit: the greatest signed 64-bit value
  // converts, while the greatest unsigned one has no place in that range.
  const std::pair<const char*, std::optional<long long>> cases[] = {
      {"5", 5},
      {"-3", -3},
      {"2.9", 2},
      {"-2.9", -2},
      {"true", 1},
      {"false", 0},
      {R"(" 12 ")", 12},
      {R"("+7")", 7},
      {R"("-0")", 0},
      {R"("1.5")", {}},
      {R"("12a")", {}},
      {R"("")", {}},
      {"null", {}},
      {"[1]", {}},
      {R"({})", {}},
      {"1e300", {}},
      {"9223372036854775807", 9223372036854775807LL},
      {"18446744073709551615", {}},
  };
  for (const auto& [json, expected] : cases)
    EXPECT_EQ(population::versionAsInteger(Json::parse(json)), expected) << json;
}

namespace {

// Records 100 to 900 vary one thing at a time: the shape of the dependencies, or a missing,
// non-text or shared identifier. 200 and 201 share "b.two", and 1392840 is both a record and an
// expansion's app id, to show which source wins.
db_utils::ModDatabasePtr dependencyDatabase() {
  return db_utils::parseModDatabase(R"({"version": 1, "database": {
    "100": {"packageId": "a.self",
            "dependencies": ["100", "200", "1149640", "1826140", "999", 300, "200", "700"]},
    "200": {"packageId": "b.two", "dependencies": ["201", "1392840"]},
    "201": {"packageId": "b.two"},
    "1392840": {"packageId": "Ludeon.RimWorld.Ideology.Custom"},
    "300": {"packageId": "c.obj",
            "dependencies": {"200": ["Two", "https://a"], "1149640": ["Royalty", "https://b"]}},
    "400": {"dependencies": ["200"]},
    "500": {"packageId": "e", "dependencies": "200"},
    "600": {"packageId": 6, "dependencies": ["200"]},
    "700": {"name": "no identifier"},
    "800": {"packageId": "h", "dependencies": []},
    "900": {"packageId": "i"},
    "5": "not a record"
  }})",
                                    "db.json")
      .database;
}

}  // namespace

TEST(SteamDependencies, turnsRequiredIdsIntoPackageIdentifiers) {
  const auto db = dependencyDatabase();
  // Record 100 traced: "100" is itself, "200" gives b.two, the two app ids give royalty and
  // biotech, "999" is unknown, 300 is a number and not a text, "200" gives b.two again, and "700"
  // has no identifier. That leaves four entries.
  const std::pair<const char*, std::optional<QStringList>> cases[] = {
      // Itself, an unknown id, a number and a record without an identifier add
      // nothing; expansions come from the table; a repeated id stands twice.
      {"100", QStringList{"b.two", "ludeon.rimworld.royalty", "ludeon.rimworld.biotech", "b.two"}},
      // Another item with its own identifier adds nothing; a record under an
      // expansion's app id wins over the table, with its capitals.
      {"200", QStringList{"Ludeon.RimWorld.Ideology.Custom"}},
      {"300", QStringList{"b.two", "ludeon.rimworld.royalty"}},  // the converter's object form
      {"400", QStringList{}},                                    // no identifier of its own
      {"500", QStringList{}},  // dependencies neither a list nor an object
      {"600", QStringList{}},  // an identifier that is no text
      {"800", QStringList{}},
      {"900", QStringList{}},
      {"5", QStringList{}},
      {"1149640", std::nullopt},  // not a key: the table only serves required ids
      {"", std::nullopt},
  };
  // An empty list and nullopt mean different things: the first is a known key with nothing to add,
  // the second an id that is no key. The injection test shows the effect: "800" loses its repeats,
  // "localFolder" keeps them.
  for (const auto& [code, expected] : cases)
    EXPECT_EQ(population::steamDependencies(*db, code), expected) << code;
}

// Each official expansion, named by its Steam app id, stands for its own package.
TEST(ExpansionAppIds, eachExpansionShouldGiveItsOwnPackageIdentifier) {
  // The expansions have no records here, so their identifiers must come from the built-in table.
  // The records' own identifiers differ from these, as a requirement that resolves to the record's
  // own identifier adds nothing.
  const auto db = db_utils::parseModDatabase(R"({"version": 1, "database": {
    "10": {"packageId": "needs.royalty", "dependencies": ["1149640"]},
    "20": {"packageId": "needs.ideology", "dependencies": ["1392840"]},
    "30": {"packageId": "needs.biotech", "dependencies": ["1826140"]},
    "40": {"packageId": "needs.anomaly", "dependencies": ["2380740"]},
    "50": {"packageId": "needs.odyssey", "dependencies": ["3022790"]}
  }})",
                                             "db.json")
                      .database;
  const std::pair<const char*, const char*> cases[] = {
      {"10", "ludeon.rimworld.royalty"}, {"20", "ludeon.rimworld.ideology"},
      {"30", "ludeon.rimworld.biotech"}, {"40", "ludeon.rimworld.anomaly"},
      {"50", "ludeon.rimworld.odyssey"},
  };
  for (const auto& [code, expansion] : cases)
    EXPECT_EQ(population::steamDependencies(*db, code), QStringList{expansion}) << code;
}

TEST(InjectSteamDependencies, addsEachIdentifierOnceInFirstSeenOrder) {
  const auto db = dependencyDatabase();
  const auto mod = [](const QString& code, const QStringList& dependOn) {
    return Mod::fromValues({.steam = true, .code = code, .dependOn = dependOn});
  };
  const std::vector<std::shared_ptr<Mod>> records = {
      mod("100", {"x.first", "b.two"}), mod("100", {}),
      mod("localFolder", {"z", "a", "z"}),  // not a key: untouched, repeats included
      mod("800", {"z", "a", "z"}),          // a key without requirements: each once
  };
  // The second pass works on lists that already hold the added identifiers and must leave them as
  // they are, so injecting again is harmless.
  for (int pass = 0; pass < 2; ++pass) {
    population::injectSteamDependencies(*db, records);
    // The mod's own entries stay in front. "b.two" is already there, so neither of its two
    // appearances in the requirements adds it again.
    EXPECT_EQ(records[0]->dependOn, (QStringList{"x.first", "b.two", "ludeon.rimworld.royalty",
                                                 "ludeon.rimworld.biotech"}));
    EXPECT_EQ(records[1]->dependOn,
              (QStringList{"b.two", "ludeon.rimworld.royalty", "ludeon.rimworld.biotech"}));
    EXPECT_EQ(records[2]->dependOn, (QStringList{"z", "a", "z"}));
    EXPECT_EQ(records[3]->dependOn, (QStringList{"z", "a"}));
  }
  // Without keys nothing may be touched. The record checked is the one that still has a repeat, so
  // a stray removal of duplicates would show.
  population::injectSteamDependencies(*db_utils::emptyModDatabase(), records);
  EXPECT_EQ(records[2]->dependOn, (QStringList{"z", "a", "z"}));
}
