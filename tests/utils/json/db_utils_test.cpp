/*
 * Runs the JSON helpers of db_utils on small inputs and compares what they write, read and refuse.
 * Expected text is put together line by line with layout and compared byte for byte with what
 * jsonText returns or dumpToJson leaves on disk. The readers get files written into a temporary
 * directory that belongs to the one test. The nesting check and the parser are run on text in
 * memory, with nested supplying deep input and the ordered JSON parser serving as reference.
 */
#include "utils/json/db_utils.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/temp_dir.h"
#include "utils/json/db_utils_dat.h"
#include "utils/json/jsonLimits.h"

using db_utils::Json;

namespace {

// Lines given as (tabs, text), joined with CR LF and no line end after the last.
QByteArray layout(std::initializer_list<std::pair<int, const char*>> lines) {
  QByteArray out;
  for (const auto& [tabs, text] : lines) {
    // The separator goes in front of a line, so none follows the last: an opening and a closing
    // brace give brace, CR LF, brace. The test looks at the bytes gathered so far, which works as
    // long as the first line is not empty.
    if (!out.isEmpty()) out += "\r\n";
    out += QByteArray(tabs, '\t') + QByteArray(text);
  }
  return out;
}

Json workedExample() {
  return Json::parse(R"json({
    "author.alpha": {
      "name": ["Alpha Mod"], "code": ["2000000001"],
      "loadAfter": {"author.beta": {"name": ["Beta Mod", "Beta Mod (old)"],
                                    "comment": ["Alpha patches Beta's items"], "sent": 28092960}},
      "loadBefore": {},
      "loadBottom": {"value": true}},
    "author.gamma": {
      "name": [], "code": [], "loadAfter": {},
      "loadBefore": {"author.alpha": {"name": ["Alpha Mod"], "comment": ["Gamma's defaults first"]}}}
  })json");
}

}  // namespace

TEST(DumpToJson, rulesRecordWithListFixGivesTheDocumentedLinesByteForByte) {
  // One line uses the raw string delimiter x because its text holds a closing parenthesis followed
  // by a quote, after the word old, which would end a plain raw string early.
  const QByteArray expected = layout({{0, "{"},
                                      {1, R"("author.alpha": {)"},
                                      {2, R"("name": ["Alpha Mod"],)"},
                                      {2, R"("code": ["2000000001"],)"},
                                      {2, R"("loadAfter": {)"},
                                      {3, R"("author.beta": {)"},
                                      {4, R"x("name": ["Beta Mod", "Beta Mod (old)"],)x"},
                                      {4, R"("comment": ["Alpha patches Beta's items"],)"},
                                      {4, R"("sent": 28092960)"},
                                      {3, "}"},
                                      {2, "},"},
                                      {2, R"("loadBefore": {},)"},
                                      {2, R"("loadBottom": {)"},
                                      {3, R"("value": true)"},
                                      {2, "}"},
                                      {1, "},"},
                                      {1, R"("author.gamma": {)"},
                                      {2, R"("name": [],)"},
                                      {2, R"("code": [],)"},
                                      {2, R"("loadAfter": {},)"},
                                      {2, R"("loadBefore": {)"},
                                      {3, R"("author.alpha": {)"},
                                      {4, R"("name": ["Alpha Mod"],)"},
                                      {4, R"("comment": ["Gamma's defaults first"])"},
                                      {3, "}"},
                                      {2, "}"},
                                      {1, "}"},
                                      {0, "}"}});
  testsupport::TempDir dir;
  const QString path = dir.filePath(QStringLiteral("userCreatedRules.json"));
  db_utils::dumpToJson(path, workedExample(), true);
  EXPECT_EQ(testsupport::readFileBytes(path), expected);
}

TEST(DumpToJson, layoutCases) {
  struct Case {
    const char* name;
    Json data;
    // Passed on to jsonText; with it, lists stand on one line. The fix works on the finished text
    // and not on the values: in the fifth case the three blanks after quote and comma inside the
    // comment string come out as one.
    bool rulesFix;
    QByteArray expected;
  } cases[] = {
      {"empty map", Json::object(), false, "{}"},
      {"array without the fix spans lines", Json{{"a", {"x", "y"}}}, false,
       layout({{0, "{"}, {1, R"("a": [)"}, {2, R"("x",)"}, {2, R"("y")"}, {1, "]"}, {0, "}"}})},
      {"Cyrillic as itself, tab and control escaped", Json{{"name", "Мод\t\x01\"\\"}}, false,
       layout(
           {{0, "{"}, {1, "\"name\": \"\xD0\x9C\xD0\xBE\xD0\xB4\\t\\u0001\\\"\\\\\""}, {0, "}"}})},
      {"numbers, booleans and null", Json{{"i", -3}, {"f", 1.5}, {"b", false}, {"n", nullptr}},
       false,
       layout({{0, "{"},
               {1, R"("i": -3,)"},
               {1, R"("f": 1.5,)"},
               {1, R"("b": false,)"},
               {1, R"("n": null)"},
               {0, "}"}})},
      {"the fix sees text: quote, comma and blanks inside a comment",
       Json{{"comment", {"a\",   b"}}}, true,
       layout({{0, "{"}, {1, R"("comment": ["a\", b"])"}, {0, "}"}})},
      {"members keep the map's order", Json{{"z", 1}, {"a", 2}}, false,
       layout({{0, "{"}, {1, R"("z": 1,)"}, {1, R"("a": 2)"}, {0, "}"}})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(db_utils::jsonText(c.data, c.rulesFix), c.expected) << c.name;
}

TEST(ReadJsonDb, givesVersionAndDatabaseAndRejectsBadFiles) {
  testsupport::TempDir dir;
  // Id 2 stands before id 1, so a map that sorts its keys would fail the order check below. The
  // extra member must be passed over without an error.
  const QString good = dir.writeFile(
      "db.json",
      R"({"extra": 1, "version": "v7", "database": {"2": {"packageId": "b"}, "1": {}}})");
  const auto [version, database] = db_utils::read_json_db(good);
  EXPECT_EQ(version, Json("v7"));
  ASSERT_EQ(database.size(), 2u);
  EXPECT_EQ(database.begin().key(), "2");  // the file's order

  // The first and last files hold both members, so it is the byte order mark in one and the byte
  // E9, not valid UTF-8 where it stands, in the other that must cause the error.
  for (const auto& [name, content] :
       {std::pair{"bom.json", QByteArray("\xEF\xBB\xBF{\"version\": 1, \"database\": {}}")},
        std::pair{"broken.json", QByteArray("{\"version\": 1,")},
        std::pair{"noversion.json", QByteArray("{\"database\": {}}")},
        std::pair{"latin1.json", QByteArray("{\"version\": \"\xE9\", \"database\": {}}")}}) {
    EXPECT_THROW(db_utils::read_json_db(dir.writeFile(name, content)), std::runtime_error) << name;
  }
  EXPECT_THROW(db_utils::read_json_db(dir.filePath("missing.json")), std::runtime_error);
}

TEST(ReadCommunityDb, returnsTheWholeValueAndFailsOnAMissingFile) {
  testsupport::TempDir dir;
  const QString path = dir.writeFile("c.json", R"({"timestamp": 5, "rules": {"a": {}}})");
  EXPECT_EQ(db_utils::read_community_db(path),
            Json::parse(R"({"timestamp": 5, "rules": {"a": {}}})"));
  EXPECT_THROW(db_utils::read_community_db(dir.filePath("none.json")), std::runtime_error);
}

namespace {

// `depth` arrays (or objects of one member "a") inside each other around `core`.
QByteArray nested(int depth, bool objects, const QByteArray& core = "1") {
  // nested(2, false) gives [[1]] and nested(2, true) gives {"a":{"a":1}}. A core without brackets
  // adds no level, so the depth is then exactly the first argument.
  const QByteArray open = objects ? "{\"a\":" : "[";
  return open.repeated(depth) + core + QByteArray(objects ? "}" : "]").repeated(depth);
}

}  // namespace

TEST(CheckJsonNesting, shouldRefuseOnlyNestingBeyondTheLimitOutsideStrings) {
  // Both sides of the border are tested: limit levels pass, one more throws. In the string case
  // the core starts with an escaped quote; a scan that took it for the end of the string would
  // count limit further brackets and throw. With four stray closing brackets in front, a count
  // that fell to -4 would peak at limit - 3 and let the text pass.
  const int limit = db_utils::kMaxJsonNesting;
  for (const bool objects : {false, true}) {
    SCOPED_TRACE(objects);
    EXPECT_NO_THROW(db_utils::checkJsonNesting(nested(limit, objects)));
    EXPECT_THROW(db_utils::checkJsonNesting(nested(limit + 1, objects)), std::runtime_error);
    // Brackets in strings, also after an escaped quote, are text.
    EXPECT_NO_THROW(db_utils::checkJsonNesting(
        nested(limit, objects, "\"\\\"" + QByteArray(limit, '[') + "\\\\\"")));
    // Closing brackets that open nothing don't make room for more.
    EXPECT_THROW(db_utils::checkJsonNesting("]]]]" + nested(limit + 1, objects)),
                 std::runtime_error);
  }
}

TEST(CheckJsonNesting, everyReaderShouldRefuseDeepNestingWithAClearError) {
  testsupport::TempDir dir;
  // 60,000 levels: about 120 KB, once enough to end the process.
  for (const bool objects : {false, true}) {
    SCOPED_TRACE(objects);
    const QByteArray deep = nested(60000, objects);
    const QString community = dir.writeFile("community.json", deep);
    const QString database =
        dir.writeFile("db.json", R"({"version": 1, "database": {"x": )" + deep + "}}");
    // The deep value sits in otherwise well-formed surroundings: as the whole text of the first
    // file, as a record in the second, and in the fourth element of the top-level list here.
    const QString dat = dir.writeFile("db.dat", R"(["1", [], [], [)" + deep + "]]");
    // std::function gives the three lambdas one type so they fit in an array. They capture the
    // paths by reference and run within this pass of the loop, while the paths still exist.
    const std::function<void()> readers[] = {
        [&] { db_utils::read_community_db(community); },
        [&] { db_utils::read_json_db(database); },
        [&] { db_utils::read_db(dat); },
    };
    for (const auto& read : readers) {
      try {
        read();
        ADD_FAILURE() << "no error";
      } catch (const std::runtime_error& e) {
        // The limit is spelled out as 512 here, whereas the test above takes it from
        // kMaxJsonNesting, so a new limit means looking at this line too.
        EXPECT_NE(std::string(e.what()).find("nested deeper than 512 levels"), std::string::npos)
            << e.what();
      }
    }
  }
}

TEST(ParseJsonText, shouldGiveWhatTheOrderedParserGivesAlsoForRepeatedAndManyKeys) {
  // Objects below and above the size from which names are indexed, a name
  // repeated at either size (first place, last value), nested containers,
  // every scalar kind and text outside ASCII.
  QByteArray big = "{";
  // Names run downwards while values run up: i = 0 writes k39 with 0 and i = 32 writes k7 with 32.
  for (int i = 0; i < 40; ++i)
    big += "\"k" + QByteArray::number(39 - i) + "\": " + QByteArray::number(i) + ",";
  // Two of the forty names come again with new values. k39 must keep its first place but hold the
  // new text, and k7 must turn from 32 into an object.
  big += "\"k7\": {\"again\": [1, 2.5, -3, true, null, \"\xC3\xA9\"]}, \"k39\": \"last\"}";
  const QByteArray texts[] = {
      R"({"b": 1, "a": 2, "b": 3})",
      R"({"a": {"x": 1, "x": {"y": [1, {"z": 2, "z": 3}]}}, "list": [[], {}, [{}]]})",
      big,
      R"([1, 18446744073709551615, -9223372036854775808, 1e300, 0.1, "", false])",
      "\"just text\"",
  };
  for (const QByteArray& text : texts) {
    SCOPED_TRACE(text.toStdString());
    const Json ours = db_utils::parseJsonText(text, QStringLiteral("t.json"));
    const Json theirs = Json::parse(text.constData(), text.constData() + text.size());
    // Equal values are not enough: 1 and 1.0 compare as equal in this library, while their dumps
    // differ.
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ours.dump(), theirs.dump());  // the same key order
  }
  const Json repeated = db_utils::parseJsonText(big, QStringLiteral("t.json"));
  EXPECT_EQ(repeated.begin().key(), "k39");
  EXPECT_EQ(repeated["k39"], "last");
  EXPECT_TRUE(repeated["k7"].is_object());
}

TEST(ParseJsonText, shouldNameTheFileInItsErrors) {
  for (const QByteArray& text :
       {QByteArray("{\"a\": 1,"), QByteArray("{} x"), QByteArray("")}) {
    try {
      db_utils::parseJsonText(text, QStringLiteral("named.json"));
      ADD_FAILURE() << text.toStdString();
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("named.json: ")) << e.what();
    }
  }
}
