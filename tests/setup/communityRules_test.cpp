/*
 * Checks how a user's load order rules are compared with a time stamp and taken out, and where the
 * database file is looked for. The outdated rules found in one step are handed to the next, which
 * edits the user's rules in place, so the search has to run first. Where the order of keys
 * matters, results are compared as dumped text.
 */
#include "setup/communityRules.h"

#include <gtest/gtest.h>

#include <QDir>

#include "support/temp_dir.h"

using db_utils::Json;

namespace {

// One user record whose "loadAfter" entry "t" was shared at `sent` (absent: never).
RulesRecord sharedAt(const std::optional<Json>& sent) {
  Json entry = {{"name", {"T"}}, {"comment", {"c"}}};
  // Without a value the key stays absent, which is a different case from a null one.
  if (sent) entry["sent"] = *sent;
  RulesRecord rules = RulesRecord::object();
  rules["a.mod"]["loadAfter"]["t"] = entry;
  return rules;
}

}  // namespace

TEST(CommunityRulesFindOutdated, anEntryIsOutdatedOnlyWhenSharedBeforeTheTimeStamp) {
  struct Case {
    const char* name;
    std::optional<Json> sent;
    Json timestamp;
    bool outdated;
  };
  // The comparison is strict: 499 is before 500, while 500 itself is not. A false "sent" acts as
  // 0, but true is not read as 1, text is not converted on either side, and a false time stamp
  // does not make even -1 outdated.
  const Case cases[] = {
      {"sent 499", Json(499), Json(500), true},
      {"sent 500", Json(500), Json(500), false},
      {"sent 501", Json(501), Json(500), false},
      {"never sent", std::nullopt, Json(500), false},
      {"sent false counts as 0", Json(false), Json(500), true},
      {"sent false, time stamp 0", Json(false), Json(0), false},
      {"fractions compare as numbers", Json(499.5), Json(499.75), true},
      {"sent true", Json(true), Json(500), false},
      {"sent as text", Json("1"), Json(500), false},
      {"time stamp as text", Json(1), Json("500"), false},
      {"time stamp false", Json(-1), Json(false), false},
  };
  for (const Case& c : cases) {
    const RulesRecord outdated = communityRules::findOutdated(sharedAt(c.sent), c.timestamp);
    if (c.outdated)
      EXPECT_EQ(outdated, Json::parse(R"({"a.mod": {"loadAfter": {"t": {"name": ["T"]}}}})"))
          << c.name;
    else
      EXPECT_TRUE(outdated.empty()) << c.name;
  }
}

TEST(CommunityRulesFindOutdated, shouldKeepTheUsersOrderAndOnlyNameAndValue) {
  // In z.mod the kinds are stored bottom first and q before p, so the result shows kinds being
  // regrouped while entries within a kind keep their order. A kind that is a list or text, and a
  // record that is text, are passed over.
  const RulesRecord rules = Json::parse(R"({
    "z.mod": {"loadBottom": {"value": false, "sent": 1},
              "loadAfter": {"q": {"name": ["Q"], "sent": 1}, "p": {"sent": 2, "comment": ["x"]}},
              "loadBefore": {"r": {"name": ["R", "R2"], "comment": ["c"], "sent": 3}}},
    "a.mod": {"loadBefore": {"s": {"name": ["S"], "sent": 900}},
              "loadBottom": {"value": true, "sent": 1}},
    "b.mod": {"name": ["B"], "loadAfter": [], "loadBefore": "odd"},
    "c.mod": "not a record"
  })");
  const RulesRecord outdated = communityRules::findOutdated(rules, 500);
  // Kinds in the order before, after, bottom; an entry without "name" is {}.
  EXPECT_EQ(outdated.dump(), Json::parse(R"({
    "z.mod": {"loadBefore": {"r": {"name": ["R", "R2"]}},
              "loadAfter": {"q": {"name": ["Q"]}, "p": {}},
              "loadBottom": {"value": false}},
    "a.mod": {"loadBottom": {"value": true}}
  })")
                                 .dump());
}

TEST(CommunityRulesTakeOut, shouldDropMovedRulesAndEveryRecordLeftWithout) {
  // A record stays while one kind still holds something: keep.bottom loses "old" and keeps an
  // empty loadAfter, because its loadBottom was sent at 900. Records whose kinds are empty, null
  // or 0 go too, name included, though nothing in them was outdated. {"value": false} is a
  // non-empty object and still counts as a rule.
  RulesRecord rules = Json::parse(R"({
    "keep.bottom": {"name": ["K"], "loadAfter": {"old": {"name": ["O"], "sent": 1}},
                    "loadBottom": {"value": true, "sent": 900}},
    "all.gone": {"name": ["G"], "code": ["1"], "loadBefore": {"old": {"sent": 1}},
                 "loadAfter": {"old2": {"sent": 2}}, "loadBottom": {"value": true, "sent": 3}},
    "empty.before": {"name": ["E"], "loadBefore": {}, "loadAfter": {}},
    "falsy": {"loadBefore": [], "loadAfter": "", "loadBottom": null},
    "zero": {"loadBottom": 0},
    "false.bottom": {"loadBefore": {}, "loadBottom": {"value": false}},
    "newer": {"loadAfter": {"n": {"name": ["N"], "sent": 900}}},
    "text": "left alone"
  })");
  const RulesRecord outdated = communityRules::findOutdated(rules, 500);
  communityRules::takeOut(rules, outdated);
  EXPECT_EQ(rules.dump(), Json::parse(R"({
    "keep.bottom": {"name": ["K"], "loadAfter": {}, "loadBottom": {"value": true, "sent": 900}},
    "false.bottom": {"loadBefore": {}, "loadBottom": {"value": false}},
    "newer": {"loadAfter": {"n": {"name": ["N"], "sent": 900}}},
    "text": "left alone"
  })")
                              .dump());
}

TEST(CommunityRulesPlaces, shouldTryTheSteamAndLocalDatabaseModsThenTheProgramsCopy) {
  testsupport::TempDir dir;
  const QString work = dir.makeDir("work");
  // Nothing exists at these places yet, so the list is built whether or not the files are there.
  const QStringList paths =
      communityRules::candidatePaths(dir.filePath("steam"), dir.filePath("local"), work);
  const auto native = [](const QString& path) { return QDir::toNativeSeparators(path); };
  EXPECT_EQ(paths, QStringList({native(dir.filePath("steam/4061529837/db/vazidirarOduzo.json")),
                                native(dir.filePath("local/4061529837/db/vazidirarOduzo.json")),
                                native(work + "/database/vazidirarOduzo.json")}));
  // Empty fields leave paths inside the working folder.
  EXPECT_EQ(communityRules::candidatePaths("", "", work).first(),
            native(work + "/4061529837/db/vazidirarOduzo.json"));

  EXPECT_EQ(communityRules::firstExisting(paths), std::nullopt);
  // The places are filled from last to first, so each new one has to win over those already there.
  dir.writeFile("work/database/vazidirarOduzo.json", "{}");
  EXPECT_EQ(communityRules::firstExisting(paths), paths[2]);
  // A folder of that name counts as the first place found.
  dir.makeDir("local/4061529837/db/vazidirarOduzo.json");
  EXPECT_EQ(communityRules::firstExisting(paths), paths[1]);
  // Existence alone decides: text that is not JSON still makes this the first place.
  dir.writeFile("steam/4061529837/db/vazidirarOduzo.json", "not json");
  EXPECT_EQ(communityRules::firstExisting(paths), paths[0]);
}
