/*
 * Checks how load-order rules are read from JSON files, merged and chosen. `loadCustomDB` turns a
 * file into a record and notes its timestamp, `loadMixedDB` merges community rules into the user's
 * record, and `updateCustomDB` picks by mode what `manager->rules` points to: the user's file, the
 * community's record or a merge of both. Records are mostly compared through `dump()`, so the
 * order of keys counts as well as the content.
 */
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "support/log_capture.h"

namespace {

using ::PrintTo;

RulesRecord json(const char* text) {
  return RulesRecord::parse(text);
}

class RulesTest : public ::testing::Test {
 protected:
  // `game` is declared before `manager`, so it is ready when `start()` runs here. The user's rules
  // aren't there yet; tests write them later and `updateCustomDB` reads them when called.
  RulesTest() : manager(game.start()) {}

  void writeUserRules(const QByteArray& content) const {
    game.write("home/AppData/LocalLow/Kolvanix Mod Manager/userCreatedRules.json", content);
  }

  GameFixture game;
  std::unique_ptr<ModsManager> manager;
};

struct FileCase {
  const char* title;
  QByteArray content;  // null: no file
  const char* rules;
  db_utils::Json timestamp;
};

class RulesFileTest : public RulesTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(RulesFileTest, loadCustomDBShouldGiveTheRulesOrAnEmptyRecord) {
  const FileCase& c = GetParam();
  const QString path =
      c.content.isNull() ? game.dir.filePath("none.json") : game.write("rules.json", c.content);
  const auto rules = manager->loadCustomDB(path);
  // Callers may dereference without a check: a missing or broken file gives an empty record, not a
  // null pointer.
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(rules->dump(), json(c.rules).dump());
  EXPECT_EQ(manager->communityDB_timestamp, c.timestamp);
}

// A "timestamp" key makes the top level a wrapper whose "rules" are the record; without it a
// "rules" key is an ordinary package name. So `{"timestamp": 5}` gives an empty record and 5, and
// `{"rules": {"a.a": {}}}` is returned whole with 0. The object nested 60000 deep is well-formed,
// so its empty result comes from its depth; a reader that recursed freely could run out of stack.
const FileCase kFileCases[] = {
    {"missingFile", QByteArray(), "{}", 0},
    {"syntaxError", R"({"a.b": {"loadAfter": {}})", "{}", 0},
    {"bareRecordKeepsItsOrder", R"({"z.z": {"loadAfter": {}}, "a.a": {}})",
     R"({"z.z": {"loadAfter": {}}, "a.a": {}})", 0},
    {"timestampedFileGivesItsRules", R"({"timestamp": 28092960, "rules": {"a.a": {}}})",
     R"({"a.a": {}})", 28092960},
    {"timestampIsKeptAsWritten", R"({"rules": {}, "timestamp": "soon"})", "{}", "soon"},
    {"timestampWithoutRulesGivesEmptyButSetsTheTimestamp", R"({"timestamp": 5})", "{}", 5},
    {"onlyRulesIsAPackageNamedRules", R"({"rules": {"a.a": {}}})", R"({"rules": {"a.a": {}}})", 0},
    {"topLevelArrayIsNoRecord", R"(["timestamp", "rules"])", "{}", 0},
    {"byteOrderMarkIsAccepted", "\xEF\xBB\xBF{\"a.a\": {}}", R"({"a.a": {}})", 0},
    {"cyrillicKeys", "{\"\xD0\xBC\xD0\xBE\xD0\xB4\": {}}", "{\"\xD0\xBC\xD0\xBE\xD0\xB4\": {}}", 0},
    {"invalidUtf8", "{\"a\xFF\": {}}", "{}", 0},
    {"deeplyNestedArrays", QByteArray(60000, '[') + QByteArray(60000, ']'), "{}", 0},
    {"deeplyNestedObjects", QByteArray("{\"a\":").repeated(60000) + "1" + QByteArray(60000, '}'),
     "{}", 0},
};

INSTANTIATE_TEST_SUITE_P(Files, RulesFileTest, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(RulesTest, everyReadShouldSeeTheFileAsItIsNowAndGiveARecordOfItsOwn) {
  const QString path = game.write("rules.json", R"({"a.a": {"loadAfter": {"b.b": {}}}})");
  const auto first = manager->loadCustomDB(path);
  (*first)["changed.by.caller"] = RulesRecord::object();
  // The first record was changed in memory, so this fails if loads share one object.
  EXPECT_EQ(manager->loadCustomDB(path)->dump(), R"({"a.a":{"loadAfter":{"b.b":{}}}})");

  // Same length, other bytes: rewritten within the same instant as far as a clock can tell.
  game.write("rules.json", R"({"a.a": {"loadAfter": {"c.c": {}}}})");
  // Size and time can be equal for both contents, so a cache keyed on them could return "b.b"
  // here.
  EXPECT_EQ(manager->loadCustomDB(path)->dump(), R"({"a.a":{"loadAfter":{"c.c":{}}}})");
  game.write("rules.json", "broken");
  EXPECT_EQ(manager->loadCustomDB(path)->dump(), "{}");
}

TEST_F(RulesTest, timestampShouldStayUntilAnotherFileCarriesOne) {
  manager->loadCustomDB(game.write("c1.json", R"({"timestamp": 7, "rules": {}})"));
  manager->loadCustomDB(game.write("c2.json", R"({"a.a": {}})"));
  manager->loadCustomDB(game.dir.filePath("none.json"));
  // 7 survives a bare record and a missing file, so the timestamp may belong to an older file than
  // the rules last loaded.
  EXPECT_EQ(manager->communityDB_timestamp, 7);
}

struct MergeCase {
  const char* title;
  const char* user;
  const char* community;
  const char* merged;
};

class MergeTest : public RulesTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeTest, loadMixedDBShouldMergeTheCommunityIntoTheUsersRecordInPlace) {
  const MergeCase& c = GetParam();
  RulesRecord user = json(c.user);
  const RulesRecord community = json(c.community);
  RulesRecord& result = manager->loadMixedDB(user, community);
  // The result is the very object passed in, so a caller who still needs the user's rules unmerged
  // must copy them first.
  EXPECT_EQ(&result, &user);
  EXPECT_EQ(user.dump(), json(c.merged).dump());
  EXPECT_EQ(community, json(c.community));
}

// Within a package, loadAfter and loadBefore are merged by target: user x and y with community z
// and y gives x, y, z, with y replaced in place and z added at the end. The user's name and code
// stay. A package new to the user is copied as it is, while a known one gets missing target maps
// as empty ones. In a loadBottom map the community's keys win and the user's others stay: value
// false, sent 1 with sent 2, value true gives value true, sent 2.
const MergeCase kMergeCases[] = {
    {"newPackagesFollowInCommunityOrder",
     R"({"a": {"name": ["A"], "loadAfter": {"x": {}}, "loadBefore": {}},
         "b": {"loadAfter": {}, "loadBefore": {}}})",
     R"({"c": {"name": ["C"], "loadAfter": {"q": {"comment": ["c"]}}},
         "b": {"loadAfter": {}, "loadBefore": {}}})",
     R"({"a": {"name": ["A"], "loadAfter": {"x": {}}, "loadBefore": {}},
         "b": {"loadAfter": {}, "loadBefore": {}},
         "c": {"name": ["C"], "loadAfter": {"q": {"comment": ["c"]}}}})"},
    {"communityEntryReplacesTheUsersAtItsPlace",
     R"({"p": {"name": ["mine"], "code": ["1"],
               "loadAfter": {"x": {"comment": ["u"]}, "y": {"comment": ["u"]}},
               "loadBefore": {"k": {"comment": ["u"]}}}})",
     R"({"p": {"name": ["theirs"], "loadAfter": {"z": {"comment": ["c"]}, "y": {"comment": ["c"]}},
               "loadBefore": {}}})",
     R"({"p": {"name": ["mine"], "code": ["1"],
               "loadAfter": {"x": {"comment": ["u"]}, "y": {"comment": ["c"]}, "z": {"comment": ["c"]}},
               "loadBefore": {"k": {"comment": ["u"]}}}})"},
    {"loadBottomTakesTheCommunityValueAndKeepsTheUsersSent",
     R"({"p": {"loadAfter": {}, "loadBefore": {}, "loadBottom": {"value": true, "sent": 28092960}}})",
     R"({"p": {"loadAfter": {}, "loadBefore": {}, "loadBottom": {"value": true}}})",
     R"({"p": {"loadAfter": {}, "loadBefore": {}, "loadBottom": {"value": true, "sent": 28092960}}})"},
    {"communitySentWinsOnLoadBottom",
     R"({"p": {"loadAfter": {}, "loadBefore": {}, "loadBottom": {"value": false, "sent": 1}}})",
     R"({"p": {"loadBottom": {"sent": 2, "value": true}}})",
     R"({"p": {"loadAfter": {}, "loadBefore": {}, "loadBottom": {"value": true, "sent": 2}}})"},
    {"usersLoadBottomStaysWithoutACommunityOne",
     R"({"p": {"loadAfter": {}, "loadBefore": {}, "loadBottom": {"value": true}}})",
     R"({"p": {"loadAfter": {"q": {}}, "loadBefore": {}}})",
     R"({"p": {"loadAfter": {"q": {}}, "loadBefore": {}, "loadBottom": {"value": true}}})"},
    {"communityLoadBottomHoldsForAPackageTheUserHasRulesFor",
     R"({"p": {"loadAfter": {"x": {}}, "loadBefore": {}}})",
     R"({"p": {"loadAfter": {}, "loadBefore": {}, "loadBottom": {"value": true}}})",
     R"({"p": {"loadAfter": {"x": {}}, "loadBefore": {}, "loadBottom": {"value": true}}})"},
    {"loadBottomThatIsNoMapIsLeftAsItIs",
     R"({"p": {"loadAfter": {}, "loadBefore": {}, "loadBottom": true}})",
     R"({"p": {"loadAfter": {}, "loadBefore": {}, "loadBottom": {"value": true}}})",
     R"({"p": {"loadAfter": {}, "loadBefore": {}, "loadBottom": true}})"},
    {"missingTargetMapsCountAsEmpty",
     R"({"p": {"name": [], "loadAfter": {"x": {}}}, "q": {"name": []}})",
     R"({"p": {"loadBefore": {"y": {}}}, "q": {"loadAfter": {"z": {}}}})",
     R"({"p": {"name": [], "loadAfter": {"x": {}}, "loadBefore": {"y": {}}},
         "q": {"name": [], "loadBefore": {}, "loadAfter": {"z": {}}}})"},
};

INSTANTIATE_TEST_SUITE_P(Merge, MergeTest, ::testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(RulesTest, mergeShouldRejectTargetsThatAreNoMap) {
  RulesRecord user = json(R"({"p": {"loadAfter": {}, "loadBefore": {}}})");
  EXPECT_THROW(manager->loadMixedDB(user, json(R"({"p": {"loadAfter": ["x"]}})")),
               std::invalid_argument);
  EXPECT_THROW(manager->loadMixedDB(user, json("[1]")), std::invalid_argument);
}

TEST_F(RulesTest, updateCustomDBShouldSwitchBetweenTheUsersTheCommunitysAndMixedRules) {
  writeUserRules(R"({"u": {"loadAfter": {"x": {}}, "loadBefore": {}}})");
  auto community =
      std::make_shared<RulesRecord>(json(R"({"u": {"loadAfter": {"y": {}}}, "c": {}})"));
  const RulesRecord communityBefore = *community;

  manager->updateCustomDB(community, "Community");
  // The pointers are compared: "Community" shares the caller's record without copying, so later
  // changes through either are seen by both.
  EXPECT_EQ(manager->rules, community);

  manager->updateCustomDB();
  const char* const fromFile = R"({"u": {"loadAfter": {"x": {}}, "loadBefore": {}}})";
  EXPECT_EQ(manager->rules->dump(), json(fromFile).dump());

  // Mixed reads the file afresh: a change only in memory takes no part.
  (*manager->rules)["memory.only"] = RulesRecord::object();
  manager->updateCustomDB(community, "Mixed");
  EXPECT_EQ(manager->rules->dump(),
            json(R"({"u": {"loadAfter": {"x": {}, "y": {}}, "loadBefore": {}}, "c": {}})").dump());
  // The merge runs on the freshly read user record, so the shared community record keeps its
  // content and can serve the next switch.
  EXPECT_EQ(*community, communityBefore);
}

TEST_F(RulesTest, mixedModeShouldTakeTheUsersFileTimestampToo) {
  writeUserRules(R"({"timestamp": 9, "rules": {"u": {"loadAfter": {}, "loadBefore": {}}}})");
  manager->updateCustomDB(std::make_shared<RulesRecord>(RulesRecord::object()), "Mixed");
  EXPECT_EQ(manager->communityDB_timestamp, 9);
  EXPECT_TRUE(manager->rules->contains("u"));
}

TEST_F(RulesTest, communityModeWithoutRulesShouldLeaveNoRecord) {
  manager->updateCustomDB(nullptr, "Community");
  ASSERT_NE(manager->rules, nullptr);
  // The pointer is set, but the record is a JSON null, not an empty object as an unknown mode
  // gives; readers have to allow for both.
  EXPECT_TRUE(manager->rules->is_null());
}

TEST_F(RulesTest, failedMergeShouldKeepTheRulesInUse) {
  writeUserRules(R"({"u": {"loadAfter": {}, "loadBefore": {}}})");
  manager->updateCustomDB();
  const auto before = manager->rules;
  EXPECT_THROW(manager->updateCustomDB(nullptr, "Mixed"), std::invalid_argument);
  EXPECT_THROW(manager->updateCustomDB(
                   std::make_shared<RulesRecord>(json(R"({"u": {"loadBefore": 1}})")), "Mixed"),
               std::invalid_argument);
  // The same pointer as before: the new record may replace `rules` only once the merge has ended
  // without an exception.
  EXPECT_EQ(manager->rules, before);
}

TEST_F(RulesTest, unknownModeShouldLeaveAnEmptyRecordAndSaySo) {
  writeUserRules(R"({"u": {"loadAfter": {}, "loadBefore": {}}})");
  // Modes are matched exactly, so other letter case or a trailing blank makes "Mixed" unknown.
  for (const char* mode : {"mixed", "custom", "", "Mixed "}) {
    // Loads the user's rules again before each mode; otherwise the empty record of the round
    // before would hide a mode that changes nothing.
    manager->updateCustomDB();
    testsupport::LogCapture log;
    manager->updateCustomDB(std::make_shared<RulesRecord>(RulesRecord::object()), mode);
    EXPECT_EQ(*manager->rules, RulesRecord::object()) << mode;
    ASSERT_EQ(log.records().size(), 1u) << mode;
    EXPECT_EQ(log.records()[0].level, klog::Level::Warning);
    EXPECT_TRUE(log.messages()[0].contains(QString("\"%1\"").arg(mode)));
  }
}

}  // namespace
